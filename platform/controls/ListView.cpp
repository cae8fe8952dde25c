// The list view's behaviour: columns, properties, selection and focus, the
// order (kept lazily, sorted by ListSort), label editing and the mouse. The
// rows themselves are kept by ListRows.cpp.
#include "platform/controls/ListView.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "platform/controls/Errors.h"
#include "platform/controls/Form.h"
#include "platform/controls/ImageList.h"
#include "platform/controls/ListRowBlock.h"
#include "platform/text.h"

namespace qn::controls {

namespace {

// Both heights feed PointOf alone, which turns a row into the point its mouse events report.
constexpr double kRowHeight = 240;
constexpr double kHeaderHeight = 285;

}  // namespace

// ---- ColumnHeader ----


void ColumnHeader::SetText(std::string text) {
  text_ = std::move(text);
  // A header is held by shared pointer and may outlive its list or be dropped by ClearColumns.
  // With no owner the new text is kept and nobody is told.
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
  // Rows and headers may still be held elsewhere once the list is gone. Clearing their back
  // pointers keeps them from calling into a destroyed list.
  ForEachSlot([](ListItem& r) { r.owner_ = nullptr; });
  for (auto& c : columns_) c->owner_ = nullptr;
}

void ListView::Reset() {
  Control::Reset();
  // The pending click and the open edit go before the rows they refer to. The edit is dropped
  // without raising OnAfterLabelEdit, so no handler runs halfway through a reset.
  DropSlowClick();
  editing_.reset();
  editor_text_.clear();
  ClearItems();
  // An unloaded window gives its memory back.
  blocks_ = {};
  // Must come before ClearColumns, which reads the derived-column rules through shared_.
  shared_ = std::make_shared<ListRowShared>();
  last_icon_ = 0;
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
  // Headers are numbered from 1, as Column expects: the first one added gets index 1 and sits at
  // columns_[0].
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
  // first_derived is the lowest derived column, and 0 means there is none. Column 0 can stand for
  // that because DeriveSubItem refuses to derive it.
  if (shared_->first_derived != 0) {
    // Asked before the rules are cleared, since SortDependsOn needs the rule of the sort key to
    // answer.
    const bool sorted_on_derived = SortDependsOn(-1);
    shared_->rules.clear();
    shared_->first_derived = 0;
    ForEachSlot([](ListItem& r) { r.derived_.clear(); });
    if (sorted_on_derived) SortTextsChanged();
  }
  Notify(ChangeKind::Columns);
}

bool ListView::IsDerived(int index) const { return shared_->RuleOf(index) != nullptr; }

// Makes sub-item `index` a text computed from two stored columns instead of one kept per row.
// Sub-items count from 0 for the row's own text, so a list of 3 columns can derive 1 or 2. Source
// and marker must be stored columns other than `index`, and the marker can't be column 0. Bad
// arguments throw before anything is changed.
void ListView::DeriveSubItem(int index, DerivedSubItem rule) {
  auto is_stored_column = [&](int c) { return c >= 0 && c < ColumnCount() && !IsDerived(c) && c != index; };
  if (index < 1 || index >= ColumnCount() || !is_stored_column(rule.source) ||
      rule.marker < 1 || !is_stored_column(rule.marker))
    throw errors::InvalidPropertyValue();
  auto& rules = shared_->rules;
  // A column that another rule reads can't become derived itself. With the check above, this keeps
  // rules one level deep, so a derived text needs only stored texts. Entries with a negative
  // source are skipped.
  for (const auto& r : rules)
    if (r.source >= 0 && (r.source == index || r.marker == index)) throw errors::InvalidPropertyValue();
  // Rules are indexed by column, so a rule for column 4 in an empty table grows it to 5 entries.
  if (rules.size() <= static_cast<size_t>(index)) rules.resize(static_cast<size_t>(index) + 1);
  rules[static_cast<size_t>(index)] = ListRowShared::Rule(std::move(rule));
  if (shared_->first_derived == 0 || index < shared_->first_derived) shared_->first_derived = index;
  // What rows made of the old texts is stale.
  ForEachSlot([](ListItem& r) { r.derived_.clear(); });
  if (sort_key_ == index) SortTextsChanged();
  Notify(ChangeKind::Rows);
}

// Whether the order follows column `column` (-1: whether the sort key is
// derived at all).
bool ListView::SortDependsOn(int column) const {
  // When the sort key is derived, its order also follows the columns its rule reads. Sorting on
  // column 3 with source 1 and marker 2, a change to 1, 2 or 3 matters and a change to 4 does not.
  if (column == sort_key_) return true;
  const ListRowShared::Rule* rule = shared_->RuleOf(sort_key_);
  return rule && (column < 0 || column == rule->source || column == rule->marker);
}

// ---- selection ----

std::vector<ListItem*> ListView::SelectedItems() const {
  std::vector<ListItem*> out;
  if (selected_count_ == 0) return out;
  // The usual case, one selected row that has the focus, needs no walk.
  if (selected_count_ == 1 && focused_ && focused_->selected_) return {focused_};
  // The selected rows are found by their blocks' bits, in memory order,
  // which reads them in sequence where display order after a sort would
  // jump about; their positions, marked in a bit set, then give display
  // order.
  EnsureOrder();
  // One bit per display position, rounded up to whole words: 130 rows take 3 words, and position
  // 129 is bit 1 of word 2. Reading the words upwards and clearing the lowest set bit each time
  // yields the rows in display order without sorting them.
  std::vector<uint64_t> at((rows_.size() + 63) / 64);
  ForEachSelected([&](const ListItem& r) {
    const uint32_t pos = ListRowBlock::Pos(r);
    at[pos / 64] |= uint64_t{1} << (pos % 64);
  });
  out.reserve(static_cast<size_t>(selected_count_));
  for (size_t w = 0; w < at.size(); ++w)
    for (uint64_t bits = at[w]; bits != 0; bits &= bits - 1)
      out.push_back(rows_[w * 64 + static_cast<size_t>(std::countr_zero(bits))]);
  return out;
}

// The focused row wins if it is selected; otherwise it is the selected row nearest the top in
// display order.
ListItem* ListView::SelectedItem() const {
  if (selected_count_ == 0) return nullptr;
  if (focused_ && focused_->selected_) return focused_;
  // Positions are out of date while a sort is pending, so they are settled before being compared.
  EnsureOrder();
  ListItem* first = nullptr;
  ForEachSelected([&](ListItem& r) {
    if (!first || ListRowBlock::Pos(r) < ListRowBlock::Pos(*first)) first = &r;
  });
  return first;
}

void ListView::SelectItems(std::span<ListItem* const> rows) {
  // Every row is checked before the first is selected, so a row of another list throws with the
  // selection untouched. Null entries are allowed.
  for (ListItem* r : rows)
    if (r && r->owner_ != this) throw qn::errors::InvalidArgument();
  if (!multi_select_) {
    for (ListItem* r : rows)
      if (r) r->SetSelected(true);
    return;
  }
  // The rows lie anywhere in memory: each is fetched a few steps ahead.
  constexpr size_t kAhead = 8;
  bool changed = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i + kAhead < rows.size() && rows[i + kAhead]) __builtin_prefetch(rows[i + kAhead], 1);
    ListItem* r = rows[i];
    // Skipping rows already selected also covers duplicates: {a, null, a} raises the count by one.
    // selected_count_ must match the blocks' bits, because other methods trust a count of 0 and
    // skip their walk.
    if (!r || r->selected_) continue;
    ListRowBlock::Select(*r, true);
    ++selected_count_;
    changed = true;
  }
  // One notice for the whole batch, and none if nothing changed.
  if (changed) Notify(ChangeKind::Selection);
}

