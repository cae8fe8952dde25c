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

// Sets s to text. A reused row's texts mostly have the length of the new
// ones, so that the resize only sets the length and the copy is inline.
inline void AssignText(std::string& s, std::string_view text) {
  s.resize(text.size());
  CopyText(s.data(), text);
}

}  // namespace

// ---- ListItem ----

std::shared_ptr<ListItem> ListItem::Share() {
  return std::shared_ptr<ListItem>(block_->shared_from_this(), this);
}

const std::string& ListItem::Icon() const { return block_->shared->icons[icon_]; }
const std::string& ListItem::SmallIcon() const { return block_->shared->icons[small_icon_]; }

std::string_view ListItem::SourceText(int column) const {
  const ListSource& source = *block_->source;
  const size_t row = block_->source_first + static_cast<size_t>(this - block_->rows);
  return column < 0 ? source.Key(row) : source.Text(row, column);
}

uint32_t ListItem::KeyHash() const {
  if (!sourced_) return HashIndex::Hash(key_);
  return block_->source->KeyHash(block_->source_first + static_cast<size_t>(this - block_->rows));
}

void ListItem::PrefetchKey() const {
  if (!sourced_) {
    __builtin_prefetch(key_.data());
    return;
  }
  block_->source->Prefetch(block_->source_first + static_cast<size_t>(this - block_->rows), -1);
}

void ListItem::KeepTexts() {
  if (!sourced_) return;
  const ListSource& source = *block_->source;
  const size_t row = block_->source_first + static_cast<size_t>(this - block_->rows);
  const int columns = owner_ ? owner_->ColumnCount() : 1;
  std::vector<std::string_view> texts;
  for (int c = 1; c < columns; ++c) texts.push_back(source.Text(row, c));
  while (!texts.empty() && texts.back().empty()) texts.pop_back();
  AssignText(key_, source.Key(row));
  AssignText(text_, source.Text(row, 0));
  StoreSubs(texts.size(), [&](size_t i) { return std::pair<std::string_view, std::string_view>(texts[i], {}); },
            /*from_own_buffer=*/false);
  sourced_ = 0;
}

void ListItem::SetText(std::string text) {
  KeepTexts();
  text_ = std::move(text);
  derived_.clear();
  if (owner_) owner_->RowTextChanged(0);
}

template <class Pieces>
void ListItem::StoreSubs(size_t count, Pieces piece, bool from_own_buffer) {
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) {
    const auto& text = piece(i);
    length += text.first.size() + text.second.size();
  }
  if (length > UINT32_MAX) throw errors::InvalidPropertyValue();
  // The ends take as few bytes as the texts' length allows: most rows'
  // texts are short, and one byte an end keeps them in the smallest block.
  const uint32_t width = length <= UINT8_MAX ? 0 : length <= UINT16_MAX ? 1 : 2;
  const size_t header = count << width;
  const size_t total = header + length;
  if (total > UINT32_MAX) throw errors::InvalidPropertyValue();
  std::unique_ptr<char[]> fresh;
  char* buffer = subs_.get();
  // Pieces may be views into this buffer (an edit of one sub-item): a new
  // buffer then, as when the old one is too small.
  if (total > subs_capacity_ || from_own_buffer) {
    fresh.reset(new char[std::max<size_t>(total, 1)]);
    buffer = fresh.get();
  }
  char* out = buffer + header;
  for (size_t i = 0; i < count; ++i) {
    const auto& text = piece(i);
    out = CopyText(CopyText(out, text.first), text.second);
    const auto end = static_cast<uint32_t>(out - (buffer + header));
    char* at = buffer + (i << width);
    if (width == 0) {
      *at = static_cast<char>(end);
    } else if (width == 1) {
      const auto e = static_cast<uint16_t>(end);
      std::memcpy(at, &e, sizeof e);
    } else {
      std::memcpy(at, &end, sizeof end);
    }
  }
  if (fresh) {
    subs_ = std::move(fresh);
    subs_capacity_ = static_cast<uint32_t>(std::max<size_t>(total, 1));
  }
  sub_count_ = static_cast<uint32_t>(count);
  end_width_ = width;
}

