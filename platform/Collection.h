// An ordered collection of shared objects with optional unique text keys.
//
// Positions count from 1; removing an item closes the gap. Keys compare
// without regard to letter case (simple case folding). Lookup by key is O(1)
// on average through a hash index of the folded keys, lookup by position
// O(1). Errors: a position out of range is error 9, a missing key error 5, a
// key already present error 457 (and nothing is added), an index that is
// neither number nor text error 13.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/Variant.h"
#include "platform/text.h"

namespace qn {

template <class T>
class Collection {
 public:
  using Ptr = std::shared_ptr<T>;

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

  // Adds at the end, under key when one is given.
  void Add(Ptr item, std::optional<std::string_view> key = std::nullopt) {
    if (!key) {
      entries_.push_back({std::move(item), {}, 0, false});
      return;
    }
    std::string folded = text::FoldCase(*key);
    const size_t hash = Hash(folded);
    if (Lookup(folded, hash) != kNone) throw errors::DuplicateKey();
    if ((keyed_ + 1) * 4 > slots_.size() * 3) Grow();
    if (entries_.empty()) entries_.reserve(16);
    entries_.push_back({std::move(item), std::move(folded), hash, true});
    Place(hash, entries_.size() - 1);
    ++keyed_;
  }

  const Ptr& Item(int32_t position) const { return entries_[Slot(position)].item; }
  const Ptr& Item(std::string_view key) const {
    const size_t slot = Find(key, nullptr);
    if (slot == kNone) throw errors::InvalidArgument();
    return entries_[slot].item;
  }
  const Ptr& Item(const char* key) const { return Item(std::string_view(key)); }
  const Ptr& Item(const std::string& key) const { return Item(std::string_view(key)); }
  const Ptr& Item(const Variant& index) const {
    if (const std::string* key = index.TextIf()) return Item(std::string_view(*key));
    return Item(Position(index));
  }

  // The item under key, or nullptr; never fails.
  Ptr Find(std::string_view key) const {
    const size_t slot = Find(key, nullptr);
    return slot == kNone ? nullptr : entries_[slot].item;
  }
  bool Contains(std::string_view key) const { return Find(key, nullptr) != kNone; }

  void Remove(int32_t position) { Erase(Slot(position)); }
  void Remove(std::string_view key) {
    size_t index_slot = 0;
    const size_t slot = Find(key, &index_slot);
    if (slot == kNone) throw errors::InvalidArgument();
    Erase(slot, index_slot);
  }
  void Remove(const char* key) { Remove(std::string_view(key)); }
  void Remove(const std::string& key) { Remove(std::string_view(key)); }
  void Remove(const Variant& index) {
    if (const std::string* key = index.TextIf()) return Remove(std::string_view(*key));
    Remove(Position(index));
  }

  void Clear() {
    entries_.clear();
    slots_.clear();
    keyed_ = 0;
  }

 private:
  struct Entry {
    Ptr item;
    std::string folded_key;  // empty for an item without a key
    size_t hash;
    bool keyed;
  };

 public:
  class const_iterator {
   public:
    using value_type = Ptr;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    explicit const_iterator(typename std::vector<typename Collection::Entry>::const_iterator it)
        : it_(it) {}
    const Ptr& operator*() const { return it_->item; }
    const Ptr* operator->() const { return &it_->item; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      auto copy = *this;
      ++it_;
      return copy;
    }
    bool operator==(const const_iterator& other) const { return it_ == other.it_; }

   private:
    typename std::vector<typename Collection::Entry>::const_iterator it_;
  };
  const_iterator begin() const { return const_iterator(entries_.begin()); }
  const_iterator end() const { return const_iterator(entries_.end()); }

 private:

  // The key index is open addressing with linear probing over positions:
  // a slot holds an entry's index + 1, 0 when free. Entries keep their
  // folded key and its hash, so growing never hashes a key again, and an
  // item costs no allocation of its own beyond its folded key.
  static constexpr size_t kNone = static_cast<size_t>(-1);

  static size_t Hash(std::string_view folded) { return std::hash<std::string_view>{}(folded); }

  // The entry under the folded key, or kNone; *index_slot gets its slot.
  size_t Lookup(std::string_view folded, size_t hash, size_t* index_slot = nullptr) const {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const uint32_t s = slots_[i];
      if (s == 0) return kNone;
      const Entry& e = entries_[s - 1];
      if (e.hash == hash && e.folded_key == folded) {
        if (index_slot) *index_slot = i;
        return s - 1;
      }
    }
  }
  size_t Find(std::string_view key, size_t* index_slot) const {
    if (slots_.empty()) return kNone;
    const std::string folded = text::FoldCase(key);
    return Lookup(folded, Hash(folded), index_slot);
  }
  void Place(size_t hash, size_t entry) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<uint32_t>(entry + 1);
  }
  void Grow() {
    slots_.assign(slots_.empty() ? 32 : slots_.size() * 2, 0);
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].keyed) Place(entries_[i].hash, i);
  }
  // Frees an index slot, moving back the entries of its probe run that
  // would no longer be found past the gap.
  void Unplace(size_t index_slot) {
    const size_t mask = slots_.size() - 1;
    size_t gap = index_slot;
    for (size_t j = (gap + 1) & mask; slots_[j] != 0; j = (j + 1) & mask) {
      const size_t home = entries_[slots_[j] - 1].hash & mask;
      // The entry at j stays when its home lies cyclically in (gap, j].
      const bool stays = gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
      if (stays) continue;
      slots_[gap] = slots_[j];
      gap = j;
    }
    slots_[gap] = 0;
  }

  static int32_t Position(const Variant& index) {
    if (!index.IsNumber() && index.GetType() != Variant::Type::Boolean &&
        index.GetType() != Variant::Type::Empty)
      throw errors::TypeMismatch();
    return index.ToInteger();
  }
  size_t Slot(int32_t position) const {
    if (position < 1 || position > Count()) throw errors::SubscriptOutOfRange();
    return static_cast<size_t>(position - 1);
  }
  void Erase(size_t slot) {
    size_t index_slot = kNone;
    if (entries_[slot].keyed)
      Lookup(entries_[slot].folded_key, entries_[slot].hash, &index_slot);
    Erase(slot, index_slot);
  }
  void Erase(size_t slot, size_t index_slot) {
    if (index_slot != kNone) {
      Unplace(index_slot);
      --keyed_;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(slot));
    // Every entry after the removed one moved down by one.
    if (slot < entries_.size())
      for (uint32_t& s : slots_)
        if (s > slot + 1) --s;
  }

  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;
  size_t keyed_ = 0;
};

}  // namespace qn