// Moves the focus and selects the row. With multi-select the other selected rows stay selected;
// null clears only the focus and leaves the selection as it is.
void ListView::SetSelectedItem(ListItem* item) {
  if (item && item->owner_ != this) throw qn::errors::InvalidArgument();
  focused_ = item;
  if (item) SelectionChanged(*item, true);
  Notify(ChangeKind::Selection);
}

// Sets one row's selection and keeps selected_count_ in step. In single-select mode, selecting a
// row first unselects the others.
void ListView::SelectionChanged(ListItem& item, bool selected) {
  if (selected && !multi_select_ && selected_count_ > 0) {
    // Rows lose their selected bit while the walk is under way, so ForEachSelected has to tolerate
    // that. The item itself is passed over, so selecting it again does not count it twice.
    ForEachSelected([&](ListItem& r) {
      if (&r == &item) return;
      ListRowBlock::Select(r, false);
      --selected_count_;
    });
  }
  if (item.selected_ != selected) {
    ListRowBlock::Select(item, selected);
    selected_count_ += selected ? 1 : -1;
  }
  Notify(ChangeKind::Selection);
}

void ListView::ClearSelection() {
  if (selected_count_ == 0) return;
  ForEachSelected([](ListItem& r) { ListRowBlock::Select(r, false); });
  selected_count_ = 0;
  Notify(ChangeKind::Selection);
}