std::string_view ListItem::SubItems(int index) const {
  if (index < 1 || (owner_ && index >= owner_->ColumnCount())) throw errors::InvalidPropertyValue();
  const ListRowShared::Rule* rule = block_ ? block_->shared->RuleOf(index) : nullptr;
  if (!rule) return Stored(index);
  for (const auto& [i, text] : derived_)
    if (i == index) return text;
  const bool marked = Stored(rule->marker) == rule->marker_text;
  std::string text = marked ? rule->marked_prefix : rule->plain_prefix;
  text += Stored(rule->source);
  return derived_.emplace_front(index, std::move(text)).second;
}

void ListItem::SetSubItem(int index, std::string text) {
  if (index < 1 || (owner_ && index >= owner_->ColumnCount())) throw errors::InvalidPropertyValue();
  if (block_ && block_->shared->RuleOf(index)) throw errors::PropertyReadOnly();
  KeepTexts();
  derived_.clear();
  // The row's texts are written again around the new one (empty ones for
  // any unset before it): edits are rare, rows many.
  const size_t slot = static_cast<size_t>(index - 1);
  const size_t count = std::max<size_t>(sub_count_, slot + 1);
  std::vector<std::pair<std::string_view, std::string_view>> pieces(count);
  for (size_t i = 0; i < count; ++i) pieces[i].first = i == slot ? std::string_view(text) : Sub(i);
  StoreSubs(count, [&](size_t i) -> const auto& { return pieces[i]; }, /*from_own_buffer=*/true);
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
  owner_->ensured_visible_ = Key();
  owner_->Notify(ChangeKind::EnsureVisible);
}

// ---- the store ----

ListItem& ListView::RowAt(uint32_t slot) const {
  return blocks_[slot / kBlockRows]->rows[slot % kBlockRows];
}

ListItem& ListView::NewRow(std::string_view key, std::string_view text, std::string_view icon,
                           std::string_view small_icon) {
  CheckIcon(icons_, icon);
  if (small_icons_ != icons_ || small_icon != icon) CheckIcon(small_icons_, small_icon);
  const size_t b = used_slots_ / kBlockRows;
  if (b == blocks_.size()) {
    blocks_.push_back(std::make_shared<ListRowBlock>());
    blocks_.back()->number = b;
    blocks_.back()->shared = shared_;
  }
  ListItem& item = blocks_[b]->rows[used_slots_ % kBlockRows];
  const uint16_t icon_number = IconNumber(icon);
  const uint16_t small_icon_number = small_icon == icon ? icon_number : IconNumber(small_icon);
  // A reused row keeps its buffers: the assignments below allocate only when
  // a text outgrows them. The slot is not handed out until AddRowDone.
  AssignText(item.key_, key);
  AssignText(item.text_, text);
  item.icon_ = icon_number;
  item.small_icon_ = small_icon_number;
  item.data_ = 0;
  item.sub_count_ = 0;
  item.sourced_ = 0;
  item.derived_.clear();
  return item;
}

void ListView::CheckIcon(const ImageList* images, std::string_view key) {
  if (!images || key.empty()) return;
  FoundIcon& found = found_icon_;
  if (found.images == images && found.generation == images->Generation() && found.key == key)
    return;
  CheckImageKey(images, key);
  found = {images, images->Generation(), std::string(key)};
}

// Rows mostly share a few icons: the last key found is tried first.
uint16_t ListView::IconNumber(std::string_view key) {
  ListRowShared& shared = *shared_;
  if (key.empty()) return 0;
  if (shared.icons[last_icon_] == key) return last_icon_;
  auto it = shared.icon_numbers.find(std::string(key));
  if (it == shared.icon_numbers.end()) {
    if (shared.icons.size() > UINT16_MAX) throw errors::InvalidPropertyValue();
    const auto number = static_cast<uint16_t>(shared.icons.size());
    shared.icons.emplace_back(key);
    it = shared.icon_numbers.emplace(std::string(key), number).first;
  }
  last_icon_ = it->second;
  return last_icon_;
}

