// Text helpers over UTF-8 strings: case folding and upper-casing through ICU
// (one code point at a time, simple mappings), with an ASCII fast path.
// Bytes that are not valid UTF-8 are kept as they are.
#pragma once

#include <string>
#include <string_view>

namespace qn::text {

bool IsAscii(std::string_view s);
std::string FoldCase(std::string_view s);
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
// Removes leading and trailing blanks (spaces only, like the standard Trim).
std::string_view Trim(std::string_view s);
// Case-insensitive equality under simple case folding.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace qn::text
