/*
 * Answers late-bound calls on the module's objects and sends events to their sinks. A call enters
 * through a static table function, which goes through Enter to the owning object; Invoke then
 * finds the member in the interface table, turns the arguments into Variants, runs the member,
 * writes changed by-reference arguments back and converts the answer. Errors of the member are
 * described in the caller's exception record. Type information, enumerator and connection point
 * objects are small ObjectBase classes handed out with one reference that the receiver releases.
 * Events take the opposite way: EventSource calls invoke on the sinks it holds.
 */
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/ErrorService.h"
#include "platform/xml.h"

namespace qn::binary {

// Only counts the units up to the terminating zero; nothing is copied, so the literal must live as
// long as the name that points to it.
qn_name Name(const char16_t* literal) {
  uint32_t n = 0;
  while (literal[n]) ++n;
  return qn_name{reinterpret_cast<const uint16_t*>(literal), n};
}

namespace {

// The refusals of the dispatch layer, as a late-bound caller knows them.
Error Refusal(int32_t number, const qn_interface_desc& iface) {
  const char* text = "Application-defined or object-defined error";
  switch (number) {
    case 13: text = "Type mismatch"; break;
    case 438: text = "Object doesn't support this property or method"; break;
    case 449: text = "Argument not optional"; break;
    case 450: text = "Wrong number of arguments or invalid property assignment"; break;
    default: break;
  }
  return Error(number, text, ToUtf8(iface.name));
}

qn_result Refuse(qn_result code, int32_t number, const qn_interface_desc& iface, qn_exception* e) {
  FillException(e, Refusal(number, iface), code);
  return code;
}

bool TakesObject(const qn_param_desc& p) {
  return p.type == QN_TYPE_OBJECT || p.type == QN_TYPE_INTERFACE || p.type == QN_TYPE_VALUE;
}

bool IsXmlDocumentType(const qn_param_desc& p) { return ToUtf8(p.type_name) == "QNXmlDocument"; }

// A default is stored as text and converted to the declared type here, so "5" for an I4 parameter
// comes out as the integer 5. A parameter without one arrives as Empty.
Variant DefaultOf(const qn_param_desc& p) {
  if (!(p.flags & QN_PARAM_HAS_DEFAULT)) return Variant();
  Variant text(ToUtf8(p.default_text));
  switch (p.type) {
    case QN_TYPE_BOOL: return Variant(text.ToBoolean());
    case QN_TYPE_I4: return Variant(text.ToInteger());
    default: return text;
  }
}

// The argument as the declared type, or error 13.
Variant Coerce(const qn_param_desc& p, const qn_value& raw) {
  Variant v = ToVariant(raw);
  switch (p.type) {
    case QN_TYPE_VALUE: return v;
    case QN_TYPE_TEXT:
      // Null and objects are refused before ToText can be asked to convert them; Empty is let
      // through to the conversion, here and in the two cases below.
      if (v.IsObject() || v.IsNull()) throw errors::TypeMismatch();
      return Variant(v.ToText());
    case QN_TYPE_BOOL:
      if (v.IsObject() || v.IsNull()) throw errors::TypeMismatch();
      return Variant(v.ToBoolean());
    case QN_TYPE_I4:
      if (v.IsObject() || v.IsNull()) throw errors::TypeMismatch();
      return Variant(v.ToInteger());
    case QN_TYPE_OBJECT:
    case QN_TYPE_INTERFACE:
    case QN_TYPE_ENUMERATOR:
      if (v.IsEmpty()) return Variant::Nothing();
      if (!v.IsObject()) throw errors::TypeMismatch();
      // Only the XML document interface is checked against the real class. For other interface
      // names any object passes, so the member cannot rely on the declared type name.
      if (p.type == QN_TYPE_INTERFACE && IsXmlDocumentType(p) && !v.IsNothing() &&
          !v.ObjectAs<xml::Document>())
        throw errors::TypeMismatch();
      return v;
    default: throw errors::TypeMismatch();
  }
}

// Whether a member left an argument as it was: the caller's storage then
// stays untouched (and an object keeps its identity).
bool SameValue(const Variant& a, const Variant& b) {
  // Equality is strict on type, so Integer 1 replaced by Double 1 counts as a change. Objects
  // compare by pointer: a document altered in place is still the same value.
  if (a.GetType() != b.GetType()) return false;
  switch (a.GetType()) {
    case Variant::Type::Empty:
    case Variant::Type::Null: return true;
    case Variant::Type::Object: return a.AsObject() == b.AsObject();
    case Variant::Type::Text: return *a.TextIf() == *b.TextIf();
    case Variant::Type::Double: return a.ToDouble() == b.ToDouble();
    default: return a.ToInteger() == b.ToInteger();
  }
}

// Writes a by-reference argument back into the caller's storage.
void WriteBack(const qn_param_desc& p, const Variant& v, qn_value& arg) {
  // The caller's storage type decides here, not the declared one. Its pointer needs no null test,
  // because Deref already refused null pointers while the arguments were coerced.
  uint16_t base = arg.kind & ~QN_KIND_BYREF;
  switch (base) {
    case QN_KIND_VALUE: {
      // The new content is complete before the old is released, so a throw from FromVariant leaves
      // the caller's storage as it was. The text and object cases keep the same order.
      qn_value fresh;
      FromVariant(v, fresh);
      qn_value_clear(arg.u.pvalue);
      *arg.u.pvalue = fresh;
      return;
    }
    case QN_KIND_TEXT: {
      qn_text fresh = NewText(v.ToText());
      qn_text_free(*arg.u.ptext);
      *arg.u.ptext = fresh;
      return;
    }
    case QN_KIND_BOOL: *arg.u.pboolean = v.ToBoolean() ? QN_BOOL_TRUE : QN_BOOL_FALSE; return;
    case QN_KIND_I4: *arg.u.pi4 = v.ToInteger(); return;
    case QN_KIND_I2: {
      int32_t i = v.ToInteger();
      // The storage holds 16 bits: 40000 raises Overflow before anything is written, and the old
      // value stays.
      if (i < INT16_MIN || i > INT16_MAX) throw errors::Overflow();
      *arg.u.pi2 = static_cast<int16_t>(i);
      return;
    }
    case QN_KIND_R8: *arg.u.pr8 = v.ToDouble(); return;
    case QN_KIND_OBJECT: {
      qn_value fresh;
      FromVariant(v.IsObject() ? v : Variant::Nothing(), fresh);
      // An unknown-only object has no dispatch table to sit in the slot.
      if (fresh.kind != QN_KIND_OBJECT) {
        qn_value_clear(&fresh);
        throw errors::TypeMismatch();
      }
      if (*arg.u.pobject) (*arg.u.pobject)->vtbl->release(AsUnknown(*arg.u.pobject));
      *arg.u.pobject = fresh.u.object;
      return;
    }
    default: (void)p; return;
  }
}

// ---- Tables

qn_result DispatchTypeInfoCount(qn_dispatch* self, uint32_t* count) {
  return Enter(self, [&](ObjectBase*) {
    if (!count) return QN_E_POINTER;
    *count = 1;
    return QN_OK;
  });
}
qn_result DispatchGetTypeInfo(qn_dispatch* self, uint32_t index, uint32_t, qn_type_info** out) {
  if (out) *out = nullptr;
  return Enter(self, [&](ObjectBase* o) {
    if (!out) return QN_E_POINTER;
    if (index != 0) return QN_E_BAD_INDEX;
    return static_cast<DispatchObject*>(o)->TypeInfo(out);
  });
}
qn_result DispatchIdOfName(qn_dispatch* self, const uint16_t* name, uint32_t length, uint32_t, int32_t* id) {
  return Enter(self, [&](ObjectBase* o) {
    return static_cast<DispatchObject*>(o)->IdOfName(name, length, id);
  });
}
qn_result DispatchInvoke(qn_dispatch* self, int32_t id, uint32_t, uint16_t kind, qn_args* args,
                         qn_value* result, qn_exception* exception, uint32_t* bad_arg) {
  // Enter refuses a wrong thread too, but with a bare code. Testing here first lets the caller's
  // record carry a description, and the object's count is not touched.
  if (self && !OwnerOf(self)->OnOwnerThread()) {
    // Refused before anything runs; the record is the caller's own memory.
    IgnoreFailures([&] {
      FillException(exception,
                    Error(QN_E_WRONG_THREAD,
                          "The object was called from a thread other than the one that created it",
                          "projDocManager"),
                    QN_E_WRONG_THREAD);
    });
    return QN_E_WRONG_THREAD;
  }
  return Enter(self, [&](ObjectBase* o) {
    return static_cast<DispatchObject*>(o)->Invoke(id, kind, args, result, exception, bad_arg);
  });
}

const qn_dispatch_vtbl kDispatchVtbl = {
    ThunkQuery, ThunkAddRef, ThunkRelease,
    DispatchTypeInfoCount,   DispatchGetTypeInfo,      DispatchIdOfName,
    DispatchInvoke,
};

qn_result ContainerFind(qn_connection_point_container* self, const qn_guid* iid, qn_connection_point** out) {
  if (out) *out = nullptr;
  return Enter(self, [&](ObjectBase* o) {
    return static_cast<DispatchObject*>(o)->FindConnectionPoint(iid, out);
  });
}

const qn_connection_point_container_vtbl kContainerVtbl = {
    ThunkQuery, ThunkAddRef,
    ThunkRelease, ContainerFind};

// ---- Connection point: holds its container alive.

class ConnectionPoint : public ObjectBase {
 public:
  // The owner is held because source_ is only a bare reference taken from that owner's Events().
  // Sinks are kept in the EventSource and not here, so a sink stays advised after its connection
  // point is released, and a cookie works through any connection point of the same source.
  ConnectionPoint(DispatchObject& owner, EventSource& source) : owner_(owner), source_(source) {
    owner_.AddRef();
    face_ = Face{&kTable, this};
  }
  ~ConnectionPoint() override { owner_.Release(); }
  // A face starts with its table pointer, which lets it pass as the interface struct; OwnerOf
  // reads the field behind it to find the way back.
  qn_connection_point* Get() { return reinterpret_cast<qn_connection_point*>(&face_); }

