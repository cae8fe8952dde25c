// The list view's sort, as a pure function of the keys: no rows, no list.
//
// StableSorter::Sort gives the order that sorts a sequence of keys: entry i
// of the answer is the position (in the input) of the i-th key in sorted
// order. A key is the join of two texts (a prefix and a cell's text, say),
// compared without regard to case: ASCII letters compare as their lower
// case, and a key with any byte above ASCII compares as its ICU case
// folding; the folded keys then compare as bytes, unsigned. Only keys with
// a byte above ASCII are folded into storage of the sorter's own; every
// other key is read where it lies and lowered as it is read, so a long text
// is never copied. Descending turns the comparison round; keys that compare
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
// The sorter keeps its working storage, so a re-sort allocates little.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qn::controls {

// A key as its two texts, joined when compared.
struct SortText {
  std::string_view first, second;
};

class StableSorter {
 public:
  // The answer stays valid until the next Sort. The texts must stay while
  // it sorts, not after.
  const std::vector<uint32_t>& Sort(std::span<const SortText> keys, bool descending);
  // The same in steps: Begin(n), then Add(i, key i) once for every i, in
  // any order, then Finish. A caller that gathers the keys from scattered
  // memory adds each as it reads it, so that what the sort needs of a key
  // (its start, whether it is ASCII) is taken while that memory is at hand;
  // the sorter keeps them in the order they came, so the keys are written
  // in sequence whatever their positions.
  void Begin(size_t n);
  void Add(size_t i, SortText key);
  const std::vector<uint32_t>& Finish(bool descending);
  // Gives the working storage back.
  void Release();

  // A key as the sort reads it: the two texts, lowered as they are read
  // (lower), or its folding in the sorter's storage (one text, as is).
  struct Key {
    const char* first;
    const char* second;
    size_t first_size;
    size_t second_size;
    bool lower;
    size_t Size() const { return first_size + second_size; }
  };
  // The first bytes of each key as it compares, taken as it is added: the
  // heads are made from them without reading the key again.
  static constexpr size_t kStart = 24;
  struct Start {
    char bytes[kStart];
  };

 private:
  // The head at off of the key at input position i (HeadOf: of the key
  // added k-th).
  uint64_t HeadAt(uint32_t i, size_t off) const { return HeadOf(entry_[i], off); }
  uint64_t HeadOf(uint32_t k, size_t off) const;
  const Key& KeyAt(uint32_t i) const { return keys_[entry_[i]]; }
  // The first level: the keys in the order they came, sorted by their
  // heads at offset into order_ (input positions), each run of equal heads
  // then by SortRun.
  void SortAll(size_t offset, bool descending);
  // Sorts order[0, n) (keys in input order, equal before `offset`) by
  // their bytes from `offset` on: a radix sort of 8 bytes, then each run of
  // equal heads by the next 8, and so on.
  void SortRun(uint32_t* order, size_t n, size_t offset, bool descending, int depth);
  // Orders each run of order[0, n) whose words (sorted, the head above
  // row_bits) agree, by the rest of its keys.
  void SortRuns(uint32_t* order, size_t n, const std::vector<uint64_t>& words, unsigned row_bits,
                size_t offset, bool dropped, bool descending, int depth);
  // By the order keys came in: the key, its start, its input position;
  // and by input position, where its key came.
  std::vector<Key> keys_;
  std::vector<Start> starts_;
  std::vector<uint32_t> position_, entry_;
  size_t added_ = 0;
  bool came_in_order_ = true;  // every key came at its input position
  size_t common_ = 0;  // the bytes every key added so far shares with the first added
  size_t first_ = SIZE_MAX;  // the first added
  std::deque<std::string> folded_;  // the keys with a byte above ASCII
  std::vector<uint64_t> words_, scratch_;
  std::vector<uint32_t> order_;
};

}  // namespace qn::controls
