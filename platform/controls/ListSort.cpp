#include "platform/controls/ListSort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <string>

#include "platform/text.h"

namespace qn::controls {

namespace {

using Key = StableSorter::Key;

constexpr uint64_t kOnes = 0x0101010101010101;
static_assert(std::endian::native == std::endian::little, "bytes are put together little-endian");

// A-Z of 8 ASCII bytes get 0x20 added: a byte at or above 'A' carries
// into its top bit once raised by 0x80 - 'A', one above 'Z' by
// 0x80 - 'Z' - 1; no byte carries into the next one.
inline uint64_t Lower8(uint64_t x) {
  const uint64_t upper =
      ((x + (0x80 - 'A') * kOnes) ^ (x + (0x80 - 'Z' - 1) * kOnes)) & (0x80 * kOnes);
  return x | (upper >> 2);
}

// Up to 8 bytes from p as a little-endian word, zero above them, without a
// call to the library.
inline uint64_t LoadBytes(const char* p, size_t n) {
  uint64_t x = 0;
  if (n >= 8) {
    std::memcpy(&x, p, 8);
    return x;
  }
  size_t at = 0;
  if (n & 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    x = v;
    at = 4;
  }
  if (n & 2) {
    uint16_t v;
    std::memcpy(&v, p + at, 2);
    x |= uint64_t{v} << (8 * at);
    at += 2;
  }
  if (n & 1) x |= uint64_t{static_cast<unsigned char>(p[at])} << (8 * at);
  return x;
}

// Bytes [off, off + n) of a key as it compares (n <= 8; the key has them),
// little-endian, zero above them.
inline uint64_t Load(const Key& k, size_t off, size_t n) {
  uint64_t x;
  if (off + n <= k.first_size) {
    x = LoadBytes(k.first + off, n);
  } else if (off >= k.first_size) {
    x = LoadBytes(k.second + (off - k.first_size), n);
  } else {  // across the join
    const size_t a = k.first_size - off;
    x = LoadBytes(k.first + off, a) | (LoadBytes(k.second, n - a) << (8 * a));
  }
  return k.lower ? Lower8(x) : x;
}

// How many of the first `limit` bytes a and b share (limit <= both sizes).
size_t CommonLength(const Key& a, const Key& b, size_t limit) {
  for (size_t off = 0; off < limit; off += 8) {
    const size_t n = std::min<size_t>(8, limit - off);
    const uint64_t d = Load(a, off, n) ^ Load(b, off, n);
    if (d != 0) return off + static_cast<size_t>(std::countr_zero(d) / 8);
  }
  return limit;
}

// a against b from byte `from` on (both have it), as folded bytes compare.
int Compare(const Key& a, const Key& b, size_t from) {
  const size_t n = std::min(a.Size(), b.Size());
  for (size_t off = from; off < n; off += 8) {
    const size_t m = std::min<size_t>(8, n - off);
    const uint64_t x = Load(a, off, m), y = Load(b, off, m);
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
  }
  return a.Size() < b.Size() ? -1 : a.Size() > b.Size() ? 1 : 0;
}

// The 8 bytes of k from off as a big-endian integer, zero-padded: integers
// compare as the bytes do.
inline uint64_t Head(const Key& k, size_t off) {
  return __builtin_bswap64(Load(k, off, std::min<size_t>(8, k.Size() - off)));
}

// Whether text has a byte above ASCII, 8 bytes at a time.
bool BeyondAscii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  uint64_t high = 0;
  for (; n >= 32; n -= 32, p += 32) {
    uint64_t w[4];
    std::memcpy(w, p, 32);
    high |= w[0] | w[1] | w[2] | w[3];
    if (high & (0x80 * kOnes)) return true;
  }
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    high |= w;
  }
  high |= LoadBytes(p, n);
  return (high & (0x80 * kOnes)) != 0;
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

const std::vector<uint32_t>& StableSorter::Sort(std::span<const SortText> texts, bool descending) {
  Begin(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) Add(i, texts[i]);
  return Finish(descending);
}

void StableSorter::Begin(size_t n) {
  keys_.resize(n);
  starts_.resize(n);
  position_.resize(n);
  entry_.resize(n);
  added_ = 0;
  came_in_order_ = true;
  folded_.clear();  // a deque: never moved while keys point into them
  common_ = 0;
  first_ = SIZE_MAX;
}

void StableSorter::Add(size_t i, SortText t) {
  const size_t at = added_++;
  position_[at] = static_cast<uint32_t>(i);
  entry_[i] = static_cast<uint32_t>(at);
  came_in_order_ = came_in_order_ && at == i;
  // A key is read where it lies and lowered as it is read when it is
  // ASCII; otherwise its folding is made once.
  Key& k = keys_[at];
  if (BeyondAscii(t.first) || BeyondAscii(t.second)) {
    std::string& f = folded_.emplace_back(qn::text::FoldCase(t.first));
    f += qn::text::FoldCase(t.second);
    k = {f.data(), nullptr, f.size(), 0, false};
  } else {
    k = {t.first.data(), t.second.data(), t.first.size(), t.second.size(), true};
  }
  Start& start = starts_[at];
  const size_t have = std::min(kStart, k.Size());
  for (size_t off = 0; off < kStart; off += 8) {
    const uint64_t x = off < have ? Load(k, off, std::min<size_t>(8, have - off)) : 0;
    std::memcpy(start.bytes + off, &x, 8);
  }
  // Keys of one column often share a long start ("bdrawing-"); past it, the
  // next 8 bytes as one integer decide nearly every comparison.
  if (first_ == SIZE_MAX) {
    first_ = at;
    common_ = k.Size();
  } else if (common_ > 0) {
    common_ = CommonLength(keys_[first_], k, std::min(common_, k.Size()));
  }
}

const std::vector<uint32_t>& StableSorter::Finish(bool descending) {
  const size_t n = keys_.size();
  order_.resize(n);
  std::iota(order_.begin(), order_.end(), 0u);
  if (n < 2) return order_;
  const size_t common = common_;
  // Keys already in order are found so in one pass, when they came in
  // their order (a rebuild's first sort; a re-sort gathers them in
  // memory order, which the last sort left shuffled).
  if (came_in_order_) {
    auto may_follow = [&](size_t a, uint64_t ha, size_t b, uint64_t hb) {
      if (ha != hb) return descending ? hb < ha : ha < hb;
      const int c = Compare(keys_[a], keys_[b], common);
      return descending ? c >= 0 : c <= 0;
    };
    bool in_order = true;
    uint64_t last = HeadOf(0, common);
    for (size_t i = 1; i < n && in_order; ++i) {
      const uint64_t h = HeadOf(static_cast<uint32_t>(i), common);
      in_order = may_follow(i - 1, last, i, h);
      last = h;
    }
    if (in_order) return order_;
  }
  SortAll(common, descending);
  return order_;
}

// The head of the key added k-th at byte off: from its start while that
// holds it.
uint64_t StableSorter::HeadOf(uint32_t i, size_t off) const {
  const Key& k = keys_[i];
  if (off + 8 <= kStart || k.Size() <= kStart) {
    uint64_t x = 0;
    if (off < kStart) std::memcpy(&x, starts_[i].bytes + off, std::min<size_t>(8, kStart - off));
    return __builtin_bswap64(x);
  }
  return off >= k.Size() ? 0 : Head(k, off);
}

void StableSorter::SortAll(size_t offset, bool descending) {
  // As SortRun, but the words are made in the order the keys came (read
  // in sequence), each with its key's input position.
  const size_t n = keys_.size();
  std::vector<uint64_t>& words = words_;
  words.resize(n);
  uint64_t differ = 0;
  for (size_t k = 0; k < n; ++k) {
    words[k] = HeadOf(static_cast<uint32_t>(k), offset);
    differ |= words[k] ^ words[0];
  }
  const unsigned row_bits = static_cast<unsigned>(std::bit_width(n - 1));
  const unsigned room = 64 - row_bits;
  const BitPacker packer(differ);
  const unsigned dropped = packer.Width() > room ? packer.Width() - room : 0;
  const unsigned width = packer.Width() - dropped;
  const uint64_t field = width == 0 ? 0 : (~uint64_t{0} >> (64 - width));
  for (size_t k = 0; k < n; ++k) {
    uint64_t f = packer.Pack(words[k]) >> dropped;
    if (descending) f = field - f;
    words[k] = width == 0 ? position_[k] : (f << row_bits) | position_[k];
  }
  if (n < 256) std::sort(words.begin(), words.end());
  else if (width != 0) RadixSortBits(words, scratch_, row_bits, width);
  else std::sort(words.begin(), words.end());  // the positions alone: input order
  const uint64_t row_mask = ~uint64_t{0} >> room;
  for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint32_t>(words[i] & row_mask);
  SortRuns(order_.data(), n, words, row_bits, offset, dropped != 0, descending, 0);
}

void StableSorter::SortRun(uint32_t* order, size_t n, size_t offset, bool descending, int depth) {
  // Each word: the head bits in which keys differ, packed (the highest of
  // them when the place in the run leaves too little room), turned round
  // for a descending sort, above the place. The run is in input order.
  std::vector<uint64_t> words(n);
  uint64_t differ = 0;
  for (size_t i = 0; i < n; ++i) {
    words[i] = HeadAt(order[i], offset);
    differ |= words[i] ^ words[0];
  }
  const unsigned row_bits = static_cast<unsigned>(std::bit_width(n - 1));
  const unsigned room = 64 - row_bits;
  const BitPacker packer(differ);
  const unsigned dropped = packer.Width() > room ? packer.Width() - room : 0;
  const unsigned width = packer.Width() - dropped;
  const uint64_t field = width == 0 ? 0 : (~uint64_t{0} >> (64 - width));
  for (size_t i = 0; i < n; ++i) {
    uint64_t f = packer.Pack(words[i]) >> dropped;
    if (descending) f = field - f;
    words[i] = width == 0 ? i : (f << row_bits) | i;
  }
  // Words are distinct, so any sort of them is the stable one; small ones
  // are not worth the passes.
  const uint64_t row_mask = ~uint64_t{0} >> room;
  if (width != 0) {
    if (n < 256) std::sort(words.begin(), words.end());
    else RadixSortBits(words, scratch_, row_bits, width);
    std::vector<uint32_t> moved(n);
    for (size_t i = 0; i < n; ++i) moved[i] = order[words[i] & row_mask];
    std::copy(moved.begin(), moved.end(), order);
  }
  SortRuns(order, n, words, row_bits, offset, dropped != 0, descending, depth);
}

void StableSorter::SortRuns(uint32_t* order, size_t n, const std::vector<uint64_t>& words,
                            unsigned row_bits, size_t offset, bool dropped, bool descending,
                            int depth) {
  const size_t next = offset + 8;
  // Runs of equal head bits are ordered by the rest of their keys.
  for (size_t begin = 0, end; begin < n; begin = end) {
    const uint64_t head = words[begin] >> row_bits;
    end = begin + 1;
    while (end < n && (words[end] >> row_bits) == head) ++end;
    if (end - begin < 2) continue;
    uint32_t* run = order + begin;
    const size_t m = end - begin;
    if (dropped || depth >= 32) {
      // Heads that may differ in bits left out, or keys alike for long:
      // compared whole.
      std::sort(run, run + m, [&](uint32_t a, uint32_t b) {
        if (int c = Compare(KeyAt(a), KeyAt(b), offset)) return descending ? c > 0 : c < 0;
        return a < b;
      });
      continue;
    }
    // Equal heads: the keys agree up to `next`, but for keys that end
    // before it (read as zeros there).
    bool longer = false, sizes_differ = false;
    for (size_t i = 0; i < m; ++i) {
      longer |= KeyAt(run[i]).Size() > next;
      sizes_differ |= KeyAt(run[i]).Size() != KeyAt(run[0]).Size();
    }
    if (longer) {
      SortRun(run, m, next, descending, depth + 1);
    } else if (sizes_differ) {
      // Only their lengths tell them apart (a key and itself with zero
      // bytes after it): the shorter comes first.
      std::stable_sort(run, run + m, [&](uint32_t a, uint32_t b) {
        return descending ? KeyAt(b).Size() < KeyAt(a).Size() : KeyAt(a).Size() < KeyAt(b).Size();
      });
    }
    // Otherwise they are equal, and stay in input order. A column of few
    // distinct values (a status, a revision) makes long runs of those.
  }
}

void StableSorter::Release() {
  keys_ = {};
  starts_ = {};
  position_ = {};
  entry_ = {};
  folded_ = {};
  words_ = {};
  scratch_ = {};
  order_ = {};
}

}  // namespace qn::controls