 protected:
  Face* FaceFor(const qn_guid& iid) override {
    if (SameGuid(iid, kIidUnknown) || SameGuid(iid, kIidConnectionPoint)) return &face_;
    return nullptr;
  }

 private:
  static qn_result GetInterface(qn_connection_point* self, qn_guid* out) {
    return Enter(self, [&](ObjectBase* o) {
      if (!out) return QN_E_POINTER;
      *out = static_cast<ConnectionPoint*>(o)->source_.Interface().guid;
      return QN_OK;
    });
  }
  static qn_result Advise(qn_connection_point* self, qn_unknown* sink, uint32_t* cookie) {
    return Enter(self, [&](ObjectBase* o) { return static_cast<ConnectionPoint*>(o)->source_.Advise(sink, cookie); });
  }
  static qn_result Unadvise(qn_connection_point* self, uint32_t cookie) {
    return Enter(self, [&](ObjectBase* o) { return static_cast<ConnectionPoint*>(o)->source_.Unadvise(cookie); });
  }
  static constexpr qn_connection_point_vtbl kTable = {
      ThunkQuery, ThunkAddRef,
      ThunkRelease, GetInterface, Advise, Unadvise};

  DispatchObject& owner_;
  EventSource& source_;
  Face face_;
};

// ---- Type information

class TypeLibraryObject : public ObjectBase {
 public:
  explicit TypeLibraryObject(const qn_library_desc& library) : library_(library), face_{&kTable, this} {}
  qn_type_library* Get() { return reinterpret_cast<qn_type_library*>(&face_); }

