#include "browser/NamePattern.h"

#include <cstring>

#include "platform/Error.h"

namespace qn {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// A byte that does not start a well-formed sequence becomes U+DC80..U+DCFF.
// Real surrogates never decode, so these cannot collide with a character.
constexpr char32_t kStrayByteBase = 0xDC00;

bool IsStrayByte(char32_t c) { return c >= kStrayByteBase + 0x80 && c <= kStrayByteBase + 0xFF; }

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the character at pos and moves pos past it. Never reads past n.
char32_t DecodeAt(const unsigned char* s, size_t n, size_t& pos) {
  const unsigned char b = s[pos];
  if (b < 0x80) {
    ++pos;
    return b;
  }
  size_t length = 0;
  char32_t c = 0;
  // The second byte's range rules out overlong forms, surrogates and
  // anything beyond U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    c = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    c = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  }
  if (length == 0 || n - pos < length || s[pos + 1] < low || s[pos + 1] > high) {
    ++pos;
    return kStrayByteBase + b;
  }
  for (size_t k = 1; k < length; ++k) {
    if (!IsContinuation(s[pos + k])) {
      ++pos;
      return kStrayByteBase + b;
    }
    c = (c << 6) | (s[pos + k] & 0x3F);
  }
  pos += length;
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsAscii(std::string_view s) {
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    seen |= word;
  }
  for (; i < s.size(); ++i) seen |= static_cast<unsigned char>(s[i]);
  return (seen & 0x8080808080808080ull) == 0;
}

// The two views of a name the matcher walks: bytes as characters, or UTF-8.
// Positions are byte offsets and always fall on character boundaries.
struct AsciiText {
  const unsigned char* s;
  size_t n;
  char32_t Next(size_t& pos) const { return s[pos++]; }
  // Where the last `count` characters start, or kNone if there are fewer.
  size_t StartOfLast(size_t count) const { return count <= n ? n - count : kNone; }
};

struct Utf8Text {
  const unsigned char* s;
  size_t n;
  char32_t Next(size_t& pos) const { return DecodeAt(s, n, pos); }
  // A stray byte makes decoding backwards ambiguous, so count forwards.
  size_t StartOfLast(size_t count) const {
    size_t total = 0;
    for (size_t pos = 0; pos < n; ++total) DecodeAt(s, n, pos);
    if (count > total) return kNone;
    size_t pos = 0;
    for (size_t skip = total - count; skip > 0; --skip) DecodeAt(s, n, pos);
    return pos;
  }
};

[[noreturn]] void ThrowUnreadable() { throw Error(93, "Invalid pattern string"); }

}  // namespace

void NamePattern::List::Add(char32_t first, char32_t last) {
  for (char32_t c = first; c <= last && c < 128; ++c) ascii[c >> 6] |= uint64_t{1} << (c & 63);
  if (last >= 128) wide.emplace_back(first < 128 ? 128 : first, last);
}

bool NamePattern::List::Contains(char32_t c) const {
  if (c < 128) return (ascii[c >> 6] >> (c & 63)) & 1;
  for (const auto& [first, last] : wide) {
    if (c >= first && c <= last) return true;
  }
  return false;
}

