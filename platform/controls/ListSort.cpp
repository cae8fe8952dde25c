#include "platform/controls/ListSort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <string>

#include "platform/text.h"

namespace qn::controls {

namespace {

// How many of the first `limit` bytes of a b starts with.
size_t CommonLength(const char* a, std::string_view b, size_t limit) {
  limit = std::min(limit, b.size());
  const char* p = b.data();
  size_t i = 0;
  for (; i + 8 <= limit; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, p + i, 8);
    if (x != y) {
      const uint64_t d = x ^ y;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(d) : std::countl_zero(d);
      return i + static_cast<size_t>(bit / 8);
    }
  }
  while (i < limit && a[i] == p[i]) ++i;
  return i;
}

// The first 8 bytes of text as a big-endian integer, zero-padded: integers
// compare as the bytes do.
uint64_t Head(const char* p, size_t n) {
  uint64_t h = 0;
  if (n >= 8) {
    std::memcpy(&h, p, 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(h) : h;
  }
  int shift = 56;  // where the next byte goes
  if (n & 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    h = uint64_t{v} << 32;
    p += 4;
    shift = 24;
  }
  if (n & 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap16(v);
    h |= uint64_t{v} << (shift - 8);
    p += 2;
    shift -= 16;
  }
  if (n & 1) h |= uint64_t{static_cast<unsigned char>(*p)} << shift;
  return h;
}

// Sorts words by their bits [shift, shift + width), keeping the order of
// words equal there (a radix sort from the lowest digit up, of at most 11
// bits a digit). A digit every word shares costs no pass.
void RadixSortBits(std::vector<uint64_t>& words, std::vector<uint64_t>& scratch, unsigned shift,
                   unsigned width) {
  const size_t n = words.size();
  const unsigned passes = (width + 10) / 11;
  const unsigned digit = (width + passes - 1) / passes;
  const size_t buckets = size_t{1} << digit;
  const uint64_t mask = buckets - 1;
  std::vector<uint32_t> counts(passes * buckets);
  for (const uint64_t w : words)
    for (unsigned p = 0; p < passes; ++p) ++counts[p * buckets + ((w >> (shift + p * digit)) & mask)];
  scratch.resize(n);
  for (unsigned p = 0; p < passes; ++p) {
    uint32_t* count = counts.data() + p * buckets;
    if (std::find(count, count + buckets, static_cast<uint32_t>(n)) != count + buckets) continue;
    uint32_t start = 0;
    for (size_t b = 0; b < buckets; ++b) {
      const uint32_t size = count[b];
      count[b] = start;
      start += size;
    }
    const unsigned at = shift + p * digit;
    for (const uint64_t w : words) scratch[count[(w >> at) & mask]++] = w;
    words.swap(scratch);
  }
}

}  // namespace

// ---- FoldedKeys

void FoldedKeys::AppendBeyondAscii(size_t start, std::string_view a, std::string_view b) {
  size_ = start;
  std::string folded = qn::text::FoldCase(a);
  folded += qn::text::FoldCase(b);
  Reserve(folded.size());
  std::memcpy(data_.get() + size_, folded.data(), folded.size());
  size_ += folded.size();
}

void FoldedKeys::Grow(size_t capacity) {
  auto fresh = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_) std::memcpy(fresh.get(), data_.get(), size_);
  data_ = std::move(fresh);
  capacity_ = capacity;
}

// ---- StableSorter

namespace {

// The bits of a head that some key has different from the others, packed
// together in their order (a parallel bit extract, a table a byte): heads
// that agree everywhere else compare as their packed bits do.
class BitPacker {
 public:
  explicit BitPacker(uint64_t differ) {
    unsigned offset = 0;
    for (unsigned b = 0; b < 8; ++b) {
      const auto mask = static_cast<unsigned>((differ >> (8 * b)) & 0xFF);
      if (mask == 0) continue;
      Byte& byte = bytes_[count_++];
      byte.shift = 8 * b;
      byte.offset = offset;
      for (unsigned v = 0; v < 256; ++v) {
        unsigned packed = 0, out = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
          if (mask & (1u << bit)) packed |= ((v >> bit) & 1u) << out++;
        byte.table[v] = static_cast<uint8_t>(packed);
      }
      offset += static_cast<unsigned>(std::popcount(mask));
    }
    width_ = offset;
  }
  unsigned Width() const { return width_; }
  uint64_t Pack(uint64_t head) const {
    uint64_t packed = 0;
    for (unsigned i = 0; i < count_; ++i) {
      const Byte& byte = bytes_[i];
      packed |= uint64_t{byte.table[(head >> byte.shift) & 0xFF]} << byte.offset;
    }
    return packed;
  }