 protected:
  Face* FaceFor(const qn_guid& iid) override {
    if (SameGuid(iid, kIidUnknown) || SameGuid(iid, kIidTypeLibrary)) return &face_;
    return nullptr;
  }

 private:
  static qn_result GetLibrary(qn_type_library* self, const qn_library_desc** out) {
    return Enter(self, [&](ObjectBase* o) {
      if (!out) return QN_E_POINTER;
      *out = &static_cast<TypeLibraryObject*>(o)->library_;
      return QN_OK;
    });
  }
  static qn_result OfGuid(qn_type_library* self, const qn_guid* guid, qn_type_info** out) {
    if (out) *out = nullptr;
    return Enter(self, [&](ObjectBase* o) {
      if (!guid || !out) return QN_E_POINTER;
      const qn_library_desc& lib = static_cast<TypeLibraryObject*>(o)->library_;
      for (uint32_t i = 0; i < lib.interface_count; ++i)
        if (SameGuid(lib.interfaces[i]->guid, *guid)) {
          *out = NewTypeInfo(*lib.interfaces[i], lib);
          return QN_OK;
        }
      // A class stands for its default interface.
      for (uint32_t i = 0; i < lib.class_count; ++i)
        if (SameGuid(lib.classes[i]->guid, *guid) && lib.classes[i]->default_interface) {
          *out = NewTypeInfo(*lib.classes[i]->default_interface, lib);
          return QN_OK;
        }
      return QN_E_ELEMENT_NOT_FOUND;
    });
  }
  static constexpr qn_type_library_vtbl kTable = {ThunkQuery, ThunkAddRef,
                                                  ThunkRelease, GetLibrary, OfGuid};
  const qn_library_desc& library_;
  Face face_;
};

class TypeInfoObject : public ObjectBase {
 public:
  TypeInfoObject(const qn_interface_desc& iface, const qn_library_desc& library)
      : iface_(iface), library_(library), face_{&kTable, this} {}
  qn_type_info* Get() { return reinterpret_cast<qn_type_info*>(&face_); }

