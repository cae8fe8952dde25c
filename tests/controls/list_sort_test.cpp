// The list's stable sort as a pure function, against std::stable_sort of
// the keys folded for case.
#include "platform/controls/ListSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/text.h"

namespace qn::controls {
namespace {

// Checks StableSorter by working out each answer a second, plainer way and comparing row numbers.
// Expected folds and joins the two parts of a key, then lets the standard library order the
// indices. Random, Numbered and Sorted build the larger key sets, and the table test runs them all
// through one sorter, in both directions and with keys whole and split. The last test writes its
// orders out by hand.
std::vector<uint32_t> Expected(const std::vector<SortText>& keys, bool descending) {
  std::vector<std::string> folded;
  for (const SortText& k : keys) folded.push_back(text::FoldCase(k.first) + text::FoldCase(k.second));
  std::vector<uint32_t> order(keys.size());
  // Starting from 0, 1, 2 and so on makes the input order the one that ties fall back to.
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    // Descending swaps the operands instead of reversing the result, so equal keys keep their
    // input order both ways: four times "same" gives 0 1 2 3 in either direction.
    return descending ? folded[b] < folded[a] : folded[a] < folded[b];
  });
  return order;
}

std::vector<std::string> Random(size_t n, std::string_view prefix, std::string_view alphabet,
                                size_t max_length, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) {
    std::string s(prefix);
    // Lengths run from 0 to max_length inclusive, so an empty prefix can yield empty keys. With
    // "xyzXYZ" and length 2 there are at most 1 + 6 + 36 = 43 different keys, and 13 once folded,
    // so 20000 rows are nearly all ties.
    const size_t length = rng() % (max_length + 1);
    // Picks single bytes, not characters, so an alphabet beyond ASCII also produces torn UTF-8
    // sequences.
    for (size_t j = 0; j < length; ++j) s += alphabet[rng() % alphabet.size()];
    out.push_back(s);
  }
  return out;
}

// "drawing-NNNNNN" in shuffled order: only 4 bits a digit differ.
std::vector<std::string> Numbered(size_t n, unsigned seed) {
  std::vector<std::string> out;
  // Numbers repeat after 5000: of 8000 rows, 0 and 5000 are both "Drawing-100000", and 3000 names
  // occur twice.
  for (size_t i = 0; i < n; ++i) out.push_back("Drawing-" + std::to_string(100000 + i % 5000));
  std::shuffle(out.begin(), out.end(), std::mt19937(seed));
  return out;
}

std::vector<std::string> Sorted(std::vector<std::string> keys) {
  // Orders by raw bytes, without folding. That equals the folded order only for keys of one case,
  // such as the lower-case ones passed in here.
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(StableSorter, AgreesWithStdStableSortOfTheFoldedKeys) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::vector<std::string> keys;
  } cases[] = {
      {"none", {}},
      {"one", {"a"}},
      {"all equal", {"same", "same", "same", "same"}},
      {"equal but for case", {"Same", "sAME", "same", "SAME", "Samf", "samE"}},
      {"letters against the bytes between the cases", {"a", "Z", "[", "_", "`", "z", "{", "A", "@"}},
      {"empty keys among others", {"", "b", "", "a", ""}},
      {"prefixes of each other", {"ab", "a", "ab\0"s, "abc", "A", "aB"}},
      {"equal for 8 bytes past the prefix",
       {"drawing-12345678z", "Drawing-12345678a", "drawing-12345678", "drawing-12345678A"}},
      {"bytes above ASCII: folded, then unsigned",
       {"\xC3\xA9", "z", "\xC3\x89", "\x01", "\x7F", "e\xCC\x81", "\xE2\x84\xAA", "k", "K", "\xC3\x9F", "ss"}},
      {"embedded zero bytes", {"a\0b"s, "a\0a"s, "a"s, "A\0"s}},
      {"long shared prefix", Random(500, "BDrawing-0000000000-", "aBb", 3, 1)},
      {"few distinct keys, many rows", Random(20000, "", "xyzXYZ", 2, 2)},
      {"many distinct keys", Random(20000, "", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 12, 3)},
      {"some keys beyond ASCII", Random(3000, "", std::string("aA\xC3\xA9\xC3\x89z", 6), 8, 4)},
      {"numbered names, some twice", Numbered(8000, 5)},
      {"in order already, with ties", Sorted(Random(3000, "b", "ab", 4, 6))},
      {"in order but for the last", [] {
         auto keys = Sorted(Random(3000, "", "abcdef", 6, 7));
         // Must travel from the last place to near the front, behind only empty keys and any
         // earlier "a".
         keys.push_back("a");
         return keys;
       }()},
      {"in order but for equal heads", {"abcdefgh2", "abcdefgh1", "abcdefgi"}},
  };
  StableSorter sorter;  // one sorter throughout: its storage is reused
  for (const auto& c : cases) {
    for (bool descending : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (descending ? ", descending" : ", ascending"));
      // Each key whole, and as its first byte and the rest (as the list
      // hands in a prefix and a text), read across the join; each text is
      // folded on its own.
      std::vector<SortText> whole, split;
      // k has to be a reference: the parts are views into c.keys, and a copy would be gone before
      // the sort.
      for (const std::string& k : c.keys) {
        whole.push_back({k, {}});
        const std::string_view v = k;
        // The min guards the empty key, where substr(1) would throw. "ab" becomes "a" and "b"; ""
        // becomes two empty parts.
        split.push_back({v.substr(0, std::min<size_t>(1, v.size())), v.substr(std::min<size_t>(1, v.size()))});
      }
      EXPECT_EQ(sorter.Sort(whole, descending), Expected(whole, descending));
      // Expected is worked out anew from the split parts, since a cut through a two-byte character
      // such as \xC3\xA9 folds each half alone and may give another order than the whole key.
      EXPECT_EQ(sorter.Sort(split, descending), Expected(split, descending));
    }
  }
}

// Keys that differ only far past their heads, in case only or not.
TEST(StableSorter, LongKeysCompareFarPastTheirHeads) {
  // b and c share 1048576 bytes and differ only in the last one. The keys below view these
  // strings, which must outlive both sorts.
  const std::string a(1 << 20, 'x'), b = a + "A", c = a + "b";
  const std::vector<SortText> keys = {{"B", c}, {"B", b}, {"A", a}};
  StableSorter sorter;
  // Row 2 leads by its prefix "A"; rows 1 and 0 tie through "B" and every x until "A" against "b"
  // decides.
  EXPECT_EQ(sorter.Sort(keys, false), (std::vector<uint32_t>{2, 1, 0}));
  // No two keys are equal, so descending is the exact reverse.
  EXPECT_EQ(sorter.Sort(keys, true), (std::vector<uint32_t>{0, 1, 2}));
}

}  // namespace
}  // namespace qn::controls