void ListView::AddRowDone(ListItem& item, uint32_t key_hash) {
  if (!item.key_.empty()) {
    EnsureKeyIndex();
    const std::string& key = item.key_;
    const uint32_t there = by_key_.Insert(static_cast<uint32_t>(used_slots_), key_hash,
                                          [&](uint32_t slot) { return RowAt(slot).Key() == key; });
    if (there != HashIndex::kNone) throw errors::KeyNotUnique();
  }
  const size_t b = used_slots_ / kBlockRows;
  ListRowBlock& block = *blocks_[b];
  ++used_slots_;
  ++block.live;
  item.owner_ = this;
  item.block_ = &block;
  ListRowBlock::Select(item, false);
  block.pos[&item - block.rows] = static_cast<uint32_t>(rows_.size());
  rows_.push_back(&item);
  if (sorted_) order_dirty_ = true;  // its sorted place is found when next needed
  Notify(ChangeKind::Rows);
}

void ListView::EnsureKeyIndex() const {
  if (keys_indexed_) return;
  keys_indexed_ = true;
  by_key_.Clear();
  // The rows are all a source's (EnsureKeyIndex is only owed then), whose
  // keys are unique: they go in by their hashes, and the index's place of
  // each is fetched some rows before it is filled. A key is read only to
  // tell whether it is empty, which a source's hash of the empty key
  // tells first.
  constexpr size_t kAhead = 8;
  static const uint32_t empty_hash = HashIndex::Hash({});
  struct Pending {
    uint32_t slot, hash;
  };
  Pending pending[kAhead];
  size_t count = 0;
  uint32_t slot = 0;
  ForEachSlot([&](const ListItem& r) {
    const uint32_t this_slot = slot++;
    if (r.owner_ != this) return;
    const uint32_t hash = r.KeyHash();
    if (hash == empty_hash && r.Key().empty()) return;
    by_key_.Prefetch(hash);
    Pending& p = pending[count % kAhead];
    if (count >= kAhead) by_key_.Insert(p.slot, p.hash);
    p = {this_slot, hash};
    ++count;
  });
  for (size_t i = count > kAhead ? count - kAhead : 0; i < count; ++i)
    by_key_.Insert(pending[i % kAhead].slot, pending[i % kAhead].hash);
}

void ListView::ShowSource(std::shared_ptr<const ListSource> source) {
  if (!source) throw qn::errors::InvalidArgument();
  const size_t n = source->Count();
  if (n > UINT32_MAX) throw errors::InvalidPropertyValue();
  // The icons are checked before anything changes.
  for (size_t i = 0; i < n; ++i) {
    const std::string_view icon = source->Icon(i);
    CheckIcon(icons_, icon);
    if (small_icons_ != icons_) CheckIcon(small_icons_, icon);
  }
  ClearItems();
  rows_.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t b = i / kBlockRows;
    if (b == blocks_.size()) {
      blocks_.push_back(std::make_shared<ListRowBlock>());
      blocks_.back()->number = b;
      blocks_.back()->shared = shared_;
    }
    ListRowBlock& block = *blocks_[b];
    const size_t at = i % kBlockRows;
    if (at == 0) {
      block.source = source;
      block.source_first = i;
    }
    ListItem& item = block.rows[at];
    if (!item.key_.empty()) item.key_.clear();
    if (!item.text_.empty()) item.text_.clear();
    const uint16_t icon = IconNumber(source->Icon(i));
    item.icon_ = item.small_icon_ = icon;
    item.data_ = 0;
    item.sub_count_ = 0;
    item.sourced_ = 1;
    item.selected_ = 0;
    if (!item.derived_.empty()) item.derived_.clear();
    item.owner_ = this;
    item.block_ = &block;
    block.pos[at] = static_cast<uint32_t>(i);
    ++block.live;
    rows_.push_back(&item);
  }
  used_slots_ = n;
  keys_indexed_ = n == 0;
  source_ = std::move(source);
  source_removals_ = removals_;
  if (sorted_ && n > 0) order_dirty_ = true;
  Notify(ChangeKind::Rows);
}