 protected:
  Face* FaceFor(const qn_guid& iid) override {
    if (SameGuid(iid, kIidUnknown) || SameGuid(iid, kIidTypeInfo)) return &face_;
    return nullptr;
  }

 private:
  static qn_result GetInterface(qn_type_info* self, const qn_interface_desc** out) {
    return Enter(self, [&](ObjectBase* o) {
      if (!out) return QN_E_POINTER;
      *out = &static_cast<TypeInfoObject*>(o)->iface_;
      return QN_OK;
    });
  }
  static qn_result GetLibraryOf(qn_type_info* self, qn_type_library** out) {
    if (out) *out = nullptr;
    return Enter(self, [&](ObjectBase* o) {
      if (!out) return QN_E_POINTER;
      *out = NewTypeLibrary(static_cast<TypeInfoObject*>(o)->library_);
      return QN_OK;
    });
  }
  static constexpr qn_type_info_vtbl kTable = {ThunkQuery, ThunkAddRef,
                                               ThunkRelease, GetInterface, GetLibraryOf};
  const qn_interface_desc& iface_;
  const qn_library_desc& library_;
  Face face_;
};

// ---- Enumerator

class Enumerator : public ObjectBase {
 public:
  explicit Enumerator(std::vector<Variant> values, size_t at = 0)
      : values_(std::make_shared<std::vector<Variant>>(std::move(values))), at_(at), face_{&kTable, this} {}
  // Used by Clone: the copy shares the vector, which no method changes after construction, and has
  // a position of its own.
  Enumerator(std::shared_ptr<std::vector<Variant>> values, size_t at)
      : values_(std::move(values)), at_(at), face_{&kTable, this} {}
  qn_enum_values* Get() { return reinterpret_cast<qn_enum_values*>(&face_); }

 protected:
  Face* FaceFor(const qn_guid& iid) override {
    if (SameGuid(iid, kIidUnknown) || SameGuid(iid, kIidEnumValues)) return &face_;
    return nullptr;
  }

