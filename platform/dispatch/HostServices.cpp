/*
 * Adapts dispatch objects handed over by the host to the ErrorService and CaseCatalog interfaces.
 * A constructor puts its reference into a HostRef and looks up the ids of its members once, by
 * name. A later call checks the thread, packs its arguments into Values and goes through Call,
 * which invokes the host and lets HostFailure turn a failed result into an Error. The catalog
 * factory keeps the class factory and passes its owner thread on to the catalogs it creates. All
 * HostRefs share one counter, which HostReferences reports.
 */
#include "platform/dispatch/HostServices.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/Error.h"
#include "platform/dispatch/Binary.h"

namespace qn::binary {

namespace {

std::atomic<long> host_references{0};

// One reference to a host object, released when this goes.
template <class T>
class HostRef {
 public:
  // Takes over the reference the caller holds.
  explicit HostRef(T* p) : p_(p) {
    if (p_) ++host_references;
  }
  ~HostRef() {
    if (p_) {
      // Release comes before the decrement, so the count can't read zero while the host's release
      // code is still running.
      p_->vtbl->release(AsUnknown(p_));
      --host_references;
    }
  }
  // A copy would release the one reference twice and count it down twice.
  HostRef(const HostRef&) = delete;
  HostRef& operator=(const HostRef&) = delete;
  T* Get() const { return p_; }

