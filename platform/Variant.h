// The tagged value of the component's boundary, inside the library (a
// host's is <docmanager/Variant.h>, over this one). Objects derive from
// qn::Object (<docmanager/Object.h>).
//
// A Variant is empty, null, a Boolean, a 32-bit integer, a double, a text
// (UTF-8) or an object reference (which may be "nothing"). Objects are
// reference counted through std::shared_ptr<Object>; copying a Variant shares
// the object. The conversions follow the standard rules:
//   ToText     empty -> "", Boolean -> "True"/"False", numbers in their
//              shortest form (up to 15 significant digits), null -> error 94,
//              object -> error 13.
//   ToInteger  round half to even; out of 32-bit range -> error 6 (overflow);
//              text must read as a number (blanks around allowed) -> else 13.
//   ToDouble   as ToInteger without the rounding.
//   ToBoolean  numbers: zero is false; text: "True"/"False" in any case or a
//              number; empty -> false; null -> 94; anything else -> 13.
#pragma once

#include <docmanager/Object.h>

#include "platform/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace qn {

class QN_API Variant {
 public:
  enum class Type { Empty, Null, Boolean, Integer, Double, Text, Object };

  Variant() = default;
  Variant(bool b) : value_(b) {}
  Variant(int32_t i) : value_(i) {}
  Variant(double d) : value_(d) {}
  Variant(std::string s) : value_(std::move(s)) {}
  Variant(std::string_view s) : value_(std::string(s)) {}
  Variant(const char* s) : value_(std::string(s)) {}
  Variant(ObjectPtr o) : value_(std::move(o)) {}
  template <class T>
    requires std::is_base_of_v<Object, T>
  Variant(std::shared_ptr<T> o) : value_(ObjectPtr(std::move(o))) {}

  static Variant Null() {
    Variant v;
    v.value_ = NullTag{};
    return v;
  }
  // An object Variant that holds no object ("Nothing").
  static Variant Nothing() { return Variant(ObjectPtr{}); }

  Type GetType() const { return static_cast<Type>(value_.index()); }
  bool IsEmpty() const { return GetType() == Type::Empty; }
  bool IsNull() const { return GetType() == Type::Null; }
  bool IsText() const { return GetType() == Type::Text; }
  bool IsObject() const { return GetType() == Type::Object; }
  bool IsNumber() const { return GetType() == Type::Integer || GetType() == Type::Double; }
  // An object Variant holding no object.
  bool IsNothing() const { return IsObject() && !std::get<ObjectPtr>(value_); }

  std::string ToText() const;
  // The held text itself, or nullptr when the Variant holds no text.
  const std::string* TextIf() const { return std::get_if<std::string>(&value_); }
  int32_t ToInteger() const;
  double ToDouble() const;
  bool ToBoolean() const;

  // The held object; error 13 when the Variant does not hold an object.
  const ObjectPtr& AsObject() const;
  // The held object as T, or nullptr when it holds no T.
  template <class T>
  std::shared_ptr<T> ObjectAs() const {
    if (!IsObject()) return nullptr;
    return std::dynamic_pointer_cast<T>(std::get<ObjectPtr>(value_));
  }

 private:
  struct NullTag {};
  std::variant<std::monostate, NullTag, bool, int32_t, double, std::string, ObjectPtr> value_;
};

// Standard conversions on plain text, shared with Variant.
namespace convert {
// Reads a decimal number with optional sign, fraction and exponent, with
// blanks around it; false when the text is not such a number.
QN_API bool ParseNumber(std::string_view text, double& out);
QN_API std::string DoubleToText(double d);
QN_API int32_t RoundToInt32(double d);  // round half to even, error 6 out of range
}  // namespace convert

}  // namespace qn
