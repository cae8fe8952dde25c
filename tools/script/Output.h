// The runner's output: one line per thing that happened, fields separated by
// a tab. Inside a field a tab, a line feed, a carriage return and a backslash
// are written \t \n \r \\ , so every line reads back into its fields.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qn::script {

std::string EscapeField(std::string_view field);
// A number as the shortest text that reads back to it (as a float when it
// is exactly one, since window positions are single precision).
std::string NumberText(double value);

class Output {
 public:
  explicit Output(std::ostream& out) : out_(out) {}
  void Line(std::initializer_list<std::string_view> fields) { Line(std::vector<std::string_view>(fields)); }
  void Line(const std::vector<std::string_view>& fields);
  void Line(const std::vector<std::string>& fields);

 private:
  std::ostream& out_;
};

}  // namespace qn::script