void ListView::SelectAlone(ListItem& item) {
  // Cleared first because in multi-select mode SelectionChanged would only add the row to those
  // already selected.
  ClearSelection();
  SelectionChanged(item, true);
}

// ---- properties ----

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
  // Only switching sorting on asks for a new order, and EnsureOrder does the work when the order
  // is next needed. Switching it off moves no row.
  if (sorted && !sorted_) order_dirty_ = true;
  sorted_ = sorted;
  Notify(ChangeKind::Sort);
}

void ListView::SetSortKey(int key) {
  if (key < 0) throw errors::InvalidPropertyValue();
  // A list that isn't sorted needs no new order for a new key; the key is remembered and used once
  // SetSorted turns sorting on.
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
  if (mode != kLabelEditAutomatic) DropSlowClick();
  Notify(ChangeKind::LabelEdit);
}

void ListView::RowTextChanged(int column) {
  // A text the sort key doesn't draw on leaves the order as it is, so editing other columns costs
  // no re-sort.
  if (SortDependsOn(column)) SortTextsChanged();
  Notify(ChangeKind::Rows);
}

// ---- order ----

void ListView::EnsureOrder() const {
  if (order_dirty_) SortNow();
}

// Gives the sort key as views into the row and the rule, so a derived text is never built for
// sorting. With a marked prefix "a " and a plain prefix "b ", the marked rows come first in
// ascending order, each group then ordered by its source text.
SortText ListView::SortTextOf(const ListItem& r) const {
  if (const ListRowShared::Rule* rule = shared_->RuleOf(sort_key_)) {
    const bool marked = r.Stored(rule->marker) == rule->marker_text;
    return {marked ? rule->marked_prefix : rule->plain_prefix, r.Stored(rule->source)};
  }
  return {r.Stored(sort_key_), {}};
}

