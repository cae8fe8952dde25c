/*
 * Carries text, values and failures across the C interface, and counts the references and objects
 * behind it. Incoming values pass through Deref and ToVariant, which leave the caller's value as
 * it was; outgoing ones are built by FromVariant, whose result the receiver later hands to
 * qn_value_clear. Text on the C side is a length-prefixed block laid out by the qn_text functions
 * at the end, so NewText and TextOf go through them. The thunks are table entries shared by the
 * interfaces and lead from a face to its ObjectBase.
 */
#include "platform/dispatch/Binary.h"

#include "platform/ErrorService.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/XmlDocumentObject.h"
#include "platform/xml.h"

namespace qn::binary {

// ---- Text

std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // Defaults for a sequence that is refused below: one U+FFFD and a step of a single byte, so
    // decoding resumes at the very next byte. A lone 0x80 followed by 'A' gives U+FFFD, 'A'.
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else {
      size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
      if (need && i + need <= s.size()) {
        uint32_t v = c & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
        bool ok = true;
        for (size_t k = 1; k < need; ++k) {
          auto cc = static_cast<unsigned char>(s[i + k]);
          if ((cc & 0xC0) != 0x80) {
            ok = false;
            break;
          }
          v = (v << 6) | (cc & 0x3F);
        }
        // A value that fits a shorter form is refused, as E0 80 AF would otherwise decode to 0x2F.
        // Two-byte sequences need no test here because leads below 0xC2 were already given no
        // length.
        bool overlong = (need == 3 && v < 0x800) || (need == 4 && v < 0x10000);
        if (ok && !overlong && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
          cp = v;
          len = need;
        }
      }
    }
    i += len;
    if (cp >= 0x10000) {
      // Surrogate pair: U+1F600 leaves 0xF600, whose top bits 0x3D give 0xD83D and whose low ten
      // bits 0x200 give 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string ToUtf8(const uint16_t* u, size_t n) {
  std::string out;
  if (!u) return out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = u[i];
    // The i + 1 < n test keeps a high surrogate at the very end from reading past it. D83D DE00
    // becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// The length comes from the prefix in front of the text, so embedded zeros survive, and a plain
// zero-terminated array must not be passed.
std::string TextOf(const uint16_t* text) { return ToUtf8(text, qn_text_length(text)); }

qn_text NewText(std::string_view utf8) {
  std::u16string u = ToUtf16(utf8);
  qn_text t = qn_text_alloc(reinterpret_cast<const uint16_t*>(u.data()), static_cast<uint32_t>(u.size()));
  if (!t) throw std::bad_alloc();
  return t;
}

bool SameName(const qn_name& a, const uint16_t* units, uint32_t length) {
  if (a.length != length) return false;
  auto fold = [](uint16_t c) -> uint16_t { return c >= 'A' && c <= 'Z' ? uint16_t(c + 32) : c; };
  for (uint32_t i = 0; i < length; ++i)
    if (fold(a.units[i]) != fold(units[i])) return false;
  return true;
}

// ---- Module bookkeeping

namespace {
std::atomic<long> live_objects{0};
std::atomic<long> server_locks{0};
}  // namespace

long LiveObjects() { return live_objects.load(); }
long ServerLocks() { return server_locks.load(); }
void LockServer(bool lock) {
  if (lock) {
    ++server_locks;
  } else if (server_locks.load() > 0) {
    --server_locks;
  }
}

ObjectBase::ObjectBase() : owner_(std::this_thread::get_id()) { ++live_objects; }
ObjectBase::~ObjectBase() { --live_objects; }

// left is kept in a local because this is gone after the delete. The count is a plain integer, so
// callers must be on the owner thread.
uint32_t ObjectBase::Release() {
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

qn_result ThunkQuery(qn_unknown* self, const qn_guid* iid, void** out) {
  if (out) *out = nullptr;
  return Enter(self, [&](ObjectBase* o) { return o->Query(iid, out); });
}
// Enter is bypassed, as its Hold would itself change the count and its result codes do not fit a
// count. A call from another thread changes nothing and returns 0.
uint32_t ThunkAddRef(qn_unknown* self) {
  if (!self || !OwnerOf(self)->OnOwnerThread()) return 0;
  return OwnerOf(self)->AddRef();
}
uint32_t ThunkRelease(qn_unknown* self) {
  if (!self || !OwnerOf(self)->OnOwnerThread()) return 0;
  return OwnerOf(self)->Release();
}

qn_result ObjectBase::Query(const qn_guid* iid, void** out) {
  if (!iid || !out) return QN_E_POINTER;
  *out = nullptr;
  Face* face = FaceFor(*iid);
  if (!face) return QN_E_NO_INTERFACE;
  // The count belongs to the object and not to the face, so a reference taken through one
  // interface may be released through another.
  AddRef();
  *out = face;
  return QN_OK;
}

// ---- Values

DispatchRef::~DispatchRef() {
  if (dispatch_) dispatch_->vtbl->release(AsUnknown(dispatch_));
  if (unknown_) unknown_->vtbl->release(unknown_);
}

// Follows one level of reference. What comes back is borrowed: it points into the caller's value
// or into scratch, and text or object pointers copied to scratch carry no reference of their own,
// so scratch must not be cleared and must outlive the result.
const qn_value& Deref(const qn_value& v, qn_value& scratch) {
  if (!(v.kind & QN_KIND_BYREF)) return v;
  uint16_t base = v.kind & ~QN_KIND_BYREF;
  if (base == QN_KIND_VALUE) {
    if (!v.u.pvalue || (v.u.pvalue->kind & QN_KIND_BYREF)) throw errors::TypeMismatch();
    return *v.u.pvalue;
  }
  scratch = qn_value{};
  scratch.kind = base;
  bool null_pointer = false;
  switch (base) {
    case QN_KIND_I2: null_pointer = !v.u.pi2; if (!null_pointer) scratch.u.i2 = *v.u.pi2; break;
    case QN_KIND_I4: null_pointer = !v.u.pi4; if (!null_pointer) scratch.u.i4 = *v.u.pi4; break;
    case QN_KIND_R8: null_pointer = !v.u.pr8; if (!null_pointer) scratch.u.r8 = *v.u.pr8; break;
    case QN_KIND_BOOL: null_pointer = !v.u.pboolean; if (!null_pointer) scratch.u.boolean = *v.u.pboolean; break;
    case QN_KIND_TEXT: null_pointer = !v.u.ptext; if (!null_pointer) scratch.u.text = *v.u.ptext; break;
    case QN_KIND_OBJECT: null_pointer = !v.u.pobject; if (!null_pointer) scratch.u.object = *v.u.pobject; break;
    default: throw errors::TypeMismatch();
  }
  if (null_pointer) throw errors::TypeMismatch();
  return scratch;
}

bool IsMissing(const qn_value& v) { return v.kind == QN_KIND_ERROR && v.u.error == QN_E_PARAM_NOT_FOUND; }

ObjectBase* OwnObject(qn_dispatch* d) {
  // The table address must be tested before owner is read, since a foreign object need not have an
  // owner field behind its table pointer. Other faces of our own objects, such as the connection
  // point container, do not match.
  if (!d || !IsOwnDispatchTable(d->vtbl)) return nullptr;
  return OwnerOf(d);
}
ObjectBase* OwnObject(qn_unknown* u) {
  if (!u || !IsOwnDispatchTable(u->vtbl)) return nullptr;
  return OwnerOf(u);
}

Variant ToVariant(const qn_value& value) {
  qn_value scratch;
  const qn_value& v = Deref(value, scratch);
  switch (v.kind) {
    case QN_KIND_EMPTY: return Variant();
    case QN_KIND_NULL: return Variant::Null();
    case QN_KIND_I2: return Variant(int32_t{v.u.i2});
    case QN_KIND_I4: return Variant(v.u.i4);
    case QN_KIND_R8: return Variant(v.u.r8);
    case QN_KIND_BOOL: return Variant(v.u.boolean != 0);
    case QN_KIND_TEXT: return Variant(TextOf(v.u.text));
    case QN_KIND_ERROR:
      // A missing marker reached through a by-reference value shows up only here, after Deref; the
      // check in DispatchObject::Invoke looks at the outer kind alone.
      if (IsMissing(v)) return Variant();
      break;
    case QN_KIND_OBJECT: {
      qn_dispatch* d = v.u.object;
      if (!d) return Variant::Nothing();
      if (ObjectBase* own = OwnObject(d)) {
        if (ObjectPtr native = own->Native()) return Variant(native);
      }
      // DispatchRef takes over a reference and its destructor releases it, while the one in v
      // stays with the caller, so one more is needed.
      d->vtbl->add_ref(AsUnknown(d));
      return Variant(std::make_shared<DispatchRef>(d));
    }
    case QN_KIND_UNKNOWN: {
      qn_unknown* u = v.u.unknown;
      if (!u) return Variant::Nothing();
      if (ObjectBase* own = OwnObject(u)) {
        if (ObjectPtr native = own->Native()) return Variant(native);
      }
      // Only objects that can be called travel on.
      void* face = nullptr;
      if (QN_FAILED(u->vtbl->query(u, &kIidDispatch, &face)) || !face) throw errors::TypeMismatch();
      return Variant(std::make_shared<DispatchRef>(static_cast<qn_dispatch*>(face)));
    }
    default: break;
  }
  throw errors::TypeMismatch();
}

void FromVariant(const Variant& v, qn_value& out) {
  out = qn_value{};
  switch (v.GetType()) {
    case Variant::Type::Empty: out.kind = QN_KIND_EMPTY; return;
    case Variant::Type::Null: out.kind = QN_KIND_NULL; return;
    case Variant::Type::Boolean:
      out.kind = QN_KIND_BOOL;
      out.u.boolean = v.ToBoolean() ? QN_BOOL_TRUE : QN_BOOL_FALSE;
      return;
    case Variant::Type::Integer: out.kind = QN_KIND_I4; out.u.i4 = v.ToInteger(); return;
    case Variant::Type::Double: out.kind = QN_KIND_R8; out.u.r8 = v.ToDouble(); return;
    // The text is made before the kind is set, so if NewText throws, out is not left marked as
    // text.
    case Variant::Type::Text: out.u.text = NewText(*v.TextIf()); out.kind = QN_KIND_TEXT; return;
    case Variant::Type::Object: {
      out.kind = QN_KIND_OBJECT;
      const ObjectPtr& o = v.AsObject();
      if (!o) return;
      if (auto ref = std::dynamic_pointer_cast<DispatchRef>(o)) {
        if (qn_unknown* u = ref->GetUnknown()) {
          u->vtbl->add_ref(u);
          out.kind = QN_KIND_UNKNOWN;
          out.u.unknown = u;
        } else if (qn_dispatch* d = ref->Get()) {
          d->vtbl->add_ref(AsUnknown(d));
          out.u.object = d;
        }
        return;
      }
      if (auto doc = std::dynamic_pointer_cast<xml::Document>(o)) {
        out.u.object = XmlDocumentObject::New(doc);
        return;
      }
      // Nothing else of ours has a binary face.
      throw errors::TypeMismatch();
    }
  }
}

void FillException(qn_exception* record, const Error& error, qn_result result) {
  if (!record) return;
  // The record is the caller's output: whatever it held before is not ours
  // to free (a host need not clear it before the call).
  *record = qn_exception{};
  record->number = error.Number();
  record->source = NewText(error.Source());
  record->description = NewText(error.Description());
  record->help_file = error.HelpFile().empty() ? nullptr : NewText(error.HelpFile());
  record->help_context = static_cast<uint32_t>(error.HelpContext());
  record->result = result;
}

qn_result CurrentFailure(std::string_view where) noexcept {
  qn_result code = QN_E_UNEXPECTED;
  std::string what;
  int32_t number = 0;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return QN_E_OUT_OF_MEMORY;
  } catch (const Error& e) {
    number = e.Number();
    // Only negative numbers pass through as result codes: an Error with 13 returns QN_E_FAIL, yet
    // is logged as 13.
    code = number < 0 ? number : QN_E_FAIL;
    IgnoreFailures([&] { what = e.Description(); });
  } catch (const std::exception& e) {
    code = QN_E_FAIL;
    IgnoreFailures([&] { what = e.what(); });
  } catch (...) {
    what = "an exception of unknown type";
  }
  IgnoreFailures([&] { LogDirect("QN380DocumentManager", what, where, number ? number : code); });
  return code;
}

}  // namespace qn::binary

// ---- The exported helpers

extern "C" {

qn_text qn_text_alloc(const uint16_t* units, uint32_t length) {
  // Keeps the block size within 32 bits: the largest length let through, 2147483643, needs 4 +
  // 2147483644 * 2 = 4294967292 bytes.
  if (length > (UINT32_MAX - 8) / 2) return nullptr;
  // Layout: four bytes of length, the units, then a zero unit. Two units take 4 + 3 * 2 = 10
  // bytes, and the pointer returned is the one to byte 4, from which qn_text_free and
  // qn_text_length step back.
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + (size_t(length) + 1) * 2));
  if (!block) return nullptr;
  std::memcpy(block, &length, sizeof length);
  auto* text = reinterpret_cast<uint16_t*>(block + sizeof(uint32_t));
  if (units && length) std::memcpy(text, units, size_t(length) * 2);
  else if (length) std::memset(text, 0, size_t(length) * 2);
  text[length] = 0;
  return text;
}

void qn_text_free(qn_text text) {
  if (text) std::free(reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t));
}

uint32_t qn_text_length(const uint16_t* text) {
  if (!text) return 0;
  uint32_t length;
  std::memcpy(&length, reinterpret_cast<const unsigned char*>(text) - sizeof(uint32_t), sizeof length);
  return length;
}

void qn_value_clear(qn_value* value) {
  if (!value) return;
  // Kinds with the by-reference bit match no case, so the storage they point to stays untouched.
  // The reset at the end makes a second clear do nothing.
  switch (value->kind) {
    case QN_KIND_TEXT: qn_text_free(value->u.text); break;
    case QN_KIND_OBJECT:
      if (value->u.object) value->u.object->vtbl->release(qn::binary::AsUnknown(value->u.object));
      break;
    case QN_KIND_UNKNOWN:
      if (value->u.unknown) value->u.unknown->vtbl->release(value->u.unknown);
      break;
    default: break;
  }
  *value = qn_value{};
}

void qn_exception_clear(qn_exception* e) {
  if (!e) return;
  qn_text_free(e->source);
  qn_text_free(e->description);
  qn_text_free(e->help_file);
  *e = qn_exception{};
}

}  // extern "C"
