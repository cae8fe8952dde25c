// The list view's sort, as a pure function of the keys: no rows, no list.
//
// StableSorter::Sort gives the order that sorts a sequence of keys: entry i
// of the answer is the position (in the input) of the i-th key in sorted
// order. Keys compare as bytes, unsigned (the list hands in keys already
// folded for case); descending turns the comparison round; keys that compare
// equal keep their input order either way. It gives exactly what
// std::stable_sort of the positions by that comparison gives, in about
// O(n) for keys that differ early:
//   - keys already in order (documents often arrive sorted) are found so in
//     one pass and not moved;
//   - otherwise each key becomes one 64-bit word: the bits in which the 8
//     bytes after the prefix every key shares differ, then its position, so
//     that words compare as their keys' heads do and ties fall to input
//     order. A radix sort on the head bits alone orders the words without
//     reading a key, and only runs of equal heads compare the rest of
//     their keys.
// The sorter keeps its working storage, so a re-sort allocates nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace qn::controls {

// Keys folded for case, one after the other in one buffer: ASCII letters
// through a table 8 bytes at a time, a key with any byte above ASCII
// through ICU's case folding.
class FoldedKeys {
 public:
  FoldedKeys() = default;
  explicit FoldedKeys(size_t expected_bytes) { Grow(expected_bytes + kSlack); }
  size_t Size() const { return size_; }
  const char* Data() const { return data_.get(); }
  // Appends the join of a and b, each folded.
  void Append(std::string_view a, std::string_view b);

 private:
  // The buffer always has this much to spare past the keys, so that a key
  // is written 8 bytes at a time.
  static constexpr size_t kSlack = 8;
  bool FoldAscii(std::string_view text);
  void Reserve(size_t more) {
    if (size_ + more + kSlack > capacity_) Grow(std::max(2 * capacity_, size_ + more + kSlack));
  }
  void Grow(size_t capacity);
  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

class StableSorter {
 public:
  // The answer stays valid until the next Sort.
  const std::vector<uint32_t>& Sort(std::span<const std::string_view> keys, bool descending);
  // Gives the working storage back.
  void Release();

 private:
  std::vector<uint64_t> words_, scratch_;
  std::vector<uint32_t> order_;
};

}  // namespace qn::controls
