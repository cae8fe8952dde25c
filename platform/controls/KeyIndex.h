// An open-addressing index from text keys to items that hold their own key
// (T::Key()). Keys compare exactly.
//
// The table is what a rebuild of many rows touches at random, so it is kept
// small: a slot is 32 bits, the number of an entry plus some bits of the
// key's hash, and the entries (item and full hash) sit in a separate array
// in the order of insertion, written one after the other. At 100,000 keys
// the table is 1 MB instead of 4. A probe reads the item only when the hash
// bits match. A caller that knows a key early can hash it once and
// Prefetch its slot, so that the miss overlaps other work before Insert.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace qn::controls {

template <class T>
class KeyIndex {
 public:
  static uint64_t Hash(std::string_view key) {
    uint64_t h = std::hash<std::string_view>{}(key);
    return h ^ (h >> 29);  // spread the bits the mask keeps
  }
  // Starts loading the slot where a key of hash h is looked for first.
  void Prefetch(uint64_t h) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[h & mask_], 1);
  }

  T* Find(std::string_view key) const {
    if (entries_.empty()) return nullptr;
    const uint64_t h = Hash(key);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const uint32_t s = slots_[i];
      if (s == 0) return nullptr;
      if (TagMatches(s, h)) {
        const Entry& e = entries_[EntryOf(s)];
        if (e.hash == h && e.item->Key() == key) return e.item;
      }
    }
  }
  // False (and nothing changed) when the key is already there. h is
  // Hash(item->Key()).
  bool Insert(T* item, uint64_t h) {
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    size_t i = h & mask_;
    for (;; i = (i + 1) & mask_) {
      const uint32_t s = slots_[i];
      if (s == 0) break;
      if (TagMatches(s, h)) {
        const Entry& e = entries_[EntryOf(s)];
        if (e.hash == h && e.item->Key() == item->Key()) return false;
      }
    }
    slots_[i] = SlotFor(entries_.size(), h);
    entries_.push_back({item, h});
    return true;
  }
  bool Insert(T* item) { return Insert(item, Hash(item->Key())); }

  void Erase(std::string_view key) {
    if (entries_.empty()) return;
    const uint64_t h = Hash(key);
    size_t i = h & mask_;
    for (;; i = (i + 1) & mask_) {
      const uint32_t s = slots_[i];
      if (s == 0) return;
      if (TagMatches(s, h)) {
        const Entry& e = entries_[EntryOf(s)];
        if (e.hash == h && e.item->Key() == key) break;
      }
    }
    const size_t entry = EntryOf(slots_[i]);
    // Backward-shift deletion keeps every probe chain unbroken.
    for (size_t j = (i + 1) & mask_; slots_[j] != 0; j = (j + 1) & mask_) {
      const size_t home = entries_[EntryOf(slots_[j])].hash & mask_;
      const bool movable = (j > i) ? (home <= i || home > j) : (home <= i && home > j);
      if (movable) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = 0;
    // The last entry fills the gap, and its slot is renumbered.
    const size_t last = entries_.size() - 1;
    if (entry != last) {
      const Entry moved = entries_[last];
      size_t k = moved.hash & mask_;
      while (EntryOf(slots_[k]) != last) k = (k + 1) & mask_;
      slots_[k] = SlotFor(entry, moved.hash);
      entries_[entry] = moved;
    }
    entries_.pop_back();
  }

  // Empties the index, sized for as many keys as it held: a list rebuilt
  // with the same rows does not grow the table again, and one that shrank
  // a lot gives the memory back.
  void Clear() {
    const size_t wanted = SizeFor(entries_.size());
    if (slots_.size() > 4 * wanted) {
      slots_.assign(wanted, 0);
      SetBits();
    } else if (!entries_.empty()) {
      std::fill(slots_.begin(), slots_.end(), 0u);
    }
    entries_.clear();
  }

 private:
  struct Entry {
    T* item;
    uint64_t hash;
  };
  // A slot holds entry number + 1 (0 is empty) in the low bits_ bits, which
  // suffice because entries never fill half the table, and the hash's upper
  // bits above that.
  uint32_t SlotFor(size_t entry, uint64_t h) const {
    return static_cast<uint32_t>(entry + 1) | (static_cast<uint32_t>(h >> 32) << bits_);
  }
  size_t EntryOf(uint32_t s) const { return (s & entry_mask_) - 1; }
  bool TagMatches(uint32_t s, uint64_t h) const {
    return ((s ^ (static_cast<uint32_t>(h >> 32) << bits_)) & ~entry_mask_) == 0;
  }
  static size_t SizeFor(size_t count) {
    size_t size = 64;
    while (size < count * 2) size *= 2;
    return size;
  }
  void SetBits() {
    mask_ = slots_.size() - 1;
    bits_ = static_cast<unsigned>(std::countr_zero(slots_.size()));
    entry_mask_ = static_cast<uint32_t>(mask_);
  }
  void Grow() {
    slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
    SetBits();
    for (size_t e = 0; e < entries_.size(); ++e) {
      size_t i = entries_[e].hash & mask_;
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = SlotFor(e, entries_[e].hash);
    }
  }
  std::vector<uint32_t> slots_;
  std::vector<Entry> entries_;
  size_t mask_ = 0;
  unsigned bits_ = 0;
  uint32_t entry_mask_ = 0;
};

}  // namespace qn::controls
