// An ordered collection of shared objects with optional unique text keys.
//
// Positions count from 1; removing an item closes the gap. Keys compare
// without regard to letter case (simple case folding). Lookup by key is O(1)
// on average through a hash index of the folded keys (HashIndex), lookup by position
// O(1). Errors: a position out of range is error 9, a missing key error 5, a
// key already present error 457 (and nothing is added), an index that is
// neither number nor text error 13.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/HashIndex.h"
#include "platform/Variant.h"
#include "platform/text.h"

namespace qn {

template <class T>
class Collection {
 public:
  using Ptr = std::shared_ptr<T>;

 private:
  struct Entry {
    Ptr item;
    std::string folded_key;  // empty for an item without a key
    uint32_t hash;
    bool keyed;
  };

 public:
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

  // Adds at the end, under key when one is given.
  void Add(Ptr item, std::optional<std::string_view> key = std::nullopt) {
    if (!key) {
      entries_.push_back({std::move(item), {}, 0, false});
      return;
    }
    if (!TryAdd(std::move(item), *key)) throw errors::DuplicateKey();
  }
  // Add under key, but false (and nothing added) when the key is there
  // already: for a caller to whom a duplicate is an answer, not a failure.
  // The key is read before the item can go (a view of the item's own key
  // will do).
  bool TryAdd(Ptr item, std::string_view key) {
    if (entries_.empty()) entries_.reserve(16);
    Entry& entry = entries_.emplace_back();
    text::FoldCaseInto(key, entry.folded_key);
    entry.item = std::move(item);
    entry.hash = HashIndex::Hash(entry.folded_key);
    entry.keyed = true;
    const std::string& added = entry.folded_key;
    const uint32_t there = index_.Insert(static_cast<uint32_t>(entries_.size() - 1), entry.hash,
                                         [&](uint32_t e) { return entries_[e].folded_key == added; });
    if (there != HashIndex::kNone) {
      entries_.pop_back();
      return false;
    }
    return true;
  }

  const Ptr& Item(int32_t position) const { return entries_[Slot(position)].item; }
  const Ptr& Item(std::string_view key) const {
    const size_t slot = SlotOf(key);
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
    const size_t slot = SlotOf(key);
    return slot == kNone ? nullptr : entries_[slot].item;
  }
  // Find for each key: the lookups go a step at a time over all the keys,
  // so that their reads of memory overlap instead of waiting one after
  // another (what thousands of lookups in a large collection cost).
  std::vector<Ptr> FindEach(std::span<const std::string_view> keys) const {
    std::vector<Ptr> found(keys.size());
    if (index_.Size() == 0) return found;
    std::vector<std::string> folded(keys.size());
    std::vector<uint32_t> hashes(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      folded[i] = text::FoldCase(keys[i]);
      hashes[i] = HashIndex::Hash(folded[i]);
      index_.Prefetch(hashes[i]);
    }
    std::vector<size_t> at(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      at[i] = Lookup(folded[i], hashes[i]);
      if (at[i] != kNone) __builtin_prefetch(entries_[at[i]].item.get());
    }
    for (size_t i = 0; i < keys.size(); ++i)
      if (at[i] != kNone) found[i] = entries_[at[i]].item;
    return found;
  }
  bool Contains(std::string_view key) const { return SlotOf(key) != kNone; }

  void Remove(int32_t position) { Erase(Slot(position)); }
  void Remove(std::string_view key) {
    const size_t slot = SlotOf(key);
    if (slot == kNone) throw errors::InvalidArgument();
    Erase(slot);
  }
  void Remove(const char* key) { Remove(std::string_view(key)); }
  void Remove(const std::string& key) { Remove(std::string_view(key)); }
  void Remove(const Variant& index) {
    if (const std::string* key = index.TextIf()) return Remove(std::string_view(*key));
    Remove(Position(index));
  }

  void Clear() {
    entries_.clear();
    index_ = HashIndex();
  }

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
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // The entry under the folded key, or kNone.
  size_t Lookup(std::string_view folded, uint32_t hash) const {
    const uint32_t n =
        index_.Find(hash, [&](uint32_t e) { return entries_[e].folded_key == folded; });
    return n == HashIndex::kNone ? kNone : n;
  }
  size_t SlotOf(std::string_view key) const {
    if (index_.Size() == 0) return kNone;
    const std::string folded = text::FoldCase(key);
    return Lookup(folded, HashIndex::Hash(folded));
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
    if (entries_[slot].keyed) index_.Erase(static_cast<uint32_t>(slot), entries_[slot].hash);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(slot));
    // Every entry after the removed one moved down by one.
    if (slot < entries_.size()) index_.ShiftDown(static_cast<uint32_t>(slot + 1), 1);
  }

  std::vector<Entry> entries_;
  HashIndex index_;
};

}  // namespace qn
