// An ordered collection of shared objects with optional unique text keys.
//
// Positions count from 1; removing an item closes the gap. Keys compare
// without regard to letter case (simple case folding). Lookup by key is O(1)
// on average through a hash index of the folded keys (HashIndex), lookup by position
// O(1). Errors: a position out of range is error 9, a missing key error 5, a
// key already present error 457 (and nothing is added), an index that is
// neither number nor text error 13. Each key is held once, as given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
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
  // An entry keeps its key as it was given (the index hashes it folded and
  // keys compare folding as they go), once: either a view of text its item
  // keeps alive, or a copy the entry owns.
  struct Entry {
    Ptr item;
    const char* key = nullptr;
    uint32_t key_size = 0;
    uint32_t hash = 0;
    bool keyed = false;
    bool owns_key = false;
    std::string_view Key() const { return {key, key_size}; }
  };

 public:
  Collection() = default;
  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;
  ~Collection() { ReleaseKeys(); }

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

  // Adds at the end, under key when one is given (the collection keeps a
  // copy of it).
  void Add(Ptr item, std::optional<std::string_view> key = std::nullopt) {
    if (!key) {
      entries_.push_back({std::move(item)});
      return;
    }
    if (!TryAdd(std::move(item), *key)) throw errors::DuplicateKey();
  }
  // Add under key, but false (and nothing added) when the key is there
  // already: for a caller to whom a duplicate is an answer, not a failure.
  bool TryAdd(Ptr item, std::string_view key) { return Insert(std::move(item), key, HashOf(key), /*copy=*/true); }
  // TryAdd of a key the collection does not copy: key must stay valid and
  // unchanged as long as the item is in the collection (a view of text the
  // item keeps alive).
  bool TryAddViewing(Ptr item, std::string_view key) {
    return Insert(std::move(item), key, HashOf(key), /*copy=*/false);
  }
  // TryAddViewing of a key whose HashOf the caller took before (and may
  // have had the index Prefetch, while it made the item).
  bool TryAddViewing(Ptr item, std::string_view key, uint32_t hash) {
    return Insert(std::move(item), key, hash, /*copy=*/false);
  }
  // The hash a key is held under, and the index's memory for it fetched
  // ahead of an add or a lookup.
  uint32_t HashOf(std::string_view key) const {
    uint32_t hash;
    if (HashIndex::HashFoldedAscii(key, hash)) return hash;
    return HashIndex::Hash(text::FoldCase(key));
  }
  void Prefetch(uint32_t hash) const { index_.Prefetch(hash); }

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
    std::vector<uint32_t> hashes(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      hashes[i] = HashOf(keys[i]);
      index_.Prefetch(hashes[i]);
    }
    std::vector<size_t> at(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      at[i] = Lookup(keys[i], hashes[i]);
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
    ReleaseKeys();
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

  bool Insert(Ptr item, std::string_view key, uint32_t hash, bool copy) {
    if (key.size() > UINT32_MAX) throw errors::InvalidArgument();
    const uint32_t there = index_.Insert(static_cast<uint32_t>(entries_.size()), hash,
                                         [&](uint32_t e) { return SameKey(entries_[e].Key(), key); });
    if (there != HashIndex::kNone) return false;
    // The index holds the entry to come: nothing may fail before it is there.
    try {
      if (entries_.empty()) entries_.reserve(16);
      Entry entry{std::move(item), key.data(), static_cast<uint32_t>(key.size()), hash, true, false};
      if (copy && !key.empty()) {
        char* owned = new char[key.size()];
        std::memcpy(owned, key.data(), key.size());
        entry.key = owned;
        entry.owns_key = true;
      }
      entries_.push_back(std::move(entry));
    } catch (...) {
      index_.Erase(static_cast<uint32_t>(entries_.size()), hash);
      throw;
    }
    return true;
  }

  // Whether two keys are the same folded. ASCII folds byte for byte; from
  // the first other byte on, the rest of both is folded whole.
  static bool SameKey(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if ((x | y) >= 0x80) return text::FoldCase(a.substr(i)) == text::FoldCase(b.substr(i));
      if (x != y && Lower(x) != Lower(y)) return false;
    }
    // All ASCII so far: the rest of the longer folds to something.
    return a.size() == b.size();
  }
  static unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

  // The entry under key, or kNone.
  size_t Lookup(std::string_view key, uint32_t hash) const {
    const uint32_t n = index_.Find(hash, [&](uint32_t e) { return SameKey(entries_[e].Key(), key); });
    return n == HashIndex::kNone ? kNone : n;
  }
  size_t SlotOf(std::string_view key) const {
    if (index_.Size() == 0) return kNone;
    return Lookup(key, HashOf(key));
  }
  void ReleaseKeys() {
    for (Entry& e : entries_)
      if (e.owns_key) delete[] e.key;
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
    if (entries_[slot].owns_key) delete[] entries_[slot].key;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(slot));
    // Every entry after the removed one moved down by one.
    if (slot < entries_.size()) index_.ShiftDown(static_cast<uint32_t>(slot + 1), 1);
  }

  std::vector<Entry> entries_;
  HashIndex index_;
};

}  // namespace qn
