/*
 * Compares GUIDs and converts them to and from braced hexadecimal text; what GuidText writes,
 * ParseGuid reads back to an equal value.
 */
#include <cstdio>
#include <cstring>

#include "platform/dispatch/Binary.h"

namespace qn::binary {

// ---- GUIDs

bool SameGuid(const qn_guid& a, const qn_guid& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

std::string GuidText(const qn_guid& g) {
  // The text is 38 characters (32 digits, 4 dashes, 2 braces), so its terminator is the 39th of
  // the 40 bytes.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2],
                g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buffer;
}

bool ParseGuid(std::string_view text, qn_guid& out) {
  // {8-4-4-4-12}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  uint8_t bytes[16];
  size_t n = 0;
  for (size_t i = 1; i < 37;) {
    // Every group has an even number of digits, so a pair read at i and i + 1 never straddles a
    // dash; the last pair sits at 35 and 36.
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = hex(text[i]), lo = hex(text[i + 1]);
    if (hi < 0 || lo < 0 || n >= 16) return false;
    bytes[n++] = static_cast<uint8_t>(hi * 16 + lo);
    i += 2;
  }
  if (n != 16) return false;
  // Shifts make the result independent of the machine's byte order: 01020304 gives 0x01020304. A
  // refused text returns before this, leaving out untouched.
  out.data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  out.data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  out.data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(out.data4, bytes + 8, 8);
  return true;
}

}  // namespace qn::binary
