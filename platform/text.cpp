#include "platform/text.h"

#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace qn::text {

namespace {

// Applies map to every code point; invalid bytes are copied through.
template <class Map>
std::string MapCodePoints(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t length = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      out.append(s.substr(start, i - start));
      continue;
    }
    UChar32 mapped = map(c);
    char buffer[U8_MAX_LENGTH];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), n, U8_MAX_LENGTH, mapped, error);
    if (error) {
      out.append(s.substr(start, i - start));
    } else {
      out.append(buffer, static_cast<size_t>(n));
    }
  }
  return out;
}

// ASCII text (keys, names, most messages) is mapped in one pass; the first
// byte past ASCII sends the whole text through ICU.
template <class AsciiMap, class Map>
std::string MapText(std::string_view s, AsciiMap ascii, Map map) {
  std::string out(s.size(), '\0');
  // Through plain pointers: a key is mapped for every item added, and the
  // string's checked element access costs more than the mapping.
  const char* in = s.data();
  char* to = out.data();
  for (size_t i = 0, n = s.size(); i < n; ++i) {
    const char c = in[i];
    if (static_cast<unsigned char>(c) >= 0x80) return MapCodePoints(s, map);
    to[i] = ascii(c);
  }
  return out;
}

// Function objects rather than functions, so that MapText inlines them.
constexpr auto AsciiLower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
constexpr auto AsciiUpper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };

}  // namespace

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

std::string FoldCase(std::string_view s) {
  std::string out;
  FoldCaseInto(s, out);
  return out;
}

void FoldCaseInto(std::string_view s, std::string& out) {
  // ASCII eight bytes at a time: a byte from 'A' to 'Z' gets the bit 0x20.
  out.assign(s.data(), s.size());
  char* p = out.data();
  size_t n = out.size();
  constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (w & kHigh) break;
    const uint64_t upper = (w + (0x80 - 'A') * kOnes) & ~(w + (0x7F - 'Z') * kOnes) & kHigh;
    w |= upper >> 2;
    std::memcpy(p, &w, 8);
  }
  for (; n; ++p, --n) {
    if (static_cast<unsigned char>(*p) >= 0x80) break;
    *p = AsciiLower(*p);
  }
  if (n) out = MapText(s, AsciiLower, [](UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); });
}

std::string ToUpper(std::string_view s) {
  return MapText(s, AsciiUpper, [](UChar32 c) { return u_toupper(c); });
}

std::string ToLower(std::string_view s) {
  return MapText(s, AsciiLower, [](UChar32 c) { return u_tolower(c); });
}

std::string_view Trim(std::string_view s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && s[begin] == ' ') ++begin;
  while (end > begin && s[end - 1] == ' ') --end;
  return s.substr(begin, end - begin);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
  }
  return FoldCase(a) == FoldCase(b);
}

}  // namespace qn::text