const ListSource* ListView::Source() const {
  if (!source_ || removals_ != source_removals_ || used_slots_ != source_->Count() ||
      rows_.size() != used_slots_)
    return nullptr;
  return source_.get();
}

ListItem& ListView::SourceItem(size_t row) const {
  if (!Source() || row >= used_slots_) throw qn::errors::InvalidArgument();
  return RowAt(static_cast<uint32_t>(row));
}

void ListView::SwapSource(std::shared_ptr<const ListSource> source, std::span<const size_t> changed) {
  if (!source || !Source() || source->Count() != source_->Count()) throw qn::errors::InvalidArgument();
  for (const size_t row : changed)
    if (row >= used_slots_) throw qn::errors::InvalidArgument();
  for (const size_t row : changed) {
    const std::string_view icon = source->Icon(row);
    CheckIcon(icons_, icon);
    if (small_icons_ != icons_) CheckIcon(small_icons_, icon);
  }
  // Rows with texts of their own may differ from the new source too.
  std::vector<size_t> differ(changed.begin(), changed.end());
  ForEachSlot([&](const ListItem& r) {
    if (!r.sourced_) differ.push_back(static_cast<size_t>(ListRowBlock::SlotOf(r)));
  });
  // The slots are the source's rows: nothing was removed since ShowSource.
  if (keys_indexed_)
    for (const size_t row : differ) {
      const ListItem& r = RowAt(static_cast<uint32_t>(row));
      if (!r.Key().empty()) by_key_.Erase(static_cast<uint32_t>(row), HashIndex::Hash(r.Key()));
    }
  for (size_t b = 0; b * kBlockRows < used_slots_; ++b) blocks_[b]->source = source;
  source_ = std::move(source);
  bool sort_texts_changed = false;
  for (const size_t row : differ) {
    ListItem& r = RowAt(static_cast<uint32_t>(row));
    r.sourced_ = 1;
    r.sub_count_ = 0;
    r.derived_.clear();
    r.icon_ = r.small_icon_ = IconNumber(source_->Icon(row));
    sort_texts_changed = true;
    if (keys_indexed_ && !r.Key().empty()) {
      const std::string_view key = r.Key();
      by_key_.Insert(static_cast<uint32_t>(row), HashIndex::Hash(key),
                     [&](uint32_t s) { return RowAt(s).Key() == key; });
    }
  }
  if (sort_texts_changed) SortTextsChanged();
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
  if (shared_->first_derived != 0 &&
      static_cast<int64_t>(sub_items.size()) >= shared_->first_derived)
    throw errors::PropertyReadOnly();
  // The key's slot in the index is far away in memory at many rows: it is
  // fetched while the texts are copied, and used only then.
  const uint32_t hash = HashIndex::Hash(key);
  if (!key.empty()) by_key_.Prefetch(hash);
  ListItem& item = NewRow(key, text, icon, small_icon);
  item.StoreSubs(sub_items.size(), [&](size_t i) -> const SubItemText& { return sub_items[i]; },
                 /*from_own_buffer=*/false);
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

const std::vector<ListItem*>& ListView::Items() const {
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
  EnsureKeyIndex();
  const uint32_t slot =
      by_key_.Find(HashIndex::Hash(key), [&](uint32_t s) { return RowAt(s).Key() == key; });
  return slot == HashIndex::kNone ? nullptr : &RowAt(slot);
}

std::vector<ListItem*> ListView::FindItems(std::span<const std::string> keys) const {
  // Rows of a source not indexed yet, and far fewer keys than rows (a
  // selection restored after a rebuild): one pass over the rows against an
  // index of the keys costs less than indexing every row.
  if (!keys_indexed_ && keys.size() * 4 < rows_.size()) return FindByScan(keys);
  EnsureKeyIndex();
  std::vector<uint32_t> hashes(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    hashes[i] = HashIndex::Hash(keys[i]);
    if (!keys[i].empty()) by_key_.Prefetch(hashes[i]);
  }
  // Then each key's row, fetched a few keys ahead of comparing its key.
  constexpr size_t kAhead = 8;
  std::vector<ListItem*> found(keys.size());
  auto find = [&](size_t i) -> ListItem* {
    if (keys[i].empty()) return nullptr;
    const std::string& key = keys[i];
    const uint32_t slot =
        by_key_.Find(hashes[i], [&](uint32_t s) { return RowAt(s).Key() == key; });
    return slot == HashIndex::kNone ? nullptr : &RowAt(slot);
  };
  const ListSource* source = Source();
  auto prefetch_row = [&](size_t i) {
    if (keys[i].empty()) return;
    const uint32_t slot = by_key_.Find(hashes[i], [](uint32_t) { return true; });
    if (slot == HashIndex::kNone) return;
    __builtin_prefetch(&RowAt(slot));
    if (source) source->Prefetch(slot, -1);  // a source's rows are its rows by slot
  };
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i + kAhead < keys.size()) prefetch_row(i + kAhead);
    found[i] = find(i);
  }
  return found;
}