void ListView::SortNow() const {
  // Cleared before the notice at the end, so that a call to EnsureOrder made in answer to it
  // doesn't sort again.
  order_dirty_ = false;
  add_order_ = SortKeepsAddOrder() ? AddOrder::Sorted : AddOrder::Lost;
  add_order_key_ = sort_key_;
  add_order_dir_ = sort_order_;
  const size_t n = rows_.size();
  // Each row's key as views of its texts, wherever they are (the row's
  // own, or its source's), handed to the sorter in memory order, by
  // position: nothing is copied but the first bytes of each. The storage is the sort's alone and goes with it: a
  // list at rest holds only its rows.
  StableSorter sorter;
  sorter.Begin(n);
  // Maps a row's position before the sort to its slot in the blocks. It is needed because the new
  // position must be written to the slot, while the sorter speaks only of positions.
  std::vector<uint32_t> slots(n);  // by position
  // The rows of a source are its rows in slot order: the source fetches
  // the text of the one some steps ahead.
  const ListSource* source = Source();
  const ListRowShared::Rule* rule = shared_->RuleOf(sort_key_);
  const int column = rule ? rule->source : sort_key_;
  constexpr uint32_t kTextsAhead = 8;
  uint32_t slot = 0;
  ForEachSlot([&](const ListItem& r) {
    // Numbered before the owner test, because a slot whose row has left the list still takes up
    // its place in the block. Counting only live rows would send later positions to the wrong
    // slots.
    const uint32_t this_slot = slot++;
    if (source) source->Prefetch(this_slot + kTextsAhead, column);
    if (r.owner_ != this) return;
    const uint32_t pos = ListRowBlock::Pos(r);
    sorter.Add(pos, SortTextOf(r));
    slots[pos] = this_slot;
  });
  const std::vector<uint32_t>& order = sorter.Finish(sort_order_ == kSortDescending);
  // Rows and their places are read in the new order, which jumps about:
  // each is fetched a few steps ahead.
  constexpr size_t kAhead = 16;
  std::vector<ListItem*> sorted_rows(n);
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      const uint32_t s = slots[order[i + kAhead]];
      __builtin_prefetch(&blocks_[s / kBlockRows]->pos[s % kBlockRows], 1);
    }
    // order[i] is the old position of the row that now comes i-th. For rows c, a, b the order is
    // 1, 2, 0, so i = 0 takes the row at old position 1, which is a. Both slots and rows_ are read
    // by old position, which is why the new sequence is built apart and swapped in afterwards.
    const uint32_t from = order[i];
    const uint32_t s = slots[from];
    blocks_[s / kBlockRows]->pos[s % kBlockRows] = static_cast<uint32_t>(i);
    sorted_rows[i] = rows_[from];
  }
  rows_.swap(sorted_rows);
  // Sorting is put off until a const reader needs the order, so the notice has to be sent from a
  // const method.
  const_cast<ListView*>(this)->Notify(ChangeKind::Order);
}

// ---- label editing ----

void ListView::StartLabelEdit() {
  DropSlowClick();
  ListItem* item = SelectedItem();
  if (!item) return;
  // The edit belongs to the focused row, so if the selected row found isn't the focused one, the
  // focus moves to it first.
  if (focused_ != item) {
    focused_ = item;
    Notify(ChangeKind::Selection);
  }
  if (GetForm() && !HasFocus()) {
    if (!qn::IgnoreFailures([&] { SetFocus(); })) return;
    // Taking the focus can run handlers. The row is only compared by address until it is known to
    // be the focused one still.
    if (focused_ != item || !StillLive()) return;
  }
  BeginEdit(*item);
}

void ListView::BeginEdit(ListItem& item) {
  DropSlowClick();
  if (editing_) AbandonEdit();
  // The handler may remove the row, and this share keeps it alive for the owner test below. The
  // editor's text is read after the handler, so it starts from any text the handler gave the row.
  auto keep = item.Share();
  bool cancel = false;
  Raise(OnBeforeLabelEdit, cancel);
  if (cancel || item.owner_ != this || !StillLive()) return;
  editing_ = keep;
  editor_text_ = std::string(item.Text());
  Notify(ChangeKind::Editor);
}

// Closes the editor and throws its text away; OnAfterLabelEdit is not raised and the row keeps its
// text.
void ListView::AbandonEdit() {
  if (!editing_) return;
  editing_.reset();
  editor_text_.clear();
  Notify(ChangeKind::Editor);
}

void ListView::SetEditorText(std::string text) {
  if (!editing_) return;
  editor_text_ = std::move(text);
  Notify(ChangeKind::Editor);
}

// Closes the edit, then lets the handler accept or cancel the text. The result says whether the
// list can go on with the user's action, not whether the text was applied: a cancelled edit still
// returns true.
bool ListView::CommitEdit() {
  if (!editing_) return true;
  auto keep = Guard();
  // The edit is taken into locals and closed before the handler runs, so a handler that moves the
  // focus or commits again finds no edit open and the event isn't raised twice.
  auto item = std::move(editing_);
  std::string text = std::move(editor_text_);
  editing_.reset();
  editor_text_.clear();
  Notify(ChangeKind::Editor);
  bool cancel = false;
  Raise(OnAfterLabelEdit, cancel, text);
  // The handler may have removed the row or rebuilt the list; the text goes only to a row that
  // still belongs here.
  if (!cancel && item->owner_ == this) item->SetText(std::move(text));
  return StillLive() && CheckUser();
}

