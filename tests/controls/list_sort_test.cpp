// The list's stable sort as a pure function, against std::stable_sort.
#include "platform/controls/ListSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace qn::controls {
namespace {

// Checks that StableSorter returns the same row order as std::stable_sort, ascending and
// descending. Expected builds the reference permutation, while Random, Numbered and Sorted
// generate key sets too large to write out. The test runs every case through one sorter, first
// with the keys as separate views, then with the same keys packed into one buffer. The results are
// row indices, so a swap of two equal keys shows up as a failure.
std::vector<uint32_t> Expected(const std::vector<std::string_view>& keys, bool descending) {
  std::vector<uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    // Descending swaps the operands instead of reversing the result, so equal keys keep their
    // ascending row order both ways: keys b, a, b give 1 0 2 ascending and 0 2 1 descending.
    return descending ? keys[b] < keys[a] : keys[a] < keys[b];
  });
  return order;
}

std::vector<std::string> Random(size_t n, std::string_view prefix, std::string_view alphabet,
                                size_t max_length, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) {
    std::string s(prefix);
    // The length runs from 0 to max_length inclusive, so some keys are the bare prefix. With "xyz"
    // and at most 2 letters, only 1 + 3 + 9 = 13 distinct keys exist.
    const size_t length = rng() % (max_length + 1);
    for (size_t j = 0; j < length; ++j) s += alphabet[rng() % alphabet.size()];
    out.push_back(s);
  }
  return out;
}

// "bdrawing-NNNNNN" in shuffled order: only 4 bits a digit differ.
std::vector<std::string> Numbered(size_t n, unsigned seed) {
  std::vector<std::string> out;
  // The modulo makes duplicates once n passes 5000: with 8000 rows, 100000 to 102999 occur twice.
  // Starting at 100000 keeps every number six digits long.
  for (size_t i = 0; i < n; ++i) out.push_back("bdrawing-" + std::to_string(100000 + i % 5000));
  std::shuffle(out.begin(), out.end(), std::mt19937(seed));
  return out;
}

std::vector<std::string> Sorted(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(StableSorter, AgreesWithStdStableSort) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::vector<std::string> keys;
  } cases[] = {
      {"none", {}},
      {"one", {"a"}},
      {"all equal", {"same", "same", "same", "same"}},
      {"empty keys among others", {"", "b", "", "a", ""}},
      {"prefixes of each other", {"ab", "a", "ab\0"s, "abc", "a", "ab"}},
      {"equal for 8 bytes past the prefix",
       {"drawing-12345678z", "drawing-12345678a", "drawing-12345678", "drawing-12345678a"}},
      {"bytes above ASCII sort after it, unsigned", {"\xC3\xA9", "z", "\xFF", "\x01", "\x7F"}},
      {"embedded zero bytes", {"a\0b"s, "a\0a"s, "a"s, "a\0"s}},
      {"long shared prefix", Random(500, "BDrawing-0000000000-", "ab", 3, 1)},
      {"few distinct keys, many rows", Random(20000, "", "xyz", 2, 2)},
      {"many distinct keys", Random(20000, "", "abcdefghijklmnopqrstuvwxyz0123456789", 12, 3)},
      {"binary", Random(3000, "", std::string("\0\x01\x80\xFF", 4), 10, 4)},
      {"numbered names, some twice", Numbered(8000, 5)},
      {"in order already, with ties", Sorted(Random(3000, "b", "ab", 4, 6))},
      {"in order but for the last", [] {
         auto keys = Sorted(Random(3000, "", "abcdef", 6, 7));
         keys.push_back("a");
         return keys;
       }()},
      {"in order but for equal heads", {"abcdefgh2", "abcdefgh1", "abcdefgi"}},
  };
  StableSorter sorter;  // one sorter throughout: its storage is reused
  for (const auto& c : cases) {
    std::vector<std::string_view> views(c.keys.begin(), c.keys.end());
    for (bool descending : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (descending ? ", descending" : ", ascending"));
      const std::vector<uint32_t> expected = Expected(views, descending);
      EXPECT_EQ(sorter.Sort(views, descending), expected);
      // The same keys one after the other in one buffer.
      std::string joined;
      std::vector<size_t> ends;
      // Each entry is the offset just past its key: "ab", "a", "" give 2, 3, 3, so an empty key
      // repeats the previous end.
      for (std::string_view k : views) ends.push_back((joined += k).size());
      // The pointer is taken only after the last append, since growing the string may move its
      // buffer.
      EXPECT_EQ(sorter.Sort(joined.data(), ends, descending), expected);
    }
  }
}

}  // namespace
}  // namespace qn::controls