 private:
  static qn_result Next(qn_enum_values* self, uint32_t count, qn_value* out, uint32_t* fetched) {
    if (fetched) *fetched = 0;
    return Enter(self, [&](ObjectBase* o) {
      auto* e = static_cast<Enumerator*>(o);
      if (!out && count) return QN_E_POINTER;
      uint32_t n = 0;
      try {
        // n and at_ move together, only after a value has been converted. With five values and at_
        // at 3, a request for four fills two, sets fetched to 2 and returns QN_S_FALSE.
        for (; n < count && e->at_ < e->values_->size(); ++n, ++e->at_) FromVariant((*e->values_)[e->at_], out[n]);
      } catch (...) {
        for (uint32_t k = 0; k < n; ++k) qn_value_clear(&out[k]);
        throw;
      }
      if (fetched) *fetched = n;
      return n == count ? QN_OK : QN_S_FALSE;
    });
  }
  static qn_result Skip(qn_enum_values* self, uint32_t count) {
    return Enter(self, [&](ObjectBase* o) {
      auto* e = static_cast<Enumerator*>(o);
      // at_ never exceeds the size, so this cannot wrap. With two values left, skipping three
      // stops at the end and returns QN_S_FALSE.
      size_t left = e->values_->size() - e->at_;
      e->at_ += std::min<size_t>(left, count);
      return count <= left ? QN_OK : QN_S_FALSE;
    });
  }
  static qn_result Reset(qn_enum_values* self) {
    return Enter(self, [&](ObjectBase* o) {
      static_cast<Enumerator*>(o)->at_ = 0;
      return QN_OK;
    });
  }
  static qn_result Clone(qn_enum_values* self, qn_enum_values** out) {
    if (out) *out = nullptr;
    return Enter(self, [&](ObjectBase* o) {
      if (!out) return QN_E_POINTER;
      auto* e = static_cast<Enumerator*>(o);
      *out = (new Enumerator(e->values_, e->at_))->Get();
      return QN_OK;
    });
  }
  static constexpr qn_enum_values_vtbl kTable = {ThunkQuery, ThunkAddRef,
                                                 ThunkRelease, Next, Skip, Reset, Clone};
  std::shared_ptr<std::vector<Variant>> values_;
  size_t at_;
  Face face_;
};

}  // namespace

bool IsOwnDispatchTable(const void* vtbl) { return vtbl == &kDispatchVtbl; }

qn_type_info* NewTypeInfo(const qn_interface_desc& iface, const qn_library_desc& library) {
  return (new TypeInfoObject(iface, library))->Get();
}
qn_type_library* NewTypeLibrary(const qn_library_desc& library) {
  return (new TypeLibraryObject(library))->Get();
}
qn_enum_values* NewEnumerator(std::vector<Variant> values) {
  return (new Enumerator(std::move(values)))->Get();
}

// ---- DispatchObject

DispatchObject::DispatchObject(const InterfaceTable& table, const qn_library_desc& library)
    : table_(table), iface_(table.Desc()), library_(library), dispatch_{&kDispatchVtbl, this}, container_{&kContainerVtbl, this} {}

DispatchObject::~DispatchObject() = default;

ObjectBase::Face* DispatchObject::FaceFor(const qn_guid& iid) {
  // One face answers for all three, so asking for the base interface returns the same pointer each
  // time, which callers can compare to recognise an object.
  if (SameGuid(iid, kIidUnknown) || SameGuid(iid, kIidDispatch) || SameGuid(iid, iface_.guid)) return &dispatch_;
  if (SameGuid(iid, kIidConnectionPointContainer) && Events()) return &container_;
  return nullptr;
}

qn_result DispatchObject::IdOfName(const uint16_t* name, uint32_t length, int32_t* id) const {
  return table_.IdOfName(name, length, id);
}

qn_result DispatchObject::TypeInfo(qn_type_info** out) {
  *out = NewTypeInfo(iface_, library_);
  return QN_OK;
}

qn_result DispatchObject::FindConnectionPoint(const qn_guid* iid, qn_connection_point** out) {
  if (!iid || !out) return QN_E_POINTER;
  EventSource* events = Events();
  if (!events || !SameGuid(*iid, events->Interface().guid)) return QN_E_NO_CONNECTION;
  *out = (new ConnectionPoint(*this, *events))->Get();
  return QN_OK;
}

qn_result DispatchObject::Invoke(int32_t id, uint16_t kind, qn_args* args, qn_value* result,
                                 qn_exception* exception, uint32_t* bad_arg) {
  // Both outputs are reset before the first possible refusal. The old content of result is not
  // released, so it must not own anything.
  if (bad_arg) *bad_arg = 0;
  if (result) *result = qn_value{};
  const qn_member_desc* member = table_.Find(id, kind);
  if (!member) return Refuse(QN_E_MEMBER_NOT_FOUND, 438, iface_, exception);
  // A reference assignment sets an object (or a value that may hold one),
  // never a text, a Boolean or a number.
  if (member->invoke == QN_INVOKE_PUT && !(kind & QN_INVOKE_PUT) && member->param_count &&
      !TakesObject(member->params[member->param_count - 1]))
    return Refuse(QN_E_MEMBER_NOT_FOUND, 438, iface_, exception);

  // Arguments come in declaration order: args->values[i] belongs to params[i], and a null args
  // counts as none.
  const uint32_t given = args ? args->count : 0;
  if (given && !args->values) return QN_E_POINTER;
  // An assignment must fill every parameter, as the new value is the last one and a shorter list
  // would leave its place unclear. With two parameters, one argument gives 450.
  const bool is_put = member->invoke & (QN_INVOKE_PUT | QN_INVOKE_PUTREF);
  if (given > member->param_count || (is_put && given != member->param_count))
    return Refuse(QN_E_BAD_PARAM_COUNT, 450, iface_, exception);

  std::vector<Variant> values(member->param_count);
  for (uint32_t i = 0; i < member->param_count; ++i) {
    const qn_param_desc& p = member->params[i];
    // Left off at the end and explicitly marked as missing are treated alike; for a required
    // parameter bad_arg then holds the zero-based position.
    if (i >= given || IsMissing(args->values[i])) {
      if (!(p.flags & QN_PARAM_OPTIONAL)) {
        if (bad_arg) *bad_arg = i;
        return Refuse(QN_E_PARAM_NOT_OPTIONAL, 449, iface_, exception);
      }
      values[i] = DefaultOf(p);
      continue;
    }
    // Any Error raised by the conversion, whatever its number, is reported as 13. Running out of
    // memory is not caught here and reaches Enter, which returns QN_E_OUT_OF_MEMORY.
    try {
      values[i] = Coerce(p, args->values[i]);
    } catch (const Error&) {
      if (bad_arg) *bad_arg = i;
      return Refuse(QN_E_TYPE_MISMATCH, 13, iface_, exception);
    }
  }

  const std::vector<Variant> before = values;
  Variant answer;
  try {
    // The member's own failures become QN_E_EXCEPTION with a filled record, and no by-reference
    // argument is written back. What none of these handlers match goes on to Enter, which turns it
    // into QN_E_UNEXPECTED.
    answer = table_.Run(*member, *this, values);
  } catch (const Error& e) {
    FillException(exception, e, QN_E_EXCEPTION);
    return QN_E_EXCEPTION;
  } catch (const std::bad_alloc&) {
    FillException(exception, Error(7, "Out of memory"), QN_E_EXCEPTION);
    return QN_E_EXCEPTION;
  } catch (const std::exception& e) {
    FillException(exception, CurrentError(e), QN_E_EXCEPTION);
    return QN_E_EXCEPTION;
  }

  // Only arguments the caller passed have storage to write to. A parameter must be declared by
  // reference and also be passed that way; a failed write is dropped, so it neither stops the
  // others nor changes the result code.
  for (uint32_t i = 0; i < given; ++i) {
    const qn_param_desc& p = member->params[i];
    if ((p.flags & QN_PARAM_BYREF) && (args->values[i].kind & QN_KIND_BYREF) && !IsMissing(args->values[i]) &&
        !SameValue(before[i], values[i]))
      IgnoreFailures([&] { WriteBack(p, values[i], args->values[i]); });
  }
  // Happens after the write-back, so a result that cannot cross fails the call with the arguments
  // already updated.
  if (result && member->result_type != QN_TYPE_NONE) {
    try {
      FromVariant(answer, *result);
    } catch (const Error& e) {
      FillException(exception, e, QN_E_EXCEPTION);
      return QN_E_EXCEPTION;
    }
  }
  return QN_OK;
}

// ---- EventSource

namespace {

std::string EventName(const qn_interface_desc& events, int32_t id) {
  for (uint32_t i = 0; i < events.member_count; ++i)
    if (events.members[i].id == id) return ToUtf8(events.members[i].name);
  return std::to_string(id);
}

// What a sink's failed call said: its exception record, else its result code.
Error SinkFailure(qn_result r, const qn_exception& e) {
  // The record is used only with QN_E_EXCEPTION and when it says something; its gaps are filled
  // with the result code and fixed texts. Other failures are described by their code in hex.
  if (r == QN_E_EXCEPTION && (e.number || e.description))
    return Error(e.number ? e.number : r, e.description ? TextOf(e.description) : "the event sink failed",
                 e.source ? TextOf(e.source) : "event sink");
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(r));
  return Error(r, std::string("the event sink failed with ") + code, "event sink");
}

}  // namespace

