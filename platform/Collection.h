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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    if (key) {
      auto [it, inserted] = index_.try_emplace(text::FoldCase(*key), entries_.size());
      if (!inserted) throw errors::DuplicateKey();
      entries_.push_back({std::move(item), &it->first});
    } else {
      entries_.push_back({std::move(item), nullptr});
    }
  }

  const Ptr& Item(int32_t position) const { return entries_[Slot(position)].item; }
  const Ptr& Item(std::string_view key) const {
    auto it = index_.find(text::FoldCase(key));
    if (it == index_.end()) throw errors::InvalidArgument();
    return entries_[it->second].item;
  }
  const Ptr& Item(const char* key) const { return Item(std::string_view(key)); }
  const Ptr& Item(const std::string& key) const { return Item(std::string_view(key)); }
  const Ptr& Item(const Variant& index) const {
    if (index.IsText()) return Item(std::string_view(index.ToText()));
    return Item(Position(index));
  }

  // The item under key, or nullptr; never fails.
  Ptr Find(std::string_view key) const {
    auto it = index_.find(text::FoldCase(key));
    return it == index_.end() ? nullptr : entries_[it->second].item;
  }
  bool Contains(std::string_view key) const { return index_.count(text::FoldCase(key)) != 0; }

  void Remove(int32_t position) { Erase(Slot(position)); }
  void Remove(std::string_view key) {
    auto it = index_.find(text::FoldCase(key));
    if (it == index_.end()) throw errors::InvalidArgument();
    Erase(it->second);
  }
  void Remove(const char* key) { Remove(std::string_view(key)); }
  void Remove(const std::string& key) { Remove(std::string_view(key)); }
  void Remove(const Variant& index) {
    if (index.IsText()) return Remove(std::string_view(index.ToText()));
    Remove(Position(index));
  }

  void Clear() {
    entries_.clear();
    index_.clear();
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
  struct Entry {
    Ptr item;
    const std::string* folded_key;  // the index's own copy (node keys are stable)
  };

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
    if (const std::string* key = entries_[slot].folded_key) index_.erase(index_.find(*key));
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(slot));
    for (size_t i = slot; i < entries_.size(); ++i)
      if (entries_[i].folded_key) index_[*entries_[i].folded_key] = i;
  }

  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace qn
