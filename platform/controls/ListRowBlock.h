// Inside the list view (not for its users): the blocks rows live in, and the
// walk over them in memory order. Shared by the row store (ListRows.cpp) and
// the control (ListView.cpp).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/controls/ListView.h"

namespace qn::controls {

// 256 rows of 112 bytes: a block is one allocation of some 30 KB.
inline constexpr size_t kBlockRows = 256;

static_assert(sizeof(ListItem) == 112, "a row is 112 bytes");

// What a row reads from its list rather than storing: the rules of the
// derived sub-items and the icon keys. The list and each of its blocks hold
// it, so a row kept past its removal, or past its list, still reads it.
struct ListRowShared {
  // By sub-item index; a source of -1 marks a stored sub-item.
  struct Rule : ListView::DerivedSubItem {
    Rule() { source = -1; }
    explicit Rule(ListView::DerivedSubItem d) : ListView::DerivedSubItem(std::move(d)) {}
  };
  std::vector<Rule> rules;
  int first_derived = 0;  // the lowest derived index, 0 for none
  // Icon keys by number, 0 the empty key; a deque, so a key stays where it
  // is as others are added.
  std::deque<std::string> icons{std::string()};
  std::unordered_map<std::string, uint16_t> icon_numbers;

  const Rule* RuleOf(int index) const {
    if (first_derived == 0 || index < first_derived || static_cast<size_t>(index) >= rules.size())
      return nullptr;
    const Rule& r = rules[static_cast<size_t>(index)];
    return r.source < 0 ? nullptr : &r;
  }
};

struct ListRowBlock : std::enable_shared_from_this<ListRowBlock> {
  std::shared_ptr<ListRowShared> shared;
  // Where its rows of a source read: row i of the block is row
  // source_first + i of source.
  std::shared_ptr<const ListSource> source;
  size_t source_first = 0;
  ListItem rows[kBlockRows];
  // Each row's position in display order, from 0. Kept here rather than in
  // the rows, so that renumbering after a sort writes 1 KB a block instead
  // of a cache line a row.
  uint32_t pos[kBlockRows];
  // Which of the rows now in the list are selected, a bit a row: the
  // selection is found without reading every row.
  uint64_t selected[kBlockRows / 64] = {};
  size_t live = 0;    // rows of this block now in the list
  size_t number = 0;  // place among the list's blocks: its rows' slots start at number * kBlockRows
  static uint32_t& Pos(const ListItem& r) { return r.block_->pos[&r - r.block_->rows]; }
  // Sets the selected state of a row in the list, and its bit.
  static void Select(ListItem& r, bool on) {
    r.selected_ = on;
    Mark(r, on);
  }
  static void Mark(const ListItem& r, bool on) {
    const auto i = static_cast<size_t>(&r - r.block_->rows);
    const uint64_t bit = uint64_t{1} << (i % 64);
    uint64_t& word = r.block_->selected[i / 64];
    word = on ? word | bit : word & ~bit;
  }
  // The row's slot: its number in the row store and in the key index.
  static uint32_t SlotOf(const ListItem& r) {
    return static_cast<uint32_t>(r.block_->number * kBlockRows +
                                 static_cast<size_t>(&r - r.block_->rows));
  }
};

// Every selected row of the list, in memory order.
template <class Fn>
void ListView::ForEachSelected(Fn&& fn) const {
  for (size_t b = 0; b * kBlockRows < used_slots_; ++b) {
    ListRowBlock& block = *blocks_[b];
    for (size_t w = 0; w < kBlockRows / 64; ++w)
      for (uint64_t bits = block.selected[w]; bits != 0; bits &= bits - 1)
        fn(block.rows[w * 64 + static_cast<size_t>(std::countr_zero(bits))]);
  }
}

// Every row handed out since the last ClearItems, in memory order (removed
// ones too): walking rows this way reads memory in order, where display
// order after a sort would jump about.
template <class Fn>
void ListView::ForEachSlot(Fn&& fn) const {
  for (size_t b = 0; b * kBlockRows < used_slots_; ++b) {
    ListRowBlock& block = *blocks_[b];
    const size_t n = std::min(kBlockRows, used_slots_ - b * kBlockRows);
    for (size_t i = 0; i < n; ++i) fn(block.rows[i]);
  }
}

}  // namespace qn::controls
