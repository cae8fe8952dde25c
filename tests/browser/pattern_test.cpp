#include "browser/NamePattern.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Error.h"

namespace qn {
namespace {

struct Case {
  const char* pattern;
  const char* name;
  bool matches;
};

void ExpectCases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(NamePattern::Compile(c.pattern).Matches(c.name), c.matches)
        << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
  }
}

TEST(NamePattern, FilterPatterns) {
  ExpectCases({
      // What the filter builds from typed text: a prefix test.
      {"PU*", "PUMP-01", true},
      {"PU*", "PUMP OVERVIEW", true},
      {"PU*", "PU", true},
      {"PU*", "MAIN PUMP", false},
      {"PU*", "P", false},
      {"*", "", true},
      {"*", "ANYTHING", true},
      {"*PUMP*", "MAIN PUMP", true},
      {"*PUMP*", "PUMPS", true},
      {"*PUMP*", "PUM", false},
      {"*PUMP*", "P U M P", false},
      {"P?D*", "PID", true},
      {"P?D*", "P1D-7", true},
      {"P?D*", "PD", false},
      {"P?D*", "PXXD", false},
      {"A#*", "A1 LAYOUT", true},
      {"A#*", "AB", false},
      {"A#*", "A", false},
  });
}

TEST(NamePattern, WholeNameMustMatchWholePattern) {
  ExpectCases({
      {"", "", true},
      {"", "A", false},
      {"ABC", "ABC", true},
      {"ABC", "ABCD", false},
      {"ABCD", "ABC", false},
      {"?", "", false},
      {"#", "0", true},
      {"#", "9", true},
      {"#", "A", false},
      {"##", "1", false},
      // Head and tail are anchored and may not share characters.
      {"AB*BC", "ABBC", true},
      {"AB*BC", "ABC", false},
      {"A*A", "A", false},
      {"A*A", "AA", true},
      {"*AB*AB*", "ABAB", true},
      {"*AB*AB*", "ABA", false},
      // Middle runs in order, each found again after a near miss.
      {"*A*B*C", "XAXBXC", true},
      {"*A*B*C", "CBA", false},
      {"*A*B*C", "AC", false},
      {"*AAB*", "AAAB", true},
      {"*A?C*", "ABABC", true},
      {"**A***", "XAX", true},
  });
}

TEST(NamePattern, Lists) {
  ExpectCases({
      {"[A-C]X", "AX", true},
      {"[A-C]X", "CX", true},
      {"[A-C]X", "DX", false},
      {"[A-C]X", "X", false},
      {"[!A-C]X", "DX", true},
      {"[!A-C]X", "BX", false},
      {"[!A-C]X", "X", false},
      {"[ABX-Z]", "Y", true},
      {"[ABX-Z]", "C", false},
      {"[A-A]", "A", true},
      // A "-" first, last or after a range is itself; so is "!" past the start.
      {"[-A]", "-", true},
      {"[A-]", "-", true},
      {"[!-]", "-", false},
      {"[!-]", "A", true},
      {"[A-C-E]", "-", true},
      {"[A-C-E]", "E", true},
      {"[A-C-E]", "D", false},
      {"[A!]", "!", true},
      // Inside a list the other special characters are plain.
      {"[*?#[]", "*", true},
      {"[*?#[]", "[", true},
      {"[*?#[]", "A", false},
      // A "]" outside a list is plain.
      {"A]", "A]", true},
      {"]*", "]X", true},
  });
}

TEST(NamePattern, ComparesCodePoints) {
  ExpectCases({
      {"É*", "ÉCOLE", true},
      {"É*", "E", false},
      {"?COLE", "ÉCOLE", true},
      {"*Ü", "MÜ", true},
      {"?", "€", true},
      {"??", "€", false},
      {"?", "😀", true},
      {"[À-Ý]", "É", true},
      {"[À-Ý]", "Þ", false},
      {"[!É]", "E", true},
      {"[!É]", "É", false},
      {"[Α-Ω]#", "Δ7", true},
      {"[A-Ω]", "É", true},
      {"#", "٣", false},  // only 0 to 9 count as digits
  });
}

TEST(NamePattern, StrayBytesAreCharactersOfTheirOwn) {
  ExpectCases({
      {"?", "\xFF", true},
      {"A?B", "A\x80" "B", true},
      {"*\xFF", "A\xFF", true},
      {"[!A]", "\xFF", true},
      {"??", "\xE2\x82", true},  // truncated sequence: two stray bytes
      {"?", "\xE2\x82", false},
      {"??", "\xC0\x80", true},  // overlong
      {"???", "\xED\xA0\x80", true},  // surrogate
      {"?X", "\xF4\x90\x80\x80X", false},  // beyond U+10FFFF
      // A stray byte is neither the character of the same number nor part of
      // a sequence that happens to start with it.
      {"\xC9", "É", false},
      {"\xC3*", "\xC3\x89", false},
      {"\xC3*", "\xC3Z", true},
  });
}

TEST(NamePattern, UnreadablePatternsThrow) {
  for (const char* pattern : {"[A*", "[", "[!", "A[B-", "[Z-A]", "[]", "[!]", "[]A]", "[É-A]"}) {
    try {
      NamePattern::Compile(pattern);
      ADD_FAILURE() << "no error for \"" << pattern << "\"";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 93) << pattern;
      EXPECT_EQ(e.Description(), "Invalid pattern string") << pattern;
    }
  }
}

TEST(NamePattern, ManyStarsOnLongNamesFinish) {
  const std::string as(10000, 'A');
  EXPECT_FALSE(NamePattern::Compile("*A*A*A*A*A*A*B").Matches(as));
  EXPECT_FALSE(NamePattern::Compile("*A*A*A*A*A*A*B*").Matches(as));
  EXPECT_TRUE(NamePattern::Compile("*A*A*A*A*A*A*B").Matches(as + "B"));
  EXPECT_FALSE(NamePattern::Compile("*AAAAAAAAAB*").Matches(as));

  std::string es;
  for (int i = 0; i < 10000; ++i) es += "É";
  EXPECT_FALSE(NamePattern::Compile("*É*É*É*É*É*É*B").Matches(es));
  EXPECT_FALSE(NamePattern::Compile("*É*É*É*É*É*É*B*").Matches(es));
  EXPECT_TRUE(NamePattern::Compile("*É*É*É*É*É*É*B").Matches(es + "B"));
}

}  // namespace
}  // namespace qn
