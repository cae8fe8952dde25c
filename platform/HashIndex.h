// The one hash index of text keys: open addressing with linear probing, from
// a key's hash to a number the owner gives (its entry's place in its own
// array). The index holds no keys: the owner keeps them and says, while a
// lookup probes, whether the entry of a number holds the key looked for.
// Comparing keys exactly, by folded case or any other way is the owner's
// choice, as long as its hash agrees.
//
// A slot is 8 bytes: the number + 1 (0 is a free slot) and 32 bits of the
// hash, which rule out nearly every other key without touching the owner's
// memory and let the table grow and delete without asking the owner. The
// table is kept at most half full. Deletion shifts the probe run back, so no
// tombstones build up under churn.
//
// Numbers follow the owner's array: after the owner closes a gap by moving
// its last entry into it, Renumber; after it erases from the middle and
// everything behind moves down, ShiftDown. A caller that knows a key early
// can hash it once and Prefetch its slot.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace qn {

class HashIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // The hash of a key, eight bytes at a time.
  static uint32_t Hash(std::string_view key) {
    uint32_t hash = 0;
    HashWords<false>(key, hash);
    return hash;
  }
  // Hash of the key with its ASCII letters lower-cased, as case folding
  // does them, without a copy of it: Hash(FoldCase(key)) for a key of
  // ASCII only. False for a key with any other byte (its hash is then the
  // caller's to take from its folded form).
  static bool HashFoldedAscii(std::string_view key, uint32_t& hash) { return HashWords<true>(key, hash); }

  size_t Size() const { return count_; }

  void Prefetch(uint32_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_], 1);
  }

  // The number under hash for which same(number) holds, or kNone.
  template <class Same>
  uint32_t Find(uint32_t hash, Same&& same) const {
    if (count_ == 0) return kNone;
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.number == 0) return kNone;
      if (s.hash == hash && same(s.number - 1)) return s.number - 1;
    }
  }

  // Adds number under hash unless same(n) holds for a number n there
  // already: then answers n and adds nothing; else kNone. One probe.
  template <class Same>
  uint32_t Insert(uint32_t number, uint32_t hash, Same&& same) {
    if ((count_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? kMinSlots : slots_.size() * 2);
    size_t i = hash & mask_;
    for (;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.number == 0) break;
      if (s.hash == hash && same(s.number - 1)) return s.number - 1;
    }
    slots_[i] = {number + 1, hash};
    ++count_;
    return kNone;
  }

  // Adds number under hash. The owner has made sure its key is not there.
  void Insert(uint32_t number, uint32_t hash) {
    if ((count_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? kMinSlots : slots_.size() * 2);
    Place(number, hash);
    ++count_;
  }

  // Removes number, held under hash; nothing when it is not there.
  void Erase(uint32_t number, uint32_t hash) {
    const size_t at = SlotOf(number, hash);
    if (at == kNoSlot) return;
    // Entries further along the run move back into the gap unless their
    // home lies cyclically in (gap, j].
    size_t gap = at;
    for (size_t j = (gap + 1) & mask_; slots_[j].number != 0; j = (j + 1) & mask_) {
      const size_t home = slots_[j].hash & mask_;
      const bool stays = gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
      if (stays) continue;
      slots_[gap] = slots_[j];
      gap = j;
    }
    slots_[gap] = {};
    --count_;
  }

  // The entry numbered from, held under hash, is numbered to now.
  void Renumber(uint32_t from, uint32_t hash, uint32_t to) {
    const size_t at = SlotOf(from, hash);
    if (at != kNoSlot) slots_[at].number = to + 1;
  }

  // Every number at or above from drops by by (the owner moved those entries
  // down). O(table size).
  void ShiftDown(uint32_t from, uint32_t by) {
    if (by == 0 || count_ == 0) return;
    for (Slot& s : slots_)
      if (s.number != 0 && s.number - 1 >= from) s.number -= by;
  }

  // Empties the index. The table keeps its size for as many keys as it
  // held, so a rebuild with the same keys does not grow it again, and gives
  // memory back when it had grown far beyond that.
  void Clear() {
    const size_t wanted = SlotsFor(count_);
    if (slots_.size() > 4 * wanted) {
      slots_.assign(wanted, Slot{});
      mask_ = slots_.size() - 1;
    } else if (count_ != 0) {
      std::fill(slots_.begin(), slots_.end(), Slot{});
    }
    count_ = 0;
  }

  // Room for count keys without growing.
  void Reserve(size_t count) {
    if (SlotsFor(count) > slots_.size()) Rehash(SlotsFor(count));
  }

 private:
  template <bool kFold>
  static bool HashWords(std::string_view key, uint32_t& hash) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
    uint64_t h = kMultiplier ^ key.size();
    uint64_t high = 0;
    const char* p = key.data();
    size_t n = key.size();
    auto mix = [&](uint64_t w) {
      if constexpr (kFold) {
        high |= w;
        // A byte from 'A' to 'Z' gets the bit 0x20 (no carry crosses an
        // ASCII byte; a word with another byte is not used).
        w |= ((w + (0x80 - 'A') * kOnes) & ~(w + (0x7F - 'Z') * kOnes) & kHigh) >> 2;
      }
      h = (h ^ w) * kMultiplier;
      h ^= h >> 29;
    };
    // Whole words, the last one overlapping the one before; a short key
    // in one word made of overlapping pieces, so that every byte is read
    // and nothing is copied byte by byte.
    auto word = [](const char* at) {
      uint64_t w;
      std::memcpy(&w, at, 8);
      return w;
    };
    auto half = [](const char* at) {
      uint32_t w;
      std::memcpy(&w, at, 4);
      return uint64_t{w};
    };
    if (n > 8) {
      for (; n > 8; p += 8, n -= 8) mix(word(p));
      mix(word(p + n - 8));
    } else if (n >= 4) {
      mix(half(p) | half(p + n - 4) << 32);
    } else if (n > 0) {
      const auto byte = [p](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
      mix(byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDu;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53u;
    h ^= h >> 33;
    hash = static_cast<uint32_t>(h);
    return (high & kHigh) == 0;
  }

  struct Slot {
    uint32_t number = 0;  // the owner's number + 1; 0: free
    uint32_t hash = 0;
  };
  static constexpr size_t kMinSlots = 16;
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);

  static size_t SlotsFor(size_t count) {
    size_t size = kMinSlots;
    while (size < count * 2) size *= 2;
    return size;
  }
  size_t SlotOf(uint32_t number, uint32_t hash) const {
    if (count_ == 0) return kNoSlot;
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.number == 0) return kNoSlot;
      if (s.number == number + 1) return i;
    }
  }
  void Place(uint32_t number, uint32_t hash) {
    size_t i = hash & mask_;
    while (slots_[i].number != 0) i = (i + 1) & mask_;
    slots_[i] = {number + 1, hash};
  }
  void Rehash(size_t size) {
    std::vector<Slot> old(size);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old)
      if (s.number != 0) Place(s.number - 1, s.hash);
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace qn