std::vector<ListItem*> ListView::FindByScan(std::span<const std::string> keys) const {
  std::vector<ListItem*> found(keys.size());
  HashIndex wanted;  // keys by their place in keys; a key given twice is found for the first
  std::vector<uint32_t> first(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    first[i] = static_cast<uint32_t>(i);
    if (keys[i].empty()) continue;
    const std::string& key = keys[i];
    const uint32_t there = wanted.Insert(static_cast<uint32_t>(i), HashIndex::Hash(key),
                                         [&](uint32_t k) { return keys[k] == key; });
    if (there != HashIndex::kNone) first[i] = there;
  }
  // The rows whose key's hash is one of the keys', in the rows' order;
  // then their keys are compared, each fetched some rows ahead, so that
  // keys lying apart in memory are waited on together.
  struct Candidate {
    ListItem* row;
    uint32_t hash;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(keys.size());
  ForEachSlot([&](ListItem& r) {
    if (r.owner_ != this) return;
    const uint32_t hash = r.KeyHash();
    if (wanted.Find(hash, [](uint32_t) { return true; }) != HashIndex::kNone)
      candidates.push_back({&r, hash});
  });
  constexpr size_t kAhead = 8;
  for (size_t c = 0; c < candidates.size(); ++c) {
    if (c + kAhead < candidates.size()) candidates[c + kAhead].row->PrefetchKey();
    ListItem& r = *candidates[c].row;
    const uint32_t k = wanted.Find(candidates[c].hash, [&](uint32_t n) { return keys[n] == r.Key(); });
    if (k != HashIndex::kNone && !found[k]) found[k] = &r;
  }
  for (size_t i = 0; i < keys.size(); ++i)
    if (first[i] != i) found[i] = found[first[i]];
  return found;
}

void ListView::Detach(ListItem& item) {
  if (item.selected_) {
    --selected_count_;
    ListRowBlock::Mark(item, false);  // the row keeps its state for whoever holds it
  }
  if (focused_ == &item) focused_ = nullptr;
  if (editing_.get() == &item) AbandonEdit();
  if (keys_indexed_ && !item.Key().empty())
    by_key_.Erase(ListRowBlock::SlotOf(item), HashIndex::Hash(item.Key()));
  item.owner_ = nullptr;
  --item.block_->live;
}

void ListView::RemoveItem(int index) {
  ListItem& item = Item(index);
  size_t slot = ListRowBlock::Pos(item);
  ++removals_;
  Detach(item);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(slot));
  Renumber(slot);
  FreeBlockIfEmpty(item.block_);
  Notify(ChangeKind::Rows);
}

void ListView::RemoveItem(std::string_view key) { RemoveItem(Item(key).Index()); }

