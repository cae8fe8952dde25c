#include "platform/Variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/Error.h"
#include "platform/text.h"

namespace qn {

Object::~Object() = default;

namespace convert {

bool ParseNumber(std::string_view text, double& out) {
  // Leading and trailing blanks (spaces and tabs) are allowed around the number.
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  std::string_view body = text.substr(begin, end - begin);
  if (body.empty() || body.size() > 400) return false;
  // Only a plain decimal form: sign, digits, one point, exponent. strtod would
  // also take hexadecimal, "inf" and "nan", which are not numbers here.
  size_t i = 0;
  if (body[i] == '+' || body[i] == '-') ++i;
  size_t digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  if (i != body.size()) return false;
  // A plain integer of up to 15 digits is exact as a double; messages are
  // full of them, so they skip strtod (which gives the same value, -0 too).
  const size_t sign = (body[0] == '+' || body[0] == '-') ? 1 : 0;
  if (digits == body.size() - sign && digits <= 15) {
    uint64_t n = 0;
    for (size_t k = sign; k < body.size(); ++k) n = n * 10 + static_cast<uint64_t>(body[k] - '0');
    const double value = static_cast<double>(n);
    out = body[0] == '-' ? -value : value;
    return true;
  }
  char copy[402];
  std::memcpy(copy, body.data(), body.size());
  copy[body.size()] = '\0';
  char* stop = nullptr;
  double value = std::strtod(copy, &stop);
  if (!std::isfinite(value)) return false;
  out = value;
  return true;
}

std::string DoubleToText(double d) {
  if (d == 0) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15G", d);
  std::string s(buffer);
  // %G keeps a two-digit exponent with a sign ("1E+20", "1E-07"), like the
  // standard conversion; only the mantissa needs no further tidying.
  return s;
}

int32_t RoundToInt32(double d) {
  if (!std::isfinite(d)) throw errors::Overflow();
  double r = std::nearbyint(d);  // the default rounding mode rounds half to even
  if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      r > static_cast<double>(std::numeric_limits<int32_t>::max()))
    throw errors::Overflow();
  return static_cast<int32_t>(r);
}

}  // namespace convert

std::string Variant::ToText() const {
  switch (GetType()) {
    case Type::Empty: return {};
    case Type::Null: throw errors::InvalidUseOfNull();
    case Type::Boolean: return std::get<bool>(value_) ? "True" : "False";
    case Type::Integer: return std::to_string(std::get<int32_t>(value_));
    case Type::Double: return convert::DoubleToText(std::get<double>(value_));
    case Type::Text: return std::get<std::string>(value_);
    case Type::Object: break;
  }
  throw errors::TypeMismatch();
}

double Variant::ToDouble() const {
  switch (GetType()) {
    case Type::Empty: return 0;
    case Type::Null: throw errors::InvalidUseOfNull();
    case Type::Boolean: return std::get<bool>(value_) ? -1 : 0;
    case Type::Integer: return std::get<int32_t>(value_);
    case Type::Double: return std::get<double>(value_);
    case Type::Text: {
      double d = 0;
      if (convert::ParseNumber(std::get<std::string>(value_), d)) return d;
      break;
    }
    case Type::Object: break;
  }
  throw errors::TypeMismatch();
}

int32_t Variant::ToInteger() const {
  if (GetType() == Type::Integer) return std::get<int32_t>(value_);
  return convert::RoundToInt32(ToDouble());
}

bool Variant::ToBoolean() const {
  switch (GetType()) {
    case Type::Empty: return false;
    case Type::Null: throw errors::InvalidUseOfNull();
    case Type::Boolean: return std::get<bool>(value_);
    case Type::Integer: return std::get<int32_t>(value_) != 0;
    case Type::Double: return std::get<double>(value_) != 0;
    case Type::Text: {
      const std::string& s = std::get<std::string>(value_);
      std::string_view t = text::Trim(s);
      if (text::EqualsIgnoreCase(t, "true")) return true;
      if (text::EqualsIgnoreCase(t, "false")) return false;
      double d = 0;
      if (convert::ParseNumber(s, d)) return d != 0;
      break;
    }
    case Type::Object: break;
  }
  throw errors::TypeMismatch();
}

const ObjectPtr& Variant::AsObject() const {
  if (!IsObject()) throw errors::TypeMismatch();
  return std::get<ObjectPtr>(value_);
}

}  // namespace qn
