// Text helpers over UTF-8 strings: case folding and upper-casing through ICU
// (one code point at a time, simple mappings), with an ASCII fast path.
// Bytes that are not valid UTF-8 are kept as they are.
#pragma once

#include "platform/Export.h"

#include <string>
#include <string_view>

namespace qn::text {

QN_API bool IsAscii(std::string_view s);
QN_API std::string FoldCase(std::string_view s);
// FoldCase into out, reusing its room (s must not be a view of out).
QN_API void FoldCaseInto(std::string_view s, std::string& out);
QN_API std::string ToUpper(std::string_view s);
QN_API std::string ToLower(std::string_view s);
// Removes leading and trailing blanks (spaces only, like the standard Trim).
QN_API std::string_view Trim(std::string_view s);
// Case-insensitive equality under simple case folding.
QN_API bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace qn::text
