// The list view's row store: the rows (ListItem), their blocks, adding,
// finding by key, removing and clearing. The control's behaviour is in
// ListView.cpp, the sort in ListSort.cpp.
#include <algorithm>
#include <cstring>

#include "platform/controls/Errors.h"
#include "platform/controls/ImageList.h"
#include "platform/controls/ListRowBlock.h"
#include "platform/controls/ListView.h"

namespace qn::controls {

namespace {

// Copies a text and returns the end. Sub-item texts are mostly short, and
// copying those inline beats a library call a piece (and a call to this).
[[gnu::always_inline]] inline char* CopyText(char* out, std::string_view text) {
  const size_t n = text.size();
  const char* in = text.data();
  if (n > 16) {
    std::memcpy(out, in, n);
  } else if (n >= 8) {  // two 8-byte moves that may overlap
    uint64_t head, tail;
    std::memcpy(&head, in, 8);
    std::memcpy(&tail, in + n - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, in, 4);
    std::memcpy(&tail, in + n - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + n - 4, &tail, 4);
  } else if (n > 0) {
    out[0] = in[0];
    out[n / 2] = in[n / 2];
    out[n - 1] = in[n - 1];
  }
  return out + n;
}

}  // namespace

// ---- ListItem ----

std::shared_ptr<ListItem> ListItem::Share() {
  return std::shared_ptr<ListItem>(block_->shared_from_this(), this);
}

void ListItem::SetText(std::string text) {
  text_ = std::move(text);
  if (owner_) owner_->RowTextChanged(0);
}

uint32_t ListItem::SubEnd(size_t slot) const {
  uint32_t end;
  std::memcpy(&end, subs_.data() + slot * sizeof end, sizeof end);
  return end;
}

void ListItem::SetSubEnd(size_t slot, uint32_t end) {
  std::memcpy(subs_.data() + slot * sizeof end, &end, sizeof end);
}

std::string_view ListItem::Sub(size_t slot) const {
  if (slot >= sub_count_) return {};
  const uint32_t begin = slot == 0 ? 0 : SubEnd(slot - 1);
  const char* texts = subs_.data() + sub_count_ * sizeof(uint32_t);
  return std::string_view(texts + begin, SubEnd(slot) - begin);
}

std::string_view ListItem::SubItems(int index) const {
  if (index < 1 || (owner_ && index >= owner_->ColumnCount())) throw errors::InvalidPropertyValue();
  return Sub(static_cast<size_t>(index - 1));
}

void ListItem::SetSubItem(int index, std::string text) {
  if (index < 1 || (owner_ && index >= owner_->ColumnCount())) throw errors::InvalidPropertyValue();
  const size_t slot = static_cast<size_t>(index - 1);
  if (slot >= sub_count_) {
    // The header gains an entry for this slot and any unset before it (empty
    // texts), and the text goes at the end.
    const uint32_t length = sub_count_ == 0 ? 0 : SubEnd(sub_count_ - 1);
    const size_t added = slot + 1 - sub_count_;
    if (subs_.empty() && owner_ && owner_->ColumnCount() > 1)  // one allocation for the row's texts
      subs_.reserve((text.size() + 16) * static_cast<size_t>(owner_->ColumnCount() - 1));
    subs_.insert(sub_count_ * sizeof(uint32_t), added * sizeof(uint32_t), '\0');
    sub_count_ = static_cast<uint32_t>(slot + 1);
    for (size_t i = slot + 1 - added; i < slot; ++i) SetSubEnd(i, length);
    subs_ += text;
    SetSubEnd(slot, static_cast<uint32_t>(length + text.size()));
  } else {
    const uint32_t begin = slot == 0 ? 0 : SubEnd(slot - 1);
    const uint32_t old_length = SubEnd(slot) - begin;
    subs_.replace(sub_count_ * sizeof(uint32_t) + begin, old_length, text);
    const auto delta = static_cast<uint32_t>(text.size()) - old_length;  // modulo 2^32
    for (size_t i = slot; i < sub_count_; ++i) SetSubEnd(i, SubEnd(i) + delta);
  }
  if (owner_) owner_->RowTextChanged(index);
}

void ListItem::SetSelected(bool selected) {
  if (selected_ == selected) return;
  if (!owner_) {
    selected_ = selected;
    return;
  }
  owner_->SelectionChanged(*this, selected);
}

int ListItem::Index() const {
  if (!owner_) return 0;
  owner_->EnsureOrder();
  return static_cast<int>(ListRowBlock::Pos(*this)) + 1;
}

void ListItem::EnsureVisible() {
  if (!owner_) return;
  owner_->ensured_visible_ = key_;
  owner_->Notify(ChangeKind::EnsureVisible);
}

// ---- the store ----

ListItem& ListView::RowAt(uint32_t slot) const {
  return blocks_[slot / kBlockRows]->rows[slot % kBlockRows];
}

ListItem& ListView::NewRow(std::string_view key, std::string_view text, std::string_view icon,
                           std::string_view small_icon) {
  CheckImageKey(icons_, icon);
  if (small_icons_ != icons_ || small_icon != icon) CheckImageKey(small_icons_, small_icon);
  const size_t b = used_slots_ / kBlockRows;
  if (b == blocks_.size()) {
    blocks_.push_back(std::make_shared<ListRowBlock>());
    blocks_.back()->number = b;
  }
  ListItem& item = blocks_[b]->rows[used_slots_ % kBlockRows];
  // A reused row keeps its buffers: the assignments below allocate only when
  // a text outgrows them. The slot is not handed out until AddRowDone.
  item.key_.assign(key);
  item.text_.assign(text);
  item.icon_.assign(icon);
  item.small_icon_.assign(small_icon);
  item.subs_.clear();
  item.sub_count_ = 0;
  return item;
}

void ListView::AddRowDone(ListItem& item, uint32_t key_hash) {
  if (!item.key_.empty()) {
    const std::string& key = item.key_;
    const uint32_t there = by_key_.Insert(static_cast<uint32_t>(used_slots_), key_hash,
                                          [&](uint32_t slot) { return RowAt(slot).key_ == key; });
    if (there != HashIndex::kNone) throw errors::KeyNotUnique();
  }
  const size_t b = used_slots_ / kBlockRows;
  ListRowBlock& block = *blocks_[b];
  ++used_slots_;
  ++block.live;
  item.owner_ = this;
  item.block_ = &block;
  item.selected_ = false;
  block.pos[&item - block.rows] = static_cast<uint32_t>(rows_.size());
  rows_.push_back(std::shared_ptr<ListItem>(blocks_[b], &item));
  if (sorted_) order_dirty_ = true;  // its sorted place is found when next needed
  Notify(ChangeKind::Rows);
}

ListItem& ListView::AddItem(std::string key, std::string text, std::string icon,
                            std::string small_icon) {
  const uint32_t hash = HashIndex::Hash(key);
  ListItem& item = NewRow(key, text, icon, small_icon);
  AddRowDone(item, hash);
  return item;
}

ListItem& ListView::AddRow(std::string_view key, std::string_view text, std::string_view icon,
                           std::string_view small_icon, std::span<const SubItemText> sub_items) {
  if (!sub_items.empty() && static_cast<int64_t>(sub_items.size()) >= ColumnCount())
    throw errors::InvalidPropertyValue();
  // The key's slot in the index is far away in memory at many rows: it is
  // fetched while the texts are copied, and used only then.
  const uint32_t hash = HashIndex::Hash(key);
  if (!key.empty()) by_key_.Prefetch(hash);
  ListItem& item = NewRow(key, text, icon, small_icon);
  const size_t header = sub_items.size() * sizeof(uint32_t);
  size_t total = header;
  for (const SubItemText& t : sub_items) total += t.first.size() + t.second.size();
  // One resize, then plain copies: no capacity check a piece.
  item.subs_.resize(total);
  item.sub_count_ = static_cast<uint32_t>(sub_items.size());
  char* const texts = item.subs_.data() + header;
  char* out = texts;
  for (size_t i = 0; i < sub_items.size(); ++i) {
    const SubItemText& t = sub_items[i];
    out = CopyText(CopyText(out, t.first), t.second);
    item.SetSubEnd(i, static_cast<uint32_t>(out - texts));
  }
  AddRowDone(item, hash);
  return item;
}

// A block whose rows have all been removed is free again once nobody holds
// one of them: it moves behind the slots in use, so that removing and adding
// rows one by one does not grow the list for ever.
void ListView::FreeBlockIfEmpty(ListRowBlock* block) {
  if (block->live != 0) return;
  const size_t in_use = (used_slots_ + kBlockRows - 1) / kBlockRows;
  auto it = std::find_if(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(in_use),
                         [&](const auto& b) { return b.get() == block; });
  if (it == blocks_.begin() + static_cast<std::ptrdiff_t>(in_use) || it->use_count() != 1) return;
  if (static_cast<size_t>(it - blocks_.begin()) == in_use - 1) {
    used_slots_ = (in_use - 1) * kBlockRows;  // the last block in use: just step back
    return;
  }
  const size_t freed = static_cast<size_t>(it - blocks_.begin());
  std::rotate(it, it + 1, blocks_.end());
  used_slots_ -= kBlockRows;
  // The rows of the blocks behind it moved down one block.
  NumberBlocks(freed);
  by_key_.ShiftDown(static_cast<uint32_t>((freed + 1) * kBlockRows),
                    static_cast<uint32_t>(kBlockRows));
}

const std::vector<std::shared_ptr<ListItem>>& ListView::Items() const {
  EnsureOrder();
  return rows_;
}

ListItem& ListView::Item(int index) const {
  if (index < 1 || index > ItemCount()) throw errors::IndexOutOfBounds();
  EnsureOrder();
  return *rows_[static_cast<size_t>(index - 1)];
}

ListItem& ListView::Item(std::string_view key) const {
  ListItem* item = FindItem(key);
  if (!item) throw errors::ElementNotFound();
  return *item;
}

ListItem* ListView::FindItem(std::string_view key) const {
  if (key.empty()) return nullptr;
  const uint32_t slot =
      by_key_.Find(HashIndex::Hash(key), [&](uint32_t s) { return RowAt(s).key_ == key; });
  return slot == HashIndex::kNone ? nullptr : &RowAt(slot);
}

void ListView::Detach(ListItem& item) {
  if (item.selected_) --selected_count_;
  if (focused_ == &item) focused_ = nullptr;
  if (editing_.get() == &item) AbandonEdit();
  if (!item.key_.empty()) by_key_.Erase(ListRowBlock::SlotOf(item), HashIndex::Hash(item.key_));
  item.owner_ = nullptr;
  --item.block_->live;
}

void ListView::RemoveItem(int index) {
  ListItem& item = Item(index);
  size_t slot = ListRowBlock::Pos(item);
  auto keep = std::move(rows_[slot]);
  Detach(item);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(slot));
  Renumber(slot);
  keep.reset();
  FreeBlockIfEmpty(item.block_);
  Notify(ChangeKind::Rows);
}

void ListView::RemoveItem(std::string_view key) { RemoveItem(Item(key).Index()); }

void ListView::ClearItems() {
  if (editing_) AbandonEdit();
  DropSlowClick();
  ForEachSlot([](ListItem& r) { r.owner_ = nullptr; });
  rows_.clear();
  // Blocks nobody holds a row of are filled again from the start; the others
  // are left to their holders.
  std::erase_if(blocks_, [](const auto& b) { return b.use_count() != 1; });
  NumberBlocks(0);
  for (auto& b : blocks_) b->live = 0;
  used_slots_ = 0;
  by_key_.Clear();
  focused_ = nullptr;
  anchor_.reset();
  selected_count_ = 0;
  order_dirty_ = false;
  Notify(ChangeKind::Rows);
}

void ListView::NumberBlocks(size_t from) {
  for (size_t b = from; b < blocks_.size(); ++b) blocks_[b]->number = b;
}

void ListView::Renumber(size_t from) const {
  for (size_t i = from; i < rows_.size(); ++i)
    ListRowBlock::Pos(*rows_[i]) = static_cast<uint32_t>(i);
}

}  // namespace qn::controls
