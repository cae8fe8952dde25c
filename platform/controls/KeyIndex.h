// An open-addressing index from text keys to items that hold their own key
// (T::Key()). It keeps hashes and pointers in one flat array, so a lookup
// touches one cache line of the index and the one item it finds; the list's
// rebuild of 100,000 rows stays linear and cheap. Keys compare exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace qn::controls {

template <class T>
class KeyIndex {
 public:
  T* Find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    uint64_t h = Hash(key);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.item) return nullptr;
      if (s.hash == h && s.item->Key() == key) return s.item;
    }
  }
  // False (and nothing changed) when the key is already there.
  bool Insert(T* item) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    uint64_t h = Hash(item->Key());
    size_t i = h & mask_;
    for (;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.item) break;
      if (s.hash == h && s.item->Key() == item->Key()) return false;
    }
    slots_[i] = {h, item};
    ++count_;
    return true;
  }
  void Erase(std::string_view key) {
    if (slots_.empty()) return;
    uint64_t h = Hash(key);
    size_t i = h & mask_;
    for (;; i = (i + 1) & mask_) {
      if (!slots_[i].item) return;
      if (slots_[i].hash == h && slots_[i].item->Key() == key) break;
    }
    // Backward-shift deletion keeps every probe chain unbroken.
    for (size_t j = (i + 1) & mask_; slots_[j].item; j = (j + 1) & mask_) {
      size_t home = slots_[j].hash & mask_;
      bool movable = (j > i) ? (home <= i || home > j) : (home <= i && home > j);
      if (movable) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = {};
    --count_;
  }
  void Clear() {
    if (count_ == 0) return;
    std::fill(slots_.begin(), slots_.end(), Slot{});
    count_ = 0;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    T* item = nullptr;
  };
  static uint64_t Hash(std::string_view key) {
    uint64_t h = std::hash<std::string_view>{}(key);
    return h ^ (h >> 29);  // spread the bits the mask keeps
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (!s.item) continue;
      size_t i = s.hash & mask_;
      while (slots_[i].item) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace qn::controls
