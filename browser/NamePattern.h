// The name pattern of the search filter: compile once, match many names.
//
//   *        any run of characters, also none
//   ?        exactly one character
//   #        exactly one decimal digit, 0 to 9
//   [list]   one character in the list
//   [!list]  one character not in the list
//   other    that character itself
//
// A list holds single characters and ascending ranges first-last (A-Z, and
// A-A is allowed). Inside a list *, ?, # and [ are plain characters. The whole
// name must match the whole pattern.
//
// Corner forms, as decided here:
//   - "[" without a closing "]" is unreadable.
//   - A descending range such as [Z-A] is unreadable.
//   - An empty list, "[]" or "[!]", is unreadable: the first "]" always closes
//     the list, so "[]A]" is unreadable too rather than a list holding "]".
//   - A "]" outside a list is a plain character.
//   - A "-" first or last in a list is a plain character ([-A], [A-], [!-]);
//     so is a "-" right after a range ([A-C-E] holds A to C, "-" and E).
//   - "!" is a negation only right after "["; elsewhere it is plain ([A!]).
// Compile throws qn::Error(93, "Invalid pattern string") for an unreadable
// pattern.
//
// Both sides are expected in upper case already; characters are compared by
// code point, without any case or normalisation rules. Text is decoded as
// UTF-8; a byte that does not start a well-formed sequence (stray continuation
// byte, truncated or overlong sequence, surrogate, beyond U+10FFFF) counts as
// one character of its own, distinct from every real character, and equal only
// to the same byte. So any byte string is a valid name and a valid pattern
// text.
//
// Cost: Matches runs in O(name x pattern) at worst, needs no recursion and
// allocates nothing. A pattern of plain characters ending in "*" is a byte
// prefix test; an ASCII name is matched without decoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

class NamePattern {
 public:
  // The empty pattern: matches the empty name only.
  NamePattern() = default;

  // Throws qn::Error 93 when the pattern cannot be read.
  static NamePattern Compile(std::string_view upper_pattern);

  bool Matches(std::string_view upper_name) const;

 private:
  enum class Kind : uint8_t { kLiteral, kAny, kDigit, kInList, kNotInList };

  struct Token {
    Kind kind;
    char32_t value;  // the code point of a literal, the list's index for a list
  };

  // One list: a bitmap for ASCII and the ranges above it.
  struct List {
    uint64_t ascii[2] = {0, 0};
    std::vector<std::pair<char32_t, char32_t>> wide;
    void Add(char32_t first, char32_t last);
    bool Contains(char32_t c) const;
  };

  // A run of star-free tokens, [begin, end) in tokens_.
  struct Segment {
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t size() const { return end - begin; }
  };

  bool TokenMatches(const Token& token, char32_t c) const;
  template <class Text>
  bool MatchText(const Text& text) const;
  template <class Text>
  bool MatchSegmentAt(const Text& text, const Segment& segment, size_t& pos, size_t limit) const;

  std::vector<Token> tokens_;
  std::vector<List> lists_;
  // Without a star: one segment that must cover the whole name. With stars:
  // head, the middle runs between stars (empty ones dropped), and tail.
  std::vector<Segment> segments_{Segment{}};
  bool has_star_ = false;
  // Plain characters and one trailing star: Matches is a byte prefix test.
  bool prefix_only_ = false;
  std::string prefix_;
};

}  // namespace qn
