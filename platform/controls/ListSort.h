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
//     bytes after the prefix every key shares differ (packed together, so
//     that names numbered in decimal take 4 bits a digit), then its
//     position, so that words compare as their keys' heads do and ties
//     fall to input order. A radix sort on the head bits alone orders the words without
//     reading a key, and only runs of equal heads compare the rest of
//     their keys.
// The sorter keeps its working storage, so a re-sort allocates nothing.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
  void Append(std::string_view a, std::string_view b) {
    const size_t start = size_;
    Reserve(a.size() + b.size());
    if (!FoldAscii(a) || !FoldAscii(b)) AppendBeyondAscii(start, a, b);
  }

 private:
  // The buffer always has this much to spare past the keys, so that a key
  // is written 8 bytes at a time.
  static constexpr size_t kSlack = 8;
  static constexpr uint64_t kOnes = 0x0101010101010101;
  // A-Z of 8 ASCII bytes get 0x20 added: a byte at or above 'A' carries
  // into its top bit once raised by 0x80 - 'A', one above 'Z' by
  // 0x80 - 'Z' - 1; no byte carries into the next one.
  static uint64_t Lower8(uint64_t x) {
    const uint64_t upper =
        ((x + (0x80 - 'A') * kOnes) ^ (x + (0x80 - 'Z' - 1) * kOnes)) & (0x80 * kOnes);
    return x | (upper >> 2);
  }
  // False, with the text partly written, when text has a byte above ASCII.
  bool FoldAscii(std::string_view text) {
    static_assert(std::endian::native == std::endian::little, "bytes are put together little-endian");
    const char* in = text.data();
    size_t n = text.size();
    char* out = data_.get() + size_;
    uint64_t high = 0;
    for (; n >= 8; n -= 8, in += 8, out += 8) {
      uint64_t x;
      std::memcpy(&x, in, 8);
      high |= x;
      x = Lower8(x & (0x7F * kOnes));
      std::memcpy(out, &x, 8);
    }
    if (n > 0) {
      // The last 1 to 7 bytes, gathered in pieces of 4, 2 and 1 without a
      // call to the library.
      uint64_t x = 0;
      size_t at = 0;
      if (n & 4) {
        uint32_t v;
        std::memcpy(&v, in, 4);
        x = v;
        at = 4;
      }
      if (n & 2) {
        uint16_t v;
        std::memcpy(&v, in + at, 2);
        x |= uint64_t{v} << (8 * at);
        at += 2;
      }
      if (n & 1) x |= uint64_t{static_cast<unsigned char>(in[at])} << (8 * at);
      high |= x;
      x = Lower8(x & (0x7F * kOnes));
      std::memcpy(out, &x, 8);  // into the slack; only n bytes count
    }
    if (high & (0x80 * kOnes)) return false;
    size_ += text.size();
    return true;
  }
  // The join of a and b through ICU, written from start.
  void AppendBeyondAscii(size_t start, std::string_view a, std::string_view b);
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
  // The same for keys one after the other in joined, key i ending at
  // ends[i] (and beginning where key i - 1 ends, the first at 0).
  const std::vector<uint32_t>& Sort(const char* joined, std::span<const size_t> ends,
                                    bool descending);
  // Gives the working storage back.
  void Release();

 private:
  template <class Keys>
  const std::vector<uint32_t>& SortKeys(size_t n, const Keys& key, bool descending);
  std::vector<uint64_t> words_, scratch_;
  std::vector<uint32_t> order_;
};

}  // namespace qn::controls