 private:
  struct Byte {
    unsigned shift = 0, offset = 0;
    uint8_t table[256];
  };
  Byte bytes_[8];
  unsigned count_ = 0, width_ = 0;
};

}  // namespace

template <class Keys>
const std::vector<uint32_t>& StableSorter::SortKeys(size_t n, const Keys& key, bool descending) {
  order_.resize(n);
  std::iota(order_.begin(), order_.end(), 0u);
  if (n < 2) return order_;
  // Keys of one column often share a long start ("bdrawing-"); past it, the
  // next 8 bytes as one integer decide nearly every comparison.
  const std::string_view key0 = key(0);
  size_t common = key0.size();
  for (size_t i = 1; i < n && common > 0; ++i) common = CommonLength(key0.data(), key(i), common);
  auto tail = [&](size_t i) { return key(i).substr(common); };
  // Whether key b may follow key a, their heads being ha and hb.
  auto may_follow = [&](size_t a, uint64_t ha, size_t b, uint64_t hb) {
    if (ha != hb) return descending ? hb < ha : ha < hb;
    const int c = tail(a).compare(tail(b));
    return descending ? c >= 0 : c <= 0;
  };
  words_.resize(n);
  uint64_t differ = 0;  // the head bits in which some key differs from the first
  for (size_t i = 0; i < n; ++i) {
    const std::string_view k = key(i);
    words_[i] = Head(k.data() + common, k.size() - common);
    differ |= words_[i] ^ words_[0];
  }
  bool in_order = true;
  for (size_t i = 1; i < n && in_order; ++i) in_order = may_follow(i - 1, words_[i - 1], i, words_[i]);
  if (in_order) return order_;

  // Each word: the head bits in which keys differ, packed (the highest of
  // them when the position leaves too little room), turned round for a
  // descending sort, above the position.
  const unsigned row_bits = static_cast<unsigned>(std::bit_width(n - 1));
  const unsigned room = 64 - row_bits;
  const BitPacker packer(differ);
  const unsigned dropped = packer.Width() > room ? packer.Width() - room : 0;
  const unsigned width = packer.Width() - dropped;
  const uint64_t field = width == 0 ? 0 : (~uint64_t{0} >> (64 - width));
  for (size_t i = 0; i < n; ++i) {
    uint64_t f = packer.Pack(words_[i]) >> dropped;
    if (descending) f = field - f;
    words_[i] = width == 0 ? i : (f << row_bits) | i;
  }
  // Words are distinct, so any sort of them is the stable one; small ones
  // are not worth the passes.
  if (width != 0) {
    if (n < 256) std::sort(words_.begin(), words_.end());
    else RadixSortBits(words_, scratch_, row_bits, width);
  }

  const uint64_t row_mask = ~uint64_t{0} >> room;
  for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint32_t>(words_[i] & row_mask);
  // Runs of equal head bits are ordered by the rest of their keys.
  for (size_t begin = 0, end; begin < n; begin = end) {
    const uint64_t head = words_[begin] >> row_bits;
    end = begin + 1;
    while (end < n && (words_[end] >> row_bits) == head) ++end;
    if (end - begin < 2) continue;
    // A column of few distinct values (a status, a revision) makes long
    // runs of one key: they are in input order already, and telling them
    // apart costs a pass, not a sort.
    const std::string_view first = tail(order_[begin]);
    bool all_equal = true;
    for (size_t i = begin + 1; i < end && all_equal; ++i) all_equal = tail(order_[i]) == first;
    if (all_equal) continue;
    std::sort(order_.begin() + static_cast<std::ptrdiff_t>(begin),
              order_.begin() + static_cast<std::ptrdiff_t>(end), [&](uint32_t a, uint32_t b) {
                if (int c = tail(a).compare(tail(b))) return descending ? c > 0 : c < 0;
                return a < b;
              });
  }
  return order_;
}

const std::vector<uint32_t>& StableSorter::Sort(std::span<const std::string_view> keys,
                                                bool descending) {
  return SortKeys(keys.size(), [&](size_t i) { return keys[i]; }, descending);
}

const std::vector<uint32_t>& StableSorter::Sort(const char* joined, std::span<const size_t> ends,
                                                bool descending) {
  return SortKeys(ends.size(), [&](size_t i) {
    const size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(joined + begin, ends[i] - begin);
  }, descending);
}

void StableSorter::Release() {
  words_ = {};
  scratch_ = {};
  order_ = {};
}

}  // namespace qn::controls
