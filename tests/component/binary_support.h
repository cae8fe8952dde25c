// Helpers for C++ tests that speak to the server through its binary
// interface only: values, calls with their exception records, and a host
// event sink written the way a host in any language would write one.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "component/server/QN380DocumentManager.h"
#include "platform/dispatch/Binary.h"

namespace qn::testing {

inline qn_value TextValue(std::string_view s) {
  qn_value v{};
  v.kind = QN_KIND_TEXT;
  v.u.text = binary::NewText(s);
  return v;
}
inline qn_value BoolValue(bool b) {
  qn_value v{};
  v.kind = QN_KIND_BOOL;
  v.u.boolean = b ? QN_BOOL_TRUE : QN_BOOL_FALSE;
  return v;
}
inline qn_value IntValue(int32_t i) {
  qn_value v{};
  v.kind = QN_KIND_I4;
  v.u.i4 = i;
  return v;
}
// Holds one more reference to d for the value.
inline qn_value ObjectValue(qn_dispatch* d) {
  qn_value v{};
  v.kind = QN_KIND_OBJECT;
  if (d) d->vtbl->add_ref(binary::AsUnknown(d));
  v.u.object = d;
  return v;
}

// One call's outcome; owns the result and the exception record.
struct Outcome {
  qn_result code = QN_OK;
  qn_value result{};
  qn_exception exception{};
  uint32_t bad_arg = 0;
  Outcome() = default;
  Outcome(const Outcome&) = delete;
  Outcome(Outcome&& o) noexcept : code(o.code), result(o.result), exception(o.exception), bad_arg(o.bad_arg) {
    o.result = qn_value{};
    o.exception = qn_exception{};
  }
  ~Outcome() {
    qn_value_clear(&result);
    qn_exception_clear(&exception);
  }
  std::string Text() const { return result.kind == QN_KIND_TEXT ? binary::TextOf(result.u.text) : "<not text>"; }
  std::string Description() const { return binary::TextOf(exception.description); }
};

// Invokes id; the arguments are cleared afterwards (by-reference ones own
// nothing).
inline Outcome Invoke(qn_dispatch* d, int32_t id, uint16_t kind, std::vector<qn_value> args = {}) {
  Outcome o;
  qn_args a{args.empty() ? nullptr : args.data(), static_cast<uint32_t>(args.size())};
  o.code = d->vtbl->invoke(d, id, 1033, kind, &a, &o.result, &o.exception, &o.bad_arg);
  for (auto& v : args) qn_value_clear(&v);
  return o;
}

inline int32_t IdOf(qn_dispatch* d, std::string_view name) {
  std::u16string u = binary::ToUtf16(name);
  int32_t id = 0;
  if (QN_FAILED(d->vtbl->id_of_name(d, reinterpret_cast<const uint16_t*>(u.data()),
                                    static_cast<uint32_t>(u.size()), 1033, &id)))
    return 0;
  return id;
}

// The text of an XML document object, read through its own interface.
inline std::string XmlOf(qn_dispatch* doc) {
  if (!doc) return "<nothing>";
  Outcome o = Invoke(doc, IdOf(doc, "xml"), QN_INVOKE_GET);
  return o.code == QN_OK ? o.Text() : "<no xml>";
}

// A host's event sink for __QNDocManager.
struct HostSink {
  const qn_dispatch_vtbl* vtbl;
  int refs = 1;
  std::vector<std::pair<int32_t, std::string>> seen;  // dispatch id, payload
  std::function<void(int32_t)> react;

  HostSink() : vtbl(&kTable) {}
  qn_unknown* AsUnknown() { return reinterpret_cast<qn_unknown*>(this); }

  static HostSink* Of(void* self) { return static_cast<HostSink*>(self); }
  static qn_result Query(qn_unknown* self, const qn_guid* iid, void** out) {
    static const qn_guid events = QN_IID___QNDOCMANAGER;
    if (binary::SameGuid(*iid, events) || binary::SameGuid(*iid, binary::kIidDispatch) ||
        binary::SameGuid(*iid, binary::kIidUnknown)) {
      ++Of(self)->refs;
      *out = self;
      return QN_OK;
    }
    *out = nullptr;
    return QN_E_NO_INTERFACE;
  }
  static uint32_t AddRef(qn_unknown* self) { return static_cast<uint32_t>(++Of(self)->refs); }
  static uint32_t Release(qn_unknown* self) { return static_cast<uint32_t>(--Of(self)->refs); }
  static qn_result Count(qn_dispatch*, uint32_t* n) {
    *n = 0;
    return QN_OK;
  }
  static qn_result TypeInfo(qn_dispatch*, uint32_t, uint32_t, qn_type_info**) { return QN_E_NOT_IMPLEMENTED; }
  static qn_result Name(qn_dispatch*, const uint16_t*, uint32_t, uint32_t, int32_t*) { return QN_E_UNKNOWN_NAME; }
  static qn_result Call(qn_dispatch* self, int32_t id, uint32_t, uint16_t kind, qn_args* args, qn_value*,
                        qn_exception*, uint32_t*) {
    HostSink* sink = Of(self);
    std::string payload;
    if (kind != QN_INVOKE_METHOD) payload = "<wrong kind>";
    else if (args->count == 1) {
      const qn_value& a = args->values[0];
      if (a.kind != (QN_KIND_VALUE | QN_KIND_BYREF)) payload = "<not by reference>";
      else if (a.u.pvalue->kind != QN_KIND_OBJECT) payload = "<not an object>";
      else payload = XmlOf(a.u.pvalue->u.object);
    } else if (args->count != 0) {
      payload = "<arguments: " + std::to_string(args->count) + ">";
    }
    sink->seen.emplace_back(id, payload);
    if (sink->react) sink->react(id);
    return QN_OK;
  }
  static constexpr qn_dispatch_vtbl kTable = {Query, AddRef, Release, Count, TypeInfo, Name, Call};
};

}  // namespace qn::testing
