// The list view's sort, as a pure function of the keys: no rows, no list.
//
// StableSorter::Sort gives the order that sorts a sequence of keys: entry i
// of the answer is the position (in the input) of the i-th key in sorted
// order. Keys compare as bytes, unsigned (the list hands in keys already
// folded for case); descending turns the comparison round; keys that compare
// equal keep their input order either way. It gives exactly what
// std::stable_sort of the positions by that comparison gives, in about
// O(n) for keys that differ early: a stable radix sort on 8 bytes past the
// prefix every key shares, then a comparison sort within each run of equal
// bytes. The sorter keeps its working storage, so a re-sort allocates
// nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qn::controls {

class StableSorter {
 public:
  // The answer stays valid until the next Sort.
  const std::vector<uint32_t>& Sort(std::span<const std::string_view> keys, bool descending);
  // Gives the working storage back.
  void Release();

 private:
  struct Entry {
    uint64_t head;  // the 8 bytes of the key after the common prefix
    uint32_t row;   // position in the input: the tie-break that keeps it stable
  };
  std::vector<Entry> entries_, scratch_;
  std::vector<uint32_t> order_;
};

}  // namespace qn::controls