void ListView::UpdateRow(ListItem& item, std::string_view key, std::string_view text,
                         std::span<const SubItemText> sub_items) {
  if (item.owner_ != this) throw qn::errors::InvalidArgument();
  if (!sub_items.empty() && static_cast<int64_t>(sub_items.size()) >= ColumnCount())
    throw errors::InvalidPropertyValue();
  if (shared_->first_derived != 0 &&
      static_cast<int64_t>(sub_items.size()) >= shared_->first_derived)
    throw errors::PropertyReadOnly();
  const bool new_key = key != item.Key();
  if (new_key) {
    if (ListItem* other = FindItem(key); other && other != &item) throw errors::KeyNotUnique();
  }
  // Whether the texts the sort reads may differ now (a joined text counts
  // as changed).
  auto changed = [&](int column) {
    if (column < 0 || column >= ColumnCount()) return false;
    if (column == 0) return text != item.Text();
    const auto slot = static_cast<size_t>(column - 1);
    if (slot >= sub_items.size()) return !item.Stored(column).empty();
    const SubItemText& t = sub_items[slot];
    return !t.second.empty() || t.first != item.Stored(column);
  };
  const ListRowShared::Rule* rule = shared_->RuleOf(sort_key_);
  const bool sort_texts_changed =
      rule ? changed(rule->source) || changed(rule->marker) : changed(sort_key_);
  if (new_key && !item.Key().empty())
    by_key_.Erase(ListRowBlock::SlotOf(item), HashIndex::Hash(item.Key()));
  // The texts may be views into the row's own buffers, or into its source.
  if (item.sourced_) {
    AssignText(item.key_, key);
    AssignText(item.text_, text);
  } else {
    if (new_key) AssignText(item.key_, key);
    if (text != item.text_) AssignText(item.text_, text);
  }
  item.StoreSubs(sub_items.size(), [&](size_t i) -> const SubItemText& { return sub_items[i]; },
                 /*from_own_buffer=*/true);
  item.sourced_ = 0;
  if (new_key && !item.key_.empty()) {
    const std::string& k = item.key_;
    by_key_.Insert(ListRowBlock::SlotOf(item), HashIndex::Hash(k),
                   [&](uint32_t slot) { return RowAt(slot).Key() == k; });
  }
  item.derived_.clear();
  if (sort_texts_changed) SortTextsChanged();
  Notify(ChangeKind::Rows);
}

bool ListView::InAddOrder() const {
  if (!sorted_) return add_order_ == AddOrder::Kept;
  if (order_dirty_) return SortKeepsAddOrder();
  return add_order_ == AddOrder::Kept ||
         (add_order_ == AddOrder::Sorted && add_order_key_ == sort_key_ &&
          add_order_dir_ == sort_order_);
}

void ListView::RestoreAddOrder() {
  rows_.clear();
  ForEachSlot([&](ListItem& r) {
    if (r.owner_ == this) rows_.push_back(&r);
  });
  Renumber(0);
  add_order_ = AddOrder::Kept;
  if (sorted_) order_dirty_ = true;
  Notify(ChangeKind::Order);
}

void ListView::ClearItems() {
  if (editing_) AbandonEdit();
  DropSlowClick();
  ++removals_;
  add_order_ = AddOrder::Kept;
  source_.reset();
  rows_.clear();
  // Blocks nobody holds a row of are filled again from the start; the others
  // are left to their holders, their rows told they have left the list. A
  // row of a block filled again is not walked before it is added anew.
  std::erase_if(blocks_, [&](const auto& b) {
    if (b.use_count() == 1) return false;
    const size_t first = b->number * kBlockRows;
    for (size_t i = 0; first + i < used_slots_ && i < kBlockRows; ++i) b->rows[i].owner_ = nullptr;
    return true;
  });
  NumberBlocks(0);
  for (auto& b : blocks_) {
    b->live = 0;
    b->source.reset();
    std::fill(std::begin(b->selected), std::end(b->selected), 0);
  }
  used_slots_ = 0;
  by_key_.Clear();
  keys_indexed_ = true;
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
