#include "tools/script/Output.h"

#include <charconv>
#include <cmath>

namespace qn::script {

std::string EscapeField(std::string_view field) {
  std::string s;
  s.reserve(field.size());
  for (char c : field) {
    switch (c) {
      case '\t':
        s += "\\t";
        break;
      case '\n':
        s += "\\n";
        break;
      case '\r':
        s += "\\r";
        break;
      case '\\':
        s += "\\\\";
        break;
      default:
        s += c;
    }
  }
  return s;
}

std::string NumberText(double value) {
  if (value == 0) return "0";  // no "-0"
  char buf[64];
  // The window keeps positions in single precision: such a value is written
  // as the shortest text of that float (3166.6665, not 3166.66650390625).
  float single = static_cast<float>(value);
  auto [end, ec] = static_cast<double>(single) == value ? std::to_chars(buf, buf + sizeof buf, single)
                                                        : std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

void Output::Line(const std::vector<std::string_view>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += '\t';
    line += EscapeField(fields[i]);
  }
  line += '\n';
  // Each line is flushed: a scenario that crashes the window still shows how far it got.
  out_ << line << std::flush;
}

void Output::Line(const std::vector<std::string>& fields) {
  Line(std::vector<std::string_view>(fields.begin(), fields.end()));
}

}  // namespace qn::script
