// The C++ side of the binary object model (qn_binary.h): GUIDs, UTF-16 text,
// tagged values to and from qn::Variant, and the base every object of the
// module derives from.
//
// ObjectBase counts references, belongs to the thread that made it, and
// keeps the module's count of live objects (LiveObjects), which with the
// server locks decides whether the module may be unloaded. Interface
// pointers are Faces: a table pointer followed by the owning object, so one
// object can offer several interfaces. Thunks (Enter) refuse calls from other
// threads and keep the object alive while its code runs; no C++ exception
// ever crosses the boundary.
//
// Objects crossing the boundary: an object of ours (a dispatch object of the
// module) turns back into the qn::Object it wraps (an XML document, a
// document type); any other object travels inside a DispatchRef, which holds
// one reference and is handed out again as the same pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Error.h"
#include "platform/Variant.h"
#include "platform/dispatch/qn_binary.h"

namespace qn::binary {

// ---- GUIDs
bool SameGuid(const qn_guid& a, const qn_guid& b);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string GuidText(const qn_guid& guid);
// Reads that form (braces required, hex digits in any case).
bool ParseGuid(std::string_view text, qn_guid& out);

inline constexpr qn_guid kIidUnknown = QN_IID_UNKNOWN;
inline constexpr qn_guid kIidDispatch = QN_IID_DISPATCH;
inline constexpr qn_guid kIidClassFactory = QN_IID_CLASS_FACTORY;
inline constexpr qn_guid kIidTypeInfo = QN_IID_TYPE_INFO;
inline constexpr qn_guid kIidTypeLibrary = QN_IID_TYPE_LIBRARY;
inline constexpr qn_guid kIidEnumValues = QN_IID_ENUM_VALUES;
inline constexpr qn_guid kIidConnectionPointContainer = QN_IID_CONNECTION_POINT_CONTAINER;
inline constexpr qn_guid kIidConnectionPoint = QN_IID_CONNECTION_POINT;

// ---- Text. Invalid UTF-8 or UTF-16 turns into U+FFFD, never a failure.
std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(const uint16_t* units, size_t length);
inline std::string ToUtf8(const qn_name& name) { return ToUtf8(name.units, name.length); }
std::string TextOf(const uint16_t* text);  // a qn_text, null = ""
qn_text NewText(std::string_view utf8);
// Names compare without regard to ASCII letter case.
bool SameName(const qn_name& a, const uint16_t* units, uint32_t length);

// ---- Module bookkeeping
long LiveObjects();
long ServerLocks();
void LockServer(bool lock);

// ---- Objects
class ObjectBase {
 public:
  struct Face {
    const void* vtbl;
    ObjectBase* owner;
  };

  ObjectBase();
  virtual ~ObjectBase();
  ObjectBase(const ObjectBase&) = delete;
  ObjectBase& operator=(const ObjectBase&) = delete;

  uint32_t AddRef() { return ++refs_; }
  uint32_t Release();
  bool OnOwnerThread() const { return std::this_thread::get_id() == owner_; }
  qn_result Query(const qn_guid* iid, void** out);

  // The qn::Object this object stands for (nullptr when none).
  virtual ObjectPtr Native() const { return nullptr; }

 protected:
  // The face offering iid, or nullptr.
  virtual Face* FaceFor(const qn_guid& iid) = 0;

 private:
  uint32_t refs_ = 1;
  std::thread::id owner_;
};

// Holds one reference to an object of ours while its code runs.
class Hold {
 public:
  explicit Hold(ObjectBase* o) : o_(o) { o_->AddRef(); }
  ~Hold() { o_->Release(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  ObjectBase* o_;
};

// The owner of a face pointer handed to a thunk.
inline ObjectBase* OwnerOf(const void* self) { return static_cast<const ObjectBase::Face*>(self)->owner; }

// The result code for the exception being handled (call only inside a catch):
// out of memory for std::bad_alloc, a qn::Error's own number when it is a
// result code, else QN_E_FAIL (QN_E_UNEXPECTED for what is not a
// std::exception); anything but out of memory is reported to the error
// service under where, with what it said.
qn_result CurrentFailure(std::string_view where) noexcept;

// Runs body for the object behind self on its own thread, turning any escaped
// exception into a result code.
template <class Body>
qn_result Enter(const void* self, Body&& body) {
  if (!self) return QN_E_POINTER;
  ObjectBase* o = OwnerOf(self);
  if (!o->OnOwnerThread()) return QN_E_WRONG_THREAD;
  Hold hold(o);
  try {
    return body(o);
  } catch (...) {
    return CurrentFailure("binary interface");
  }
}

// The three common entries of every table (each takes the base interface).
qn_result ThunkQuery(qn_unknown* self, const qn_guid* iid, void** out);
uint32_t ThunkAddRef(qn_unknown* self);
uint32_t ThunkRelease(qn_unknown* self);

// Any interface pointer as the base its first three entries take:
// p->vtbl->release(AsUnknown(p)).
template <class Interface>
  requires requires(Interface* p) { p->vtbl->release; }
qn_unknown* AsUnknown(Interface* p) {
  return reinterpret_cast<qn_unknown*>(p);
}

// A foreign (or any) object reference carried inside a qn::Variant.
class DispatchRef : public Object {
 public:
  // Both take over one reference. An unknown-only object (such as an
  // enumerator) offers just the three common entries and travels as
  // QN_KIND_UNKNOWN.
  explicit DispatchRef(qn_dispatch* d) : dispatch_(d), unknown_(nullptr) {}
  explicit DispatchRef(qn_unknown* unknown_only) : dispatch_(nullptr), unknown_(unknown_only) {}
  ~DispatchRef() override;
  DispatchRef(const DispatchRef&) = delete;
  DispatchRef& operator=(const DispatchRef&) = delete;
  // The dispatch object (nullptr when unknown-only).
  qn_dispatch* Get() const { return dispatch_; }
  // The unknown-only object (nullptr otherwise).
  qn_unknown* GetUnknown() const { return unknown_; }
  bool UnknownOnly() const { return unknown_ != nullptr; }

 private:
  qn_dispatch* dispatch_;
  qn_unknown* unknown_;
};

// The ObjectBase behind an object when it is one of this module's dispatch
// objects.
ObjectBase* OwnObject(qn_dispatch* d);
ObjectBase* OwnObject(qn_unknown* u);

// A binary value as a Variant (by-reference values are followed; a missing
// argument reads as empty). Objects: see the file comment.
Variant ToVariant(const qn_value& value);
// A Variant as a new binary value the caller owns. An xml::Document becomes
// the platform's XML document object.
void FromVariant(const Variant& v, qn_value& out);
// The value behind a by-reference value (the value itself otherwise).
const qn_value& Deref(const qn_value& v, qn_value& scratch);
bool IsMissing(const qn_value& v);

// Fills an exception record (when given) from an error.
void FillException(qn_exception* record, const Error& error, qn_result result);

}  // namespace qn::binary