 private:
  T* p_;
};

// The dispatch face of any object the host hands over, with a reference.
qn_dispatch* DispatchFaceOf(qn_dispatch* object, std::string_view service) {
  if (!object || !object->vtbl || !object->vtbl->query)
    throw Error(errors::kObjectNotSet, errors::ObjectNotSet().Description(), std::string(service));
  void* face = nullptr;
  // A successful query yields a reference of its own, which the caller of this function must pass
  // to a HostRef. The reference behind the object argument stays with whoever holds it.
  qn_result r = object->vtbl->query(AsUnknown(object), &kIidDispatch, &face);
  // A query that reports success but leaves a null face counts as a failure too, under
  // QN_E_NO_INTERFACE.
  if (QN_FAILED(r) || !face)
    throw Error(QN_FAILED(r) ? r : QN_E_NO_INTERFACE, "the " + std::string(service) + " offers no dispatch interface",
                std::string(service));
  return static_cast<qn_dispatch*>(face);
}

void CheckThread(std::thread::id owner, std::string_view service) {
  if (std::this_thread::get_id() != owner)
    throw Error(QN_E_WRONG_THREAD, "the " + std::string(service) + " belongs to another thread", std::string(service));
}

std::string ResultText(qn_result r) {
  // "0x" with eight digits and the terminator takes 11 of the 16 bytes. The cast to unsigned makes
  // a negative result print as plain hex: -1 gives 0xFFFFFFFF.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(r));
  return buffer;
}

// The values of one call, freed whatever happens.
struct Values {
  // Arguments in the order they were pushed, which is the positional order Call hands to the host.
  std::vector<qn_value> v;
  ~Values() {
    for (auto& value : v) qn_value_clear(&value);
  }
  void Text(std::string_view s) {
    qn_value value{};
    value.u.text = NewText(s);
    value.kind = QN_KIND_TEXT;
    v.push_back(value);
  }
  void Integer(int32_t i) {
    qn_value value{};
    value.kind = QN_KIND_I4;
    value.u.i4 = i;
    v.push_back(value);
  }
  void Boolean(bool b) {
    qn_value value{};
    value.kind = QN_KIND_BOOL;
    value.u.boolean = b ? QN_BOOL_TRUE : QN_BOOL_FALSE;
    v.push_back(value);
  }
  void Object(const ObjectPtr& o) {
    qn_value value{};
    // A null pointer crosses as Nothing, so the host still receives an argument in that position.
    FromVariant(o ? Variant(o) : Variant::Nothing(), value);
    v.push_back(value);
  }
};

// What a failed call of the host's object reaches our caller as.
Error HostFailure(qn_result r, const qn_exception& e, std::string_view service, std::string_view member) {
  const std::string name = std::string(service) + "." + std::string(member);
  // The exception record counts only with QN_E_EXCEPTION and a number or description in it; a
  // record holding just a source falls through to the plain result text. With number 0 and
  // description "disk full", the Error carries that text and QN_E_EXCEPTION as its number. With
  // number 70 and no description, a failed Count reads "CaseCatalog.Count failed".
  if (r == QN_E_EXCEPTION && (e.number != 0 || e.description)) {
    std::string description = TextOf(e.description);
    if (description.empty()) description = name + " failed";
    std::string source = TextOf(e.source);
    if (source.empty()) source = std::string(service);
    return Error(e.number != 0 ? e.number : r, description, source, TextOf(e.help_file),
                 static_cast<int32_t>(e.help_context));
  }
  return Error(r, name + " failed (result " + ResultText(r) + ")", std::string(service));
}

// A late-bound member of a host object.
struct Member {
  // Views a string literal, so it needs no storage here. The id stays 0 until the adapter's
  // constructor has looked it up.
  std::string_view name;
  int32_t id = 0;
};

int32_t IdOfName(qn_dispatch* d, std::string_view name, std::string_view service) {
  std::u16string units = ToUtf16(name);
  int32_t id = 0;
  qn_result r = d->vtbl->id_of_name(d, reinterpret_cast<const uint16_t*>(units.data()),
                                    static_cast<uint32_t>(units.size()), 1033, &id);
  // Whatever code the lookup failed with, the caller sees 438 with the member named, such as
  // "(ErrorService.Trace)".
  if (QN_FAILED(r))
    throw Error(438, "Object doesn't support this property or method (" + std::string(service) + "." +
                         std::string(name) + ")",
                std::string(service));
  return id;
}

Variant Call(qn_dispatch* d, const Member& member, uint16_t kind, Values& values, std::string_view service) {
  qn_args args{values.v.empty() ? nullptr : values.v.data(), static_cast<uint32_t>(values.v.size())};
  qn_value result{};
  qn_exception exception{};
  uint32_t bad_arg = 0;
  qn_result r = d->vtbl->invoke(d, member.id, 1033, kind, &args, &result, &exception, &bad_arg);
  // Frees the result and the exception texts on both ways out. It runs after HostFailure or
  // ToVariant has built its object, so both can still read the values.
  struct Clear {
    qn_value& result;
    qn_exception& exception;
    ~Clear() {
      qn_value_clear(&result);
      qn_exception_clear(&exception);
    }
  } clear{result, exception};
  if (QN_FAILED(r)) throw HostFailure(r, exception, service, member.name);
  return ToVariant(result);
}

// Must be owned by a shared_ptr, as NewHostErrorService makes it, because Log and Trace call
// shared_from_this.
class HostErrorService : public ErrorService, public std::enable_shared_from_this<HostErrorService> {
 public:
  explicit HostErrorService(qn_dispatch* service)
      : owner_(std::this_thread::get_id()), service_(DispatchFaceOf(service, kService)) {
    // Looking up both names here makes a host service that lacks one fail at creation rather than
    // at its first report. If a lookup throws, service_ is already built and releases the
    // reference.
    log_.id = IdOfName(service_.Get(), log_.name, kService);
    trace_.id = IdOfName(service_.Get(), trace_.name, kService);
  }

  void Log(const LogEntry& e) override {
    CheckThread(owner_, kService);
    auto keep = shared_from_this();  // the host may replace us from inside the call
    // Each text bounded as the default service bounds its line: a host's
    // service keeps its reports, and a report must not carry a whole message.
    Values v;
    // The host tells the arguments apart by position alone, so two texts swapped here would go
    // through without an error and be reported under the wrong meaning.
    v.Text(BoundedLine(e.source, kMaxServiceText));
    v.Text(BoundedLine(e.description, kMaxServiceText));
    v.Text(BoundedLine(e.help_file, kMaxServiceText));
    v.Integer(e.help_context);
    v.Integer(e.number);
    v.Text(BoundedLine(e.procedure, kMaxServiceText));
    v.Integer(e.style);
    v.Integer(e.value);
    v.Boolean(e.flag);
    Call(service_.Get(), log_, QN_INVOKE_METHOD, v, kService);
  }

  void Trace(const std::string& text) override {
    CheckThread(owner_, kService);
    // Keeps this object, and with it service_, alive until the call returns, as in Log.
    auto keep = shared_from_this();
    Values v;
    v.Text(BoundedLine(text, kMaxServiceText));
    Call(service_.Get(), trace_, QN_INVOKE_METHOD, v, kService);
  }

