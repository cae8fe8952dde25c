// The value the component's calls and events carry: empty, null, a Boolean,
// a 32-bit integer, a double, a text (UTF-8) or an object reference (which
// may be "nothing"), an XML document among them. Copying a Variant shares
// the object it holds. The conversions follow the standard rules:
//   ToText     empty -> "", Boolean -> "True"/"False", numbers in their
//              shortest form (up to 15 significant digits), null -> error 94,
//              object -> error 13.
//   ToInteger  round half to even; out of 32-bit range -> error 6 (overflow);
//              text must read as a number (blanks around allowed) -> else 13.
//   ToDouble   as ToInteger without the rounding.
//   ToBoolean  numbers: zero is false; text: "True"/"False" in any case or a
//              number; empty -> false; null -> 94; anything else -> 13.
// A failed conversion throws qn::Error with that number.
//
// The API's types are declared in namespace qn::api and named in namespace
// qn (qn::Variant, qn::QNDocManager, ...): write them so.
#pragma once

#include <docmanager/Export.h>
#include <docmanager/Object.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace qn::api {

class XmlDocument;
namespace detail {
struct Access;
}

class QN_API Variant {
 public:
  enum class Type { Empty, Null, Boolean, Integer, Double, Text, Object };

  Variant();
  Variant(bool b);
  Variant(int32_t i);
  Variant(double d);
  Variant(std::string s);
  Variant(std::string_view s);
  Variant(const char* s);
  Variant(ObjectPtr o);
  template <class T>
    requires std::is_base_of_v<qn::Object, T>
  Variant(std::shared_ptr<T> o) : Variant(ObjectPtr(std::move(o))) {}
  // Holds the document itself (not a copy); a null document gives Nothing.
  Variant(const XmlDocument& document);

  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  static Variant Null();
  // An object Variant that holds no object ("Nothing").
  static Variant Nothing();

  Type GetType() const;
  bool IsEmpty() const;
  bool IsNull() const;
  bool IsText() const;
  bool IsObject() const;
  bool IsNumber() const;
  // An object Variant holding no object.
  bool IsNothing() const;
  // Holds an XML document.
  bool IsXml() const;

  std::string ToText() const;
  int32_t ToInteger() const;
  double ToDouble() const;
  bool ToBoolean() const;

  // The held object; error 13 when the Variant does not hold an object.
  ObjectPtr AsObject() const;
  // The held object as T, or nullptr when it holds no T.
  template <class T>
  std::shared_ptr<T> ObjectAs() const {
    return IsObject() ? std::dynamic_pointer_cast<T>(AsObject()) : nullptr;
  }
  // The XML document held (the same document, not a copy); a null document
  // when it holds none.
  XmlDocument AsXml() const;

 private:
  friend struct detail::Access;
  struct Data;
  Data* d_;
};

}  // namespace qn::api

// The library's own sources name these types qn::api::; a host names them qn::.
#ifndef QN_DOCMANAGER_INTERNAL
namespace qn {
using api::Variant;
}
#endif
