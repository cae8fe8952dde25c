#include "platform/controls/ListView.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/controls/Errors.h"
#include "platform/controls/Form.h"
#include "platform/controls/ImageList.h"
#include "platform/text.h"

namespace qn::controls {

namespace {

constexpr double kRowHeight = 240;
constexpr double kHeaderHeight = 285;

constexpr std::array<unsigned char, 256> MakeLower() {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
  return t;
}
constexpr auto kLower = MakeLower();

// Appends text folded for comparison: ASCII through the table, anything
// else through ICU.
void AppendFolded(std::string& out, std::string_view text) {
  const size_t start = out.size();
  out.resize(start + text.size());
  unsigned char high = 0;
  char* dst = out.data() + start;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    high |= c;
    *dst++ = static_cast<char>(kLower[c]);
  }
  if (high & 0x80) {
    out.resize(start);
    out += qn::text::FoldCase(text);
  }
}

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

// The first 8 bytes of text as a big-endian integer, zero-padded: integers
// compare as the bytes do.
uint64_t Head(std::string_view text) {
  uint64_t h = 0;
  for (size_t i = 0; i < 8; ++i)
    h = (h << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  return h;
}

}  // namespace

// 256 rows of 192 bytes: a block is one allocation of some 50 KB.
constexpr size_t kBlockRows = 256;

static_assert(sizeof(ListItem) == 192, "a row is three cache lines");

struct ListRowBlock : std::enable_shared_from_this<ListRowBlock> {
  ListItem rows[kBlockRows];
  // Each row's position in display order, from 0. Kept here rather than in
  // the rows, so that renumbering after a sort writes 1 KB a block instead
  // of a cache line a row.
  uint32_t pos[kBlockRows];
  size_t live = 0;  // rows of this block now in the list
  static uint32_t& Pos(const ListItem& r) { return r.block_->pos[&r - r.block_->rows]; }
};

// Sorts entries by head, keeping the order of equal heads; descending turns
// the order of heads round. Passes over a byte all heads share are skipped.
template <class Entry>
void RadixSortByHead(std::vector<Entry>& entries, std::vector<Entry>& scratch, bool descending) {
  const size_t n = entries.size();
  std::array<std::array<size_t, 256>, 8> counts{};
  for (const Entry& e : entries)
    for (size_t b = 0; b < 8; ++b) ++counts[b][(e.head >> (8 * b)) & 0xFF];
  scratch.resize(n);
  for (size_t b = 0; b < 8; ++b) {
    auto& count = counts[b];
    if (std::find(count.begin(), count.end(), n) != count.end()) continue;
    // Bucket starts; a descending sort fills the buckets from the top byte down.
    size_t start = 0;
    for (size_t i = 0; i < 256; ++i) {
      size_t& c = count[descending ? 255 - i : i];
      const size_t size = c;
      c = start;
      start += size;
    }
    for (const Entry& e : entries) scratch[count[(e.head >> (8 * b)) & 0xFF]++] = e;
    entries.swap(scratch);
  }
}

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

// ---- ColumnHeader ----

void ColumnHeader::SetText(std::string text) {
  text_ = std::move(text);
  if (owner_) owner_->Notify(ChangeKind::Columns);
}

void ColumnHeader::SetWidth(double width) {
  width_ = width;
  if (owner_) owner_->Notify(ChangeKind::Columns);
}

// ---- ListView ----

ListView::ListView(Form* form, const ControlDecl& decl) : Control(form, decl) {
  ListView::Reset();
}

ListView::~ListView() {
  ForEachSlot([](ListItem& r) { r.owner_ = nullptr; });
  for (auto& c : columns_) c->owner_ = nullptr;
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

void ListView::Reset() {
  Control::Reset();
  editing_.reset();
  editor_text_.clear();
  ClearItems();
  // An unloaded window gives its memory back.
  blocks_ = {};
  sort_keys_ = {};
  sort_spans_ = {};
  sort_slots_ = {};
  sort_entries_ = {};
  sort_scratch_ = {};
  sorted_rows_ = {};
  ClearColumns();
  multi_select_ = Declaration().flags & kMultiSelect;
  label_edit_ = (Declaration().flags & kManualLabelEdit) ? kLabelEditManual : kLabelEditAutomatic;
  view_ = kViewReport;
  sorted_ = false;
  sort_key_ = 0;
  sort_order_ = kSortAscending;
  icons_ = small_icons_ = nullptr;
  ensured_visible_.clear();
}

ColumnHeader& ListView::AddColumn(std::string text, double width, std::string key) {
  auto c = std::make_shared<ColumnHeader>();
  c->owner_ = this;
  c->index_ = ColumnCount() + 1;
  c->key_ = std::move(key);
  c->text_ = std::move(text);
  c->width_ = width;
  columns_.push_back(c);
  Notify(ChangeKind::Columns);
  return *c;
}

ColumnHeader& ListView::Column(int index) const {
  if (index < 1 || index > ColumnCount()) throw errors::IndexOutOfBounds();
  return *columns_[static_cast<size_t>(index - 1)];
}

void ListView::ClearColumns() {
  for (auto& c : columns_) c->owner_ = nullptr;
  columns_.clear();
  Notify(ChangeKind::Columns);
}

ListItem& ListView::NewRow(std::string_view key, std::string_view text, std::string_view icon,
                           std::string_view small_icon) {
  CheckImageKey(icons_, icon);
  if (small_icons_ != icons_ || small_icon != icon) CheckImageKey(small_icons_, small_icon);
  const size_t b = used_slots_ / kBlockRows;
  if (b == blocks_.size()) blocks_.push_back(std::make_shared<ListRowBlock>());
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

void ListView::AddRowDone(ListItem& item, uint64_t key_hash) {
  if (!item.key_.empty() && !by_key_.Insert(&item, key_hash)) throw errors::KeyNotUnique();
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
  const uint64_t hash = KeyIndex<ListItem>::Hash(key);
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
  const uint64_t hash = KeyIndex<ListItem>::Hash(key);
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
  std::rotate(it, it + 1, blocks_.end());
  used_slots_ -= kBlockRows;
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
  return key.empty() ? nullptr : by_key_.Find(key);
}

void ListView::Detach(ListItem& item) {
  if (item.selected_) --selected_count_;
  if (focused_ == &item) focused_ = nullptr;
  if (editing_.get() == &item) AbandonEdit();
  if (!item.key_.empty()) by_key_.Erase(item.key_);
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
  ForEachSlot([](ListItem& r) { r.owner_ = nullptr; });
  rows_.clear();
  // Blocks nobody holds a row of are filled again from the start; the others
  // are left to their holders.
  std::erase_if(blocks_, [](const auto& b) { return b.use_count() != 1; });
  for (auto& b : blocks_) b->live = 0;
  used_slots_ = 0;
  by_key_.Clear();
  focused_ = nullptr;
  selected_count_ = 0;
  order_dirty_ = false;
  Notify(ChangeKind::Rows);
}

std::vector<ListItem*> ListView::SelectedItems() const {
  std::vector<ListItem*> out;
  if (selected_count_ == 0) return out;
  // The usual case, one selected row that has the focus, needs no walk.
  if (selected_count_ == 1 && focused_ && focused_->selected_) return {focused_};
  out.reserve(static_cast<size_t>(selected_count_));
  for (auto& r : Items())
    if (r->selected_) out.push_back(r.get());
  return out;
}

ListItem* ListView::SelectedItem() const {
  if (selected_count_ == 0) return nullptr;
  if (focused_ && focused_->selected_) return focused_;
  for (auto& r : Items())
    if (r->selected_) return r.get();
  return nullptr;
}

void ListView::SetSelectedItem(ListItem* item) {
  if (item && item->owner_ != this) throw qn::errors::InvalidArgument();
  focused_ = item;
  if (item) SelectionChanged(*item, true);
  Notify(ChangeKind::Selection);
}

void ListView::SelectionChanged(ListItem& item, bool selected) {
  if (selected && !multi_select_ && selected_count_ > 0) {
    for (auto& r : rows_)
      if (r->selected_ && r.get() != &item) {
        r->selected_ = false;
        --selected_count_;
      }
  }
  if (item.selected_ != selected) {
    item.selected_ = selected;
    selected_count_ += selected ? 1 : -1;
  }
  Notify(ChangeKind::Selection);
}

void ListView::ClearSelection() {
  if (selected_count_ == 0) return;
  for (auto& r : rows_) r->selected_ = false;
  selected_count_ = 0;
  Notify(ChangeKind::Selection);
}

void ListView::SelectAlone(ListItem& item) {
  ClearSelection();
  SelectionChanged(item, true);
}

void ListView::SetMultiSelect(bool multi) {
  multi_select_ = multi;
  Notify(ChangeKind::MultiSelect);
}

void ListView::SetView(int view) {
  if (view < kViewIcon || view > kViewReport) throw errors::InvalidPropertyValue();
  view_ = view;
  Notify(ChangeKind::View);
}

void ListView::SetSorted(bool sorted) {
  if (sorted && !sorted_) order_dirty_ = true;
  sorted_ = sorted;
  Notify(ChangeKind::Sort);
}

void ListView::SetSortKey(int key) {
  if (key < 0) throw errors::InvalidPropertyValue();
  if (key != sort_key_) order_dirty_ = sorted_;
  sort_key_ = key;
  Notify(ChangeKind::Sort);
}

void ListView::SetSortOrder(int order) {
  if (order != kSortAscending && order != kSortDescending) throw errors::InvalidPropertyValue();
  if (order != sort_order_) order_dirty_ = sorted_;
  sort_order_ = order;
  Notify(ChangeKind::Sort);
}

void ListView::SetLabelEdit(int mode) {
  if (mode != kLabelEditAutomatic && mode != kLabelEditManual) throw errors::InvalidPropertyValue();
  label_edit_ = mode;
  Notify(ChangeKind::LabelEdit);
}

void ListView::RowTextChanged(int column) {
  if (sorted_ && column == sort_key_) order_dirty_ = true;
  Notify(ChangeKind::Rows);
}

void ListView::Renumber(size_t from) const {
  for (size_t i = from; i < rows_.size(); ++i)
    ListRowBlock::Pos(*rows_[i]) = static_cast<uint32_t>(i);
}

void ListView::EnsureOrder() const {
  if (order_dirty_) SortNow();
}

void ListView::SortNow() const {
  order_dirty_ = false;
  const size_t n = rows_.size();
  const int key = sort_key_;
  // The keys, case-folded, go into one buffer first, gathered in memory
  // order: the sort then reads bytes that sit together instead of chasing
  // every row.
  sort_keys_.clear();
  sort_spans_.resize(n);
  sort_slots_.resize(n);
  uint32_t slot = 0;
  ForEachSlot([&](const ListItem& r) {
    const uint32_t this_slot = slot++;
    if (r.owner_ != this) return;
    const size_t offset = sort_keys_.size();
    AppendFolded(sort_keys_, key == 0 ? std::string_view(r.text_)
                                      : r.Sub(static_cast<size_t>(key - 1)));
    const uint32_t pos = ListRowBlock::Pos(r);
    sort_spans_[pos] = {offset, sort_keys_.size() - offset};
    sort_slots_[pos] = this_slot;
  });
  const char* base = sort_keys_.data();
  auto key_of = [&](size_t pos) {
    return std::string_view(base + sort_spans_[pos].offset, sort_spans_[pos].length);
  };
  // Keys of one column often share a long start ("BDrawing-"); past it, the
  // next 8 bytes as one integer decide nearly every comparison.
  size_t common = n ? key_of(0).size() : 0;
  for (size_t i = 1; i < n && common > 0; ++i) {
    std::string_view a = key_of(0).substr(0, common), b = key_of(i);
    common = static_cast<size_t>(
        std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
  }
  sort_entries_.resize(n);
  for (size_t i = 0; i < n; ++i)
    sort_entries_[i] = {Head(key_of(i).substr(common)), static_cast<uint32_t>(i)};
  // By the heads first, byte by byte from the last (a stable radix sort),
  // then by the rest of the keys within each run of equal heads. Equal keys
  // keep their order before the sort: the sort is stable either way.
  const bool descending = sort_order_ == kSortDescending;
  RadixSortByHead(sort_entries_, sort_scratch_, descending);
  auto tail = [&](uint32_t pos) { return key_of(pos).substr(common); };
  for (size_t begin = 0, end; begin < n; begin = end) {
    end = begin + 1;
    while (end < n && sort_entries_[end].head == sort_entries_[begin].head) ++end;
    if (end - begin < 2) continue;
    std::sort(sort_entries_.begin() + static_cast<std::ptrdiff_t>(begin),
              sort_entries_.begin() + static_cast<std::ptrdiff_t>(end),
              [&](const SortEntry& a, const SortEntry& b) {
                if (int c = tail(a.row).compare(tail(b.row))) return descending ? c > 0 : c < 0;
                return a.row < b.row;
              });
  }
  sorted_rows_.clear();
  sorted_rows_.reserve(n);
  for (const SortEntry& e : sort_entries_) {
    const uint32_t s = sort_slots_[e.row];
    blocks_[s / kBlockRows]->pos[s % kBlockRows] = static_cast<uint32_t>(sorted_rows_.size());
    sorted_rows_.push_back(std::move(rows_[e.row]));
  }
  rows_.swap(sorted_rows_);
  sorted_rows_.clear();
  const_cast<ListView*>(this)->Notify(ChangeKind::Order);
}

// ---- label editing ----

void ListView::StartLabelEdit() {
  ListItem* item = SelectedItem();
  if (!item) return;
  if (focused_ != item) {
    focused_ = item;
    Notify(ChangeKind::Selection);
  }
  if (GetForm() && !HasFocus()) {
    if (!qn::IgnoreFailures([&] { SetFocus(); })) return;
    if (focused_ != item || !StillLive()) return;
  }
  BeginEdit(*item);
}

void ListView::BeginEdit(ListItem& item) {
  if (editing_) AbandonEdit();
  auto keep = item.Share();
  bool cancel = false;
  Raise(OnBeforeLabelEdit, cancel);
  if (cancel || item.owner_ != this || !StillLive()) return;
  editing_ = keep;
  editor_text_ = item.text_;
  Notify(ChangeKind::Editor);
}

void ListView::AbandonEdit() {
  if (!editing_) return;
  editing_.reset();
  editor_text_.clear();
  Notify(ChangeKind::Editor);
}

void ListView::LosingFocus() { AbandonEdit(); }

void ListView::StateChanged() {
  if (!EffectivelyEnabled() || !EffectivelyVisible()) AbandonEdit();
}

UserResult ListView::UserTypeInEditor(std::string text) {
  if (auto r = CheckUser(); !r) return r;
  if (!editing_) return UserResult::Refused(Name() + " has no label edit open");
  editor_text_ = std::move(text);
  Notify(ChangeKind::Editor);
  return UserResult::Done();
}

UserResult ListView::UserEndEdit() {
  if (auto r = CheckUser(); !r) return r;
  if (!editing_) return UserResult::Refused(Name() + " has no label edit open");
  auto item = std::move(editing_);
  std::string text = std::move(editor_text_);
  editing_.reset();
  editor_text_.clear();
  Notify(ChangeKind::Editor);
  bool cancel = false;
  auto keep = Guard();
  Raise(OnAfterLabelEdit, cancel, text);
  if (!cancel && item->owner_ == this) item->SetText(std::move(text));
  return UserResult::Done();
}

UserResult ListView::UserAbandonEdit() {
  if (auto r = CheckUser(); !r) return r;
  if (!editing_) return UserResult::Refused(Name() + " has no label edit open");
  AbandonEdit();
  return UserResult::Done();
}

UserResult ListView::UserEditLabel(std::string text) {
  if (auto r = UserTypeInEditor(std::move(text)); !r) return r;
  return UserEndEdit();
}

// ---- mouse ----

void ListView::PointOf(const ListItem* item, double& x, double& y) const {
  x = 120;
  double top = view_ == kViewReport ? kHeaderHeight : 0;
  y = item ? top + static_cast<double>(item->Index() - 1) * kRowHeight + kRowHeight / 2
           : top + static_cast<double>(ItemCount()) * kRowHeight + kRowHeight / 2;
}

UserResult ListView::ClickPath(ListItem& item, int button, int shift) {
  auto keep = Guard();
  auto keep_item = item.Share();
  AbandonEdit();
  if (GetForm() && !HasFocus()) {
    (void)UserFocus();
    if (!StillLive()) return UserResult::Done();
  }
  double x, y;
  PointOf(&item, x, y);
  if (GetForm()) GetForm()->SetMousePosition({FormLeft() + x, FormTop() + y});
  Raise(OnMouseDown, button, shift, x, y);
  if (!StillLive()) return UserResult::Done();
  if (item.owner_ == this) {
    bool ctrl = (shift & kCtrlMask) && multi_select_;
    if (button == kLeftButton && ctrl) {
      SelectionChanged(item, !item.selected_);
    } else if (button == kRightButton && item.selected_) {
      // keeps the whole selection
    } else {
      SelectAlone(item);
    }
    focused_ = &item;
    Notify(ChangeKind::Selection);
    Raise(OnItemClick, item);
    if (!StillLive()) return UserResult::Done();
  }
  Raise(OnMouseUp, button, shift, x, y);
  return UserResult::Done();
}

UserResult ListView::UserClickItem(std::string_view key, int button, int shift) {
  if (auto r = CheckUser(); !r) return r;
  ListItem* item = FindItem(key);
  if (!item) return UserResult::Refused(Name() + " has no row " + std::string(key));
  return ClickPath(*item, button, shift);
}

UserResult ListView::UserClickLabel(std::string_view key) {
  if (auto r = CheckUser(); !r) return r;
  ListItem* item = FindItem(key);
  if (!item) return UserResult::Refused(Name() + " has no row " + std::string(key));
  bool was_alone = focused_ == item && item->selected_ && selected_count_ == 1;
  auto keep = Guard();
  auto keep_item = item->Share();
  auto r = ClickPath(*item, kLeftButton, 0);
  if (was_alone && label_edit_ == kLabelEditAutomatic && StillLive() && item->owner_ == this &&
      focused_ == item)
    BeginEdit(*item);
  return r;
}

UserResult ListView::UserDoubleClickItem(std::string_view key) {
  if (auto r = CheckUser(); !r) return r;
  ListItem* item = FindItem(key);
  if (!item) return UserResult::Refused(Name() + " has no row " + std::string(key));
  auto keep = Guard();
  auto keep_item = item->Share();
  ClickPath(*item, kLeftButton, 0);
  if (!StillLive()) return UserResult::Done();
  double x, y;
  PointOf(item->owner_ == this ? item : nullptr, x, y);
  Raise(OnDblClick);
  if (!StillLive()) return UserResult::Done();
  Raise(OnMouseUp, kLeftButton, 0, x, y);
  return UserResult::Done();
}

UserResult ListView::UserClickEmpty(int button, int shift) {
  if (auto r = CheckUser(); !r) return r;
  auto keep = Guard();
  AbandonEdit();
  if (GetForm() && !HasFocus()) {
    (void)UserFocus();
    if (!StillLive()) return UserResult::Done();
  }
  double x, y;
  PointOf(nullptr, x, y);
  if (GetForm()) GetForm()->SetMousePosition({FormLeft() + x, FormTop() + y});
  Raise(OnMouseDown, button, shift, x, y);
  if (!StillLive()) return UserResult::Done();
  if (!(shift & kCtrlMask)) ClearSelection();
  Raise(OnMouseUp, button, shift, x, y);
  return UserResult::Done();
}

UserResult ListView::UserClickHeader(int column) {
  if (auto r = CheckUser(); !r) return r;
  if (view_ != kViewReport) return UserResult::Refused(Name() + " shows no column headers");
  if (column < 1 || column > ColumnCount())
    return UserResult::Refused(Name() + " has no column " + std::to_string(column));
  auto header = columns_[static_cast<size_t>(column - 1)];
  if (header->width_ <= 0)
    return UserResult::Refused("column " + std::to_string(column) + " of " + Name() + " is hidden");
  AbandonEdit();
  Raise(OnColumnClick, *header);
  return UserResult::Done();
}

}  // namespace qn::controls
