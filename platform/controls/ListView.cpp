#include "platform/controls/ListView.h"

#include <algorithm>
#include <array>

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

}  // namespace

// ---- ListItem ----

void ListItem::SetText(std::string text) {
  text_ = std::move(text);
  if (owner_) owner_->RowTextChanged(0);
}

std::string_view ListItem::Sub(size_t slot) const {
  if (slot >= sub_ends_.size()) return {};
  size_t begin = slot == 0 ? 0 : sub_ends_[slot - 1];
  return std::string_view(subs_).substr(begin, sub_ends_[slot] - begin);
}

std::string_view ListItem::SubItems(int index) const {
  if (index < 1 || (owner_ && index >= owner_->ColumnCount())) throw errors::InvalidPropertyValue();
  return Sub(static_cast<size_t>(index - 1));
}

void ListItem::SetSubItem(int index, std::string text) {
  if (index < 1 || (owner_ && index >= owner_->ColumnCount())) throw errors::InvalidPropertyValue();
  size_t slot = static_cast<size_t>(index - 1);
  while (sub_ends_.size() < slot) sub_ends_.push_back(static_cast<uint32_t>(subs_.size()));
  if (slot == sub_ends_.size()) {  // the usual case: filled in order
    if (slot == 0 && owner_ && subs_.capacity() < 64)  // one allocation for the row's texts
      subs_.reserve((text.size() + 16) * static_cast<size_t>(owner_->ColumnCount() - 1));
    subs_ += text;
    sub_ends_.push_back(static_cast<uint32_t>(subs_.size()));
  } else {
    size_t begin = slot == 0 ? 0 : sub_ends_[slot - 1];
    size_t old_length = sub_ends_[slot] - begin;
    subs_.replace(begin, old_length, text);
    auto delta = static_cast<int64_t>(text.size()) - static_cast<int64_t>(old_length);
    for (size_t i = slot; i < sub_ends_.size(); ++i)
      sub_ends_[i] = static_cast<uint32_t>(static_cast<int64_t>(sub_ends_[i]) + delta);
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
  return static_cast<int>(pos_) + 1;
}

void ListItem::EnsureVisible() {
  if (!owner_) return;
  owner_->ensured_visible_ = key_;
  owner_->Notify("EnsureVisible");
}

// ---- ColumnHeader ----

void ColumnHeader::SetText(std::string text) {
  text_ = std::move(text);
  if (owner_) owner_->Notify("Columns");
}

void ColumnHeader::SetWidth(double width) {
  width_ = width;
  if (owner_) owner_->Notify("Columns");
}

// ---- ListView ----

ListView::ListView(Form* form, const ControlDecl& decl) : Control(form, decl) {
  ListView::Reset();
}

ListView::~ListView() {
  for (auto& r : rows_) r->owner_ = nullptr;
  for (auto& c : columns_) c->owner_ = nullptr;
}

void ListView::Reset() {
  Control::Reset();
  editing_.reset();
  editor_text_.clear();
  ClearItems();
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
  Notify("Columns");
  return *c;
}

ColumnHeader& ListView::Column(int index) const {
  if (index < 1 || index > ColumnCount()) throw errors::IndexOutOfBounds();
  return *columns_[static_cast<size_t>(index - 1)];
}

void ListView::ClearColumns() {
  for (auto& c : columns_) c->owner_ = nullptr;
  columns_.clear();
  Notify("Columns");
}

ListItem& ListView::AddItem(std::string key, std::string text, std::string icon,
                            std::string small_icon) {
  CheckImageKey(icons_, icon);
  CheckImageKey(small_icons_, small_icon);
  auto item = std::make_shared<ListItem>();
  item->key_ = std::move(key);
  if (!item->key_.empty() && !by_key_.Insert(item.get())) throw errors::KeyNotUnique();
  item->owner_ = this;
  item->text_ = std::move(text);
  item->icon_ = std::move(icon);
  item->small_icon_ = std::move(small_icon);
  if (ColumnCount() > 1) item->sub_ends_.reserve(static_cast<size_t>(ColumnCount() - 1));
  item->pos_ = rows_.size();
  rows_.push_back(std::move(item));
  if (sorted_) order_dirty_ = true;  // its sorted place is found when next needed
  Notify("Rows");
  return *rows_.back();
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
}

void ListView::RemoveItem(int index) {
  ListItem& item = Item(index);
  size_t slot = item.pos_;
  auto keep = rows_[slot];
  Detach(item);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(slot));
  Renumber(slot);
  Notify("Rows");
}

void ListView::RemoveItem(std::string_view key) { RemoveItem(Item(key).Index()); }

void ListView::ClearItems() {
  if (editing_) AbandonEdit();
  for (auto& r : rows_) r->owner_ = nullptr;
  rows_.clear();
  by_key_.Clear();
  focused_ = nullptr;
  selected_count_ = 0;
  order_dirty_ = false;
  Notify("Rows");
}

std::vector<ListItem*> ListView::SelectedItems() const {
  std::vector<ListItem*> out;
  if (selected_count_ == 0) return out;
  out.reserve(static_cast<size_t>(selected_count_));
  for (auto& r : Items())
    if (r->selected_) out.push_back(r.get());
  return out;
}