// Waits out the double-click interval before opening the editor, so that a second click in that
// time can call it off through DropSlowClick.
void ListView::ArmSlowClick(ListItem& item) {
  slow_click_item_ = item.Share();
  TimerService& timers = GetForm() ? GetForm()->GetPlatform().Timers() : CurrentPlatform().Timers();
  slow_click_ = timers.Start(timers.DoubleClickInterval(), [this] { SlowClickDue(); });
}

void ListView::DropSlowClick() {
  slow_click_.Stop();
  slow_click_item_.reset();
}

void ListView::SlowClickDue() {
  // Moved into a local, which ends the wait whichever way this returns and keeps the row alive
  // when BeginEdit drops the pending click again.
  auto item = std::move(slow_click_item_);
  // Whatever could have changed without a click or a key: the row, the
  // selection, the mode, the list's state and focus.
  if (!item || item->owner_ != this || label_edit_ != kLabelEditAutomatic) return;
  if (focused_ != item.get() || !item->selected_ || selected_count_ != 1) return;
  if (!CheckUser() || (GetForm() && !HasFocus())) return;
  auto keep = Guard();
  BeginEdit(*item);
}

void ListView::LosingFocus(Control* to) {
  DropSlowClick();
  // Focus taken by another control applies the edit; taken by none (this
  // list is being disabled or hidden) it is abandoned.
  if (to && EffectivelyEnabled() && EffectivelyVisible())
    (void)CommitEdit();
  else
    AbandonEdit();
}

void ListView::StateChanged() {
  if (!EffectivelyEnabled() || !EffectivelyVisible()) {
    DropSlowClick();
    AbandonEdit();
  }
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
  (void)CommitEdit();
  // Done even if the handler cancelled the text: the user's act of ending the edit did take place.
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
  // Rows count from 1, so in report view the middle of row 3 is 285 + 2 * 240 + 120 = 885. With no
  // item the point lies half a row below the last: for 3 rows, 285 + 720 + 120 = 1125.
  y = item ? top + static_cast<double>(item->Index() - 1) * kRowHeight + kRowHeight / 2
           : top + static_cast<double>(ItemCount()) * kRowHeight + kRowHeight / 2;
}

// Settles an open edit before a click. Null means the click goes no further: the list can't take
// it any more, or no row has that key now.
ListItem* ListView::EndEditForClick(std::string_view key) {
  auto keep = Guard();
  DropSlowClick();
  // The edit's handlers may have rebuilt the rows: the row is found again.
  return CommitEdit() ? FindItem(key) : nullptr;
}

