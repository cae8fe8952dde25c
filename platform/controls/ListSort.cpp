#include "platform/controls/ListSort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qn::controls {

namespace {

// The first 8 bytes of text as a big-endian integer, zero-padded: integers
// compare as the bytes do.
uint64_t Head(std::string_view text) {
  if (text.size() >= 8) {
    uint64_t h;
    std::memcpy(&h, text.data(), 8);
    if constexpr (std::endian::native == std::endian::little) h = __builtin_bswap64(h);
    return h;
  }
  uint64_t h = 0;
  for (size_t i = 0; i < 8; ++i)
    h = (h << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  return h;
}

// Sorts entries by head, keeping the order of equal heads; descending turns
// the order of heads round. Passes over a byte all heads share are skipped.
template <class Entry>
void RadixSortByHead(std::vector<Entry>& entries, std::vector<Entry>& scratch, bool descending) {
  const size_t n = entries.size();
  std::array<std::array<size_t, 256>, 8> counts{};
  for (const Entry& e : entries)
    for (size_t b = 0; b < 8; ++b) ++counts[b][(e.head >> (8 * b)) & 0xFF];
  scratch.resize(n);
  for (size_t b = 0; b < 8; ++b) {
    auto& count = counts[b];
    if (std::find(count.begin(), count.end(), n) != count.end()) continue;
    // Bucket starts; a descending sort fills the buckets from the top byte down.
    size_t start = 0;
    for (size_t i = 0; i < 256; ++i) {
      size_t& c = count[descending ? 255 - i : i];
      const size_t size = c;
      c = start;
      start += size;
    }
    for (const Entry& e : entries) scratch[count[(e.head >> (8 * b)) & 0xFF]++] = e;
    entries.swap(scratch);
  }
}

}  // namespace

const std::vector<uint32_t>& StableSorter::Sort(std::span<const std::string_view> keys,
                                                bool descending) {
  const size_t n = keys.size();
  // Keys of one column often share a long start ("BDrawing-"); past it, the
  // next 8 bytes as one integer decide nearly every comparison.
  size_t common = n ? keys[0].size() : 0;
  for (size_t i = 1; i < n && common > 0; ++i) {
    std::string_view a = keys[0].substr(0, common), b = keys[i];
    common = static_cast<size_t>(
        std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
  }
  entries_.resize(n);
  for (size_t i = 0; i < n; ++i) entries_[i] = {Head(keys[i].substr(common)), static_cast<uint32_t>(i)};
  // By the heads first, byte by byte from the last (a stable radix sort),
  // then by the rest of the keys within each run of equal heads.
  RadixSortByHead(entries_, scratch_, descending);
  auto tail = [&](uint32_t row) { return keys[row].substr(common); };
  for (size_t begin = 0, end; begin < n; begin = end) {
    end = begin + 1;
    // A head of its own settles its key's place: its key is not read at all.
    if (end == n || entries_[end].head != entries_[begin].head) continue;
    // A column of few distinct values (a status, a revision) makes long
    // runs of one key: the radix sort left such a run in input order
    // already, and telling it apart costs a pass, not a sort.
    const std::string_view first = tail(entries_[begin].row);
    bool all_equal = true;
    while (end < n && entries_[end].head == entries_[begin].head) {
      all_equal = all_equal && tail(entries_[end].row) == first;
      ++end;
    }
    if (end - begin < 2 || all_equal) continue;
    std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(begin),
              entries_.begin() + static_cast<std::ptrdiff_t>(end),
              [&](const Entry& a, const Entry& b) {
                if (int c = tail(a.row).compare(tail(b.row))) return descending ? c > 0 : c < 0;
                return a.row < b.row;
              });
  }
  order_.resize(n);
  for (size_t i = 0; i < n; ++i) order_[i] = entries_[i].row;
  return order_;
}

void StableSorter::Release() {
  entries_ = {};
  scratch_ = {};
  order_ = {};
}

}  // namespace qn::controls