NamePattern NamePattern::Compile(std::string_view upper_pattern) {
  std::vector<char32_t> cps;
  const auto* bytes = reinterpret_cast<const unsigned char*>(upper_pattern.data());
  for (size_t pos = 0; pos < upper_pattern.size();) cps.push_back(DecodeAt(bytes, upper_pattern.size(), pos));

  NamePattern p;
  p.segments_.clear();
  Segment current;
  const size_t n = cps.size();
  for (size_t i = 0; i < n;) {
    const char32_t c = cps[i++];
    switch (c) {
      case '*':
        p.has_star_ = true;
        current.end = static_cast<uint32_t>(p.tokens_.size());
        p.segments_.push_back(current);
        current.begin = current.end;
        break;
      case '?':
        p.tokens_.push_back({Kind::kAny, 0});
        break;
      case '#':
        p.tokens_.push_back({Kind::kDigit, 0});
        break;
      case '[': {
        Kind kind = Kind::kInList;
        if (i < n && cps[i] == '!') {
          kind = Kind::kNotInList;
          ++i;
        }
        List list;
        bool empty = true;
        for (;;) {
          if (i >= n) ThrowUnreadable();
          const char32_t first = cps[i];
          if (first == ']') {
            if (empty) ThrowUnreadable();
            ++i;
            break;
          }
          if (i + 2 < n && cps[i + 1] == '-' && cps[i + 2] != ']') {
            const char32_t last = cps[i + 2];
            if (last < first) ThrowUnreadable();
            list.Add(first, last);
            i += 3;
          } else {
            list.Add(first, first);
            ++i;
          }
          empty = false;
        }
        p.tokens_.push_back({kind, static_cast<char32_t>(p.lists_.size())});
        p.lists_.push_back(std::move(list));
        break;
      }
      default:
        p.tokens_.push_back({Kind::kLiteral, c});
        break;
    }
  }
  current.end = static_cast<uint32_t>(p.tokens_.size());
  p.segments_.push_back(current);

  if (p.has_star_) {
    // Runs of stars leave empty middle segments; they constrain nothing.
    std::vector<Segment> kept{p.segments_.front()};
    for (size_t k = 1; k + 1 < p.segments_.size(); ++k) {
      if (p.segments_[k].size() > 0) kept.push_back(p.segments_[k]);
    }
    kept.push_back(p.segments_.back());
    p.segments_ = std::move(kept);

    // Plain characters then a star. The byte test equals the character test
    // only while those characters are well formed UTF-8.
    const Segment& head = p.segments_.front();
    bool plain = p.segments_.size() == 2 && p.segments_.back().size() == 0;
    for (uint32_t k = head.begin; plain && k < head.end; ++k) {
      const Token& t = p.tokens_[k];
      plain = t.kind == Kind::kLiteral && !IsStrayByte(t.value);
    }
    if (plain) {
      p.prefix_only_ = true;
      for (uint32_t k = head.begin; k < head.end; ++k) AppendUtf8(p.prefix_, p.tokens_[k].value);
    }
  }
  return p;
}

bool NamePattern::TokenMatches(const Token& token, char32_t c) const {
  switch (token.kind) {
    case Kind::kLiteral:
      return c == token.value;
    case Kind::kAny:
      return true;
    case Kind::kDigit:
      return c >= '0' && c <= '9';
    case Kind::kInList:
      return lists_[token.value].Contains(c);
    case Kind::kNotInList:
      return !lists_[token.value].Contains(c);
  }
  return false;
}

// Matches the segment at pos without passing limit; on success pos is moved
// past it.
template <class Text>
bool NamePattern::MatchSegmentAt(const Text& text, const Segment& segment, size_t& pos,
                                 size_t limit) const {
  for (uint32_t k = segment.begin; k < segment.end; ++k) {
    if (pos >= limit) return false;
    if (!TokenMatches(tokens_[k], text.Next(pos))) return false;
  }
  return true;
}

// Every token takes exactly one character, so head and tail are anchored at
// the two ends, and each middle segment may take its leftmost place after the
// previous one: an earlier place never leaves less room for what follows.
// That needs no backtracking; each middle segment costs at most
// O(name x segment), so the whole is O(name x pattern).
template <class Text>
bool NamePattern::MatchText(const Text& text) const {
  const Segment& head = segments_.front();
  size_t pos = 0;
  if (!has_star_) return MatchSegmentAt(text, head, pos, text.n) && pos == text.n;

  const Segment& tail = segments_.back();
  const size_t tail_start = text.StartOfLast(tail.size());
  if (tail_start == kNone) return false;
  size_t tail_pos = tail_start;
  if (!MatchSegmentAt(text, tail, tail_pos, text.n)) return false;
  if (!MatchSegmentAt(text, head, pos, tail_start)) return false;

  for (size_t k = 1; k + 1 < segments_.size(); ++k) {
    // An ASCII byte is always a character of its own, in either view, so a
    // run that starts with one can skip ahead to its next occurrence.
    const Token& first = tokens_[segments_[k].begin];
    const bool seek = first.kind == Kind::kLiteral && first.value < 0x80;
    for (;;) {
      if (pos >= tail_start) return false;
      if (seek) {
        const void* hit = std::memchr(text.s + pos, static_cast<int>(first.value), tail_start - pos);
        if (hit == nullptr) return false;
        pos = static_cast<size_t>(static_cast<const unsigned char*>(hit) - text.s);
      }
      size_t end = pos;
      if (MatchSegmentAt(text, segments_[k], end, tail_start)) {
        pos = end;
        break;
      }
      text.Next(pos);
    }
  }
  return true;
}

bool NamePattern::Matches(std::string_view upper_name) const {
  if (prefix_only_) return upper_name.starts_with(prefix_);
  const auto* bytes = reinterpret_cast<const unsigned char*>(upper_name.data());
  if (IsAscii(upper_name)) return MatchText(AsciiText{bytes, upper_name.size()});
  return MatchText(Utf8Text{bytes, upper_name.size()});
}

}  // namespace qn