void ListView::SetSelectedItem(ListItem* item) {
  if (item && item->owner_ != this) throw qn::errors::InvalidArgument();
  focused_ = item;
  if (item) SelectionChanged(*item, true);
  Notify("Selection");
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
  Notify("Selection");
}

void ListView::ClearSelection() {
  if (selected_count_ == 0) return;
  for (auto& r : rows_) r->selected_ = false;
  selected_count_ = 0;
  Notify("Selection");
}

void ListView::SelectAlone(ListItem& item) {
  ClearSelection();
  SelectionChanged(item, true);
}

void ListView::SetMultiSelect(bool multi) {
  multi_select_ = multi;
  Notify("MultiSelect");
}

void ListView::SetView(int view) {
  if (view < kViewIcon || view > kViewReport) throw errors::InvalidPropertyValue();
  view_ = view;
  Notify("View");
}

void ListView::SetSorted(bool sorted) {
  if (sorted && !sorted_) order_dirty_ = true;
  sorted_ = sorted;
  Notify("Sort");
}

void ListView::SetSortKey(int key) {
  if (key < 0) throw errors::InvalidPropertyValue();
  if (key != sort_key_) order_dirty_ = sorted_;
  sort_key_ = key;
  Notify("Sort");
}

void ListView::SetSortOrder(int order) {
  if (order != kSortAscending && order != kSortDescending) throw errors::InvalidPropertyValue();
  if (order != sort_order_) order_dirty_ = sorted_;
  sort_order_ = order;
  Notify("Sort");
}

void ListView::SetLabelEdit(int mode) {
  if (mode != kLabelEditAutomatic && mode != kLabelEditManual) throw errors::InvalidPropertyValue();
  label_edit_ = mode;
  Notify("LabelEdit");
}

void ListView::RowTextChanged(int column) {
  if (sorted_ && column == sort_key_) order_dirty_ = true;
  Notify("Rows");
}

void ListView::Renumber(size_t from) const {
  for (size_t i = from; i < rows_.size(); ++i) rows_[i]->pos_ = i;
}

void ListView::EnsureOrder() const {
  if (order_dirty_) SortNow();
}

void ListView::SortNow() const {
  order_dirty_ = false;
  const int key = sort_key_;
  auto text_of = [key](const ListItem& r) -> std::string_view {
    return key == 0 ? std::string_view(r.text_) : r.Sub(static_cast<size_t>(key - 1));
  };
  // The keys, case-folded, go into one contiguous buffer first: the sort
  // then compares bytes that sit together instead of chasing every row.
  std::string arena;
  struct Entry {
    size_t offset, length;
    ListItem* row;
  };
  std::vector<Entry> entries;
  entries.reserve(rows_.size());
  for (auto& r : rows_) {
    std::string_view t = text_of(*r);
    size_t offset = arena.size();
    if (qn::text::IsAscii(t)) {
      arena.append(t);
      for (size_t i = offset; i < arena.size(); ++i)
        arena[i] = static_cast<char>(kLower[static_cast<unsigned char>(arena[i])]);
    } else {
      arena += qn::text::FoldCase(t);
    }
    entries.push_back({offset, arena.size() - offset, r.get()});
  }
  const char* base = arena.data();
  auto view = [base](const Entry& e) { return std::string_view(base + e.offset, e.length); };
  if (sort_order_ == kSortAscending)
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& a, const Entry& b) { return view(a) < view(b); });
  else
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& a, const Entry& b) { return view(b) < view(a); });
  std::vector<std::shared_ptr<ListItem>> sorted;
  sorted.reserve(rows_.size());
  for (auto& e : entries) sorted.push_back(std::move(rows_[e.row->pos_]));
  rows_ = std::move(sorted);
  Renumber(0);
  const_cast<ListView*>(this)->Notify("Order");
}

// ---- label editing ----

void ListView::StartLabelEdit() {
  ListItem* item = focused_;
  if (!item) return;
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
  Notify("Editor");
}

void ListView::AbandonEdit() {
  if (!editing_) return;
  editing_.reset();
  editor_text_.clear();
  Notify("Editor");
}

void ListView::LosingFocus() { AbandonEdit(); }

void ListView::StateChanged() {
  if (!EffectivelyEnabled() || !EffectivelyVisible()) AbandonEdit();
}

UserResult ListView::UserTypeInEditor(std::string text) {
  if (auto r = CheckUser(); !r) return r;
  if (!editing_) return UserResult::Refused(Name() + " has no label edit open");
  editor_text_ = std::move(text);
  Notify("Editor");
  return UserResult::Done();
}

UserResult ListView::UserEndEdit() {
  if (auto r = CheckUser(); !r) return r;
  if (!editing_) return UserResult::Refused(Name() + " has no label edit open");
  auto item = std::move(editing_);
  std::string text = std::move(editor_text_);
  editing_.reset();
  editor_text_.clear();
  Notify("Editor");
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
    Notify("Selection");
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