// Plays one click in order: focus, OnMouseDown, selection, OnItemClick, OnMouseUp. Any handler may
// end the list or remove the row, so the list is checked after each step and the row is held by a
// share.
UserResult ListView::ClickPath(ListItem& item, int button, int shift) {
  auto keep = Guard();
  auto keep_item = item.Share();
  DropSlowClick();
  // The callers have already committed the user's edit, so one open here was started by a handler
  // meanwhile.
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
  // If the mouse-down handler removed the row, selection and OnItemClick are skipped, but
  // OnMouseUp still follows.
  if (item.owner_ == this) {
    // Ctrl wins when both keys are down, and without multi-select neither counts, so the click
    // selects the row alone.
    bool ctrl = (shift & kCtrlMask) && multi_select_;
    bool span = (shift & kShiftMask) && multi_select_ && !ctrl;
    if (button == kLeftButton && span) {
      SelectSpan(item);
    } else if (button == kLeftButton && ctrl) {
      SelectionChanged(item, !item.selected_);
      anchor_ = item.Share();
    } else if (button == kRightButton && item.selected_) {
      // keeps the whole selection
    } else {
      SelectAlone(item);
      anchor_ = item.Share();
    }
    // The clicked row gets the focus even when a ctrl click has just unselected it; SelectedItem
    // then falls back to the first selected row.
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
  // Checked before the edit is ended, so a refused click leaves the editor open. The second lookup
  // can fail only after the edit's handlers have run, and that counts as done.
  if (!FindItem(key)) return UserResult::Refused(Name() + " has no row " + std::string(key));
  auto keep = Guard();
  ListItem* item = EndEditForClick(key);
  if (!item) return UserResult::Done();
  return ClickPath(*item, button, shift);
}

UserResult ListView::UserClickLabel(std::string_view key) {
  if (auto r = CheckUser(); !r) return r;
  if (!FindItem(key)) return UserResult::Refused(Name() + " has no row " + std::string(key));
  auto keep = Guard();
  ListItem* item = EndEditForClick(key);
  if (!item) return UserResult::Done();
  // Taken before the click, which itself focuses and selects the row. Asked afterwards, the first
  // click on any row would look like a second one and open the editor.
  bool was_alone = focused_ == item && item->selected_ && selected_count_ == 1 &&
                   (!GetForm() || HasFocus());
  auto keep_item = item->Share();
  auto r = ClickPath(*item, kLeftButton, 0);
  // The click's handlers may have changed the mode, the focus or the row, so these are tested
  // again before the wait starts.
  if (was_alone && label_edit_ == kLabelEditAutomatic && StillLive() && item->owner_ == this &&
      focused_ == item)
    ArmSlowClick(*item);
  return r;
}

UserResult ListView::UserDoubleClickItem(std::string_view key) {
  if (auto r = CheckUser(); !r) return r;
  if (!FindItem(key)) return UserResult::Refused(Name() + " has no row " + std::string(key));
  auto keep = Guard();
  ListItem* item = EndEditForClick(key);
  if (!item) return UserResult::Done();
  auto keep_item = item->Share();
  // The first click is played in full, then OnDblClick and a second OnMouseUp follow. ClickPath is
  // called directly, so no slow click is armed that would open the editor later.
  ClickPath(*item, kLeftButton, 0);
  if (!StillLive()) return UserResult::Done();
  double x, y;
  // If a handler removed the row, the last event reports the point below the rows instead.
  PointOf(item->owner_ == this ? item : nullptr, x, y);
  Raise(OnDblClick);
  if (!StillLive()) return UserResult::Done();
  Raise(OnMouseUp, kLeftButton, 0, x, y);
  return UserResult::Done();
}

UserResult ListView::UserClickEmpty(int button, int shift) {
  if (auto r = CheckUser(); !r) return r;
  auto keep = Guard();
  DropSlowClick();
  if (!CommitEdit()) return UserResult::Done();
  if (GetForm() && !HasFocus()) {
    (void)UserFocus();
    if (!StillLive()) return UserResult::Done();
  }
  double x, y;
  PointOf(nullptr, x, y);
  if (GetForm()) GetForm()->SetMousePosition({FormLeft() + x, FormTop() + y});
  Raise(OnMouseDown, button, shift, x, y);
  if (!StillLive()) return UserResult::Done();
  // Without ctrl, a click with any button on the empty area clears the selection. The focused row
  // stays focused.
  if (!(shift & kCtrlMask)) ClearSelection();
  Raise(OnMouseUp, button, shift, x, y);
  return UserResult::Done();
}

UserResult ListView::UserClickHeader(int column) {
  if (auto r = CheckUser(); !r) return r;
  if (view_ != kViewReport) return UserResult::Refused(Name() + " shows no column headers");
  if (column < 1 || column > ColumnCount())
    return UserResult::Refused(Name() + " has no column " + std::to_string(column));
  // A share, not a reference: committing the edit runs handlers that may clear the columns before
  // the header is passed on.
  auto header = columns_[static_cast<size_t>(column - 1)];
  if (header->width_ <= 0)
    return UserResult::Refused("column " + std::to_string(column) + " of " + Name() + " is hidden");
  auto keep = Guard();
  DropSlowClick();
  if (!CommitEdit()) return UserResult::Done();
  // The list doesn't sort by itself on a header click; the handler decides what happens.
  Raise(OnColumnClick, *header);
  return UserResult::Done();
}

}  // namespace qn::controls