 private:
  static constexpr std::string_view kService = "ErrorService";
  std::thread::id owner_;
  HostRef<qn_dispatch> service_;
  Member log_{"Log"};
  Member trace_{"Trace"};
};

class HostCaseCatalog : public CaseCatalog {
 public:
  // Takes over the reference to catalog.
  HostCaseCatalog(qn_dispatch* catalog, std::thread::id owner) : owner_(owner), catalog_(catalog) {
    // A missing name throws out of the constructor; catalog_ is complete by then, so the reference
    // taken over is released and counted down.
    for (Member* m : {&attach_, &count_, &name_, &id_}) m->id = IdOfName(catalog_.Get(), m->name, kService);
  }

  void AttachWorkspace(const ObjectPtr& workspace) override {
    CheckThread(owner_, kService);
    Values v;
    v.Object(workspace);
    Call(catalog_.Get(), attach_, QN_INVOKE_METHOD, v, kService);
  }
  int32_t Count() override {
    CheckThread(owner_, kService);
    Values v;
    // Asks for a method or a get in one call, so the host may offer Count either way. CaseName and
    // CaseId do the same.
    return Call(catalog_.Get(), count_, QN_INVOKE_METHOD | QN_INVOKE_GET, v, kService).ToInteger();
  }
  std::string CaseName(int32_t position) override {
    CheckThread(owner_, kService);
    Values v;
    // The position goes to the host unchecked; refusing one out of range is left to the catalog.
    v.Integer(position);
    return Call(catalog_.Get(), name_, QN_INVOKE_METHOD | QN_INVOKE_GET, v, kService).ToText();
  }
  int32_t CaseId(int32_t position) override {
    CheckThread(owner_, kService);
    Values v;
    v.Integer(position);
    return Call(catalog_.Get(), id_, QN_INVOKE_METHOD | QN_INVOKE_GET, v, kService).ToInteger();
  }

 private:
  static constexpr std::string_view kService = "CaseCatalog";
  std::thread::id owner_;
  HostRef<qn_dispatch> catalog_;
  Member attach_{"AttachWorkspace"};
  Member count_{"Count"};
  Member name_{"CaseName"};
  Member id_{"CaseId"};
};

}  // namespace

// Counts the error service, the class factory and the catalogs alike: a factory with two live
// catalogs gives 3.
long HostReferences() { return host_references.load(); }

std::shared_ptr<ErrorService> NewHostErrorService(qn_dispatch* service) {
  return std::make_shared<HostErrorService>(service);
}

CaseCatalogFactory NewHostCaseCatalogFactory(qn_class_factory* factory) {
  if (!factory || !factory->vtbl) throw Error(errors::ObjectNotSet().Number(), errors::ObjectNotSet().Description(), "CaseCatalog");
  void* face = nullptr;
  qn_result r = factory->vtbl->query(AsUnknown(factory), &kIidClassFactory, &face);
  if (QN_FAILED(r) || !face)
    throw Error(QN_FAILED(r) ? r : QN_E_NO_INTERFACE, "the CaseCatalog factory is not a class factory", "CaseCatalog");
  // HostRef can't be copied, but the lambda can when it holds a shared_ptr. Its copies share one
  // counted reference, released when the last of them goes.
  auto held = std::make_shared<HostRef<qn_class_factory>>(static_cast<qn_class_factory*>(face));
  const std::thread::id owner = std::this_thread::get_id();
  return [held, owner]() -> std::shared_ptr<CaseCatalog> {
    CheckThread(owner, "CaseCatalog");
    qn_class_factory* f = held->Get();
    void* object = nullptr;
    // Asks for the dispatch face directly, so the new object's reference goes straight to
    // HostCaseCatalog without DispatchFaceOf.
    qn_result r = f->vtbl->create_instance(f, nullptr, &kIidDispatch, &object);
    if (QN_FAILED(r) || !object) {
      Error standard = errors::CannotCreateObject();
      throw Error(standard.Number(), standard.Description() + " (CaseCatalog: result " + ResultText(r) + ")",
                  "CaseCatalog");
    }
    return std::make_shared<HostCaseCatalog>(static_cast<qn_dispatch*>(object), owner);
  };
}

}  // namespace qn::binary