qn_result EventSource::Advise(qn_unknown* sink, uint32_t* cookie) {
  if (!sink || !cookie) return QN_E_POINTER;
  *cookie = 0;
  void* face = nullptr;
  // Sinks may implement the event interface itself or just the general dispatch interface. Either
  // way the pointer is kept as a qn_dispatch, so the event interface must start with the dispatch
  // entries.
  if (QN_FAILED(sink->vtbl->query(sink, &events_.guid, &face)) || !face) {
    face = nullptr;
    if (QN_FAILED(sink->vtbl->query(sink, &kIidDispatch, &face)) || !face) return QN_E_CANNOT_CONNECT;
  }
  // The reference from query stays with the list until Unadvise or Clear. Advising the same sink
  // twice makes two entries with separate cookies, and it then gets each event twice.
  sinks_.push_back(Sink{next_cookie_, static_cast<qn_dispatch*>(face)});
  *cookie = next_cookie_++;
  return QN_OK;
}

qn_result EventSource::Unadvise(uint32_t cookie) {
  auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const Sink& s) { return s.cookie == cookie; });
  if (it == sinks_.end()) return QN_E_NO_CONNECTION;
  // The entry leaves the list before release is called, because releasing can run the sink's own
  // code, which may advise or unadvise and so change sinks_.
  qn_dispatch* sink = it->sink;
  sinks_.erase(it);
  sink->vtbl->release(AsUnknown(sink));
  return QN_OK;
}

void EventSource::Clear() {
  // The list is emptied before the first release, for the same reason as in Unadvise: a sink
  // calling back finds no stale entries.
  auto sinks = std::move(sinks_);
  sinks_.clear();
  for (const Sink& s : sinks) s.sink->vtbl->release(AsUnknown(s.sink));
}

void EventSource::Raise(int32_t id, Variant* argument) {
  // The argument's binary form first: if it cannot cross, nothing is held.
  qn_value inner{};
  if (argument) FromVariant(*argument, inner);
  // The sinks advised now; each is held while the event runs, since a
  // handler may unadvise itself or others.
  struct Held {
    std::vector<qn_dispatch*> sinks;
    qn_value* inner;
    ~Held() {
      qn_value_clear(inner);
      for (qn_dispatch* sink : sinks) sink->vtbl->release(AsUnknown(sink));
    }
  } held{{}, &inner};
  // Reserving first means push_back cannot throw between an add_ref and its entry in the list,
  // which would lose that reference.
  held.sinks.reserve(sinks_.size());
  for (const Sink& s : sinks_) {
    s.sink->vtbl->add_ref(AsUnknown(s.sink));
    held.sinks.push_back(s.sink);
  }
  // The sinks share one value: each gets a reference to inner, so a change made by the first is
  // what the second sees.
  qn_value byref{};
  byref.kind = QN_KIND_VALUE | QN_KIND_BYREF;
  byref.u.pvalue = &inner;
  // Failures are reported once every sink has had the event.
  std::vector<Error> failures;
  // Walks the copy, so a sink unadvised by an earlier handler still gets this event, and one
  // advised meanwhile waits for the next.
  for (qn_dispatch* sink : held.sinks) {
    qn_args args{argument ? &byref : nullptr, argument ? 1u : 0u};
    qn_exception exception{};
    uint32_t bad = 0;
    const qn_result r = sink->vtbl->invoke(sink, id, 1033, QN_INVOKE_METHOD, &args, nullptr, &exception, &bad);
    if (QN_FAILED(r)) failures.push_back(SinkFailure(r, exception));
    qn_exception_clear(&exception);
    if (argument) {
      // The sink may have replaced the value; what it left travels on. A
      // value that cannot come back is replaced by the one we had.
      if (!IgnoreFailures([&] {
            // qn_value_clear does not follow by-reference kinds, so inner must end as a plain
            // value that owns what it holds.
            if (inner.kind & QN_KIND_BYREF) throw errors::TypeMismatch();
            *argument = ToVariant(inner);
          })) {
        // *argument changes only after a successful conversion, so it still has the last good
        // value. If one sink set True and the next leaves something unusable, True is restored for
        // the sinks after it.
        qn_value_clear(&inner);
        FromVariant(*argument, inner);
      }
    }
  }
  std::string procedure = ToUtf8(events_.name) + "." + EventName(events_, id);
  for (const Error& e : failures) LogDirect(e.Source(), e.Description(), procedure, e.Number());
}

}  // namespace qn::binary
