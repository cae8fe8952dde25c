// A list view: rows (ListItems) under column headers.
//
// The code is split by concern: ListRows.cpp keeps the rows (storage, key
// index, adding and removing), ListSort.* is the stable sort as a pure
// function of the keys, ListView.cpp is the control's behaviour (selection,
// focus, order, clicks, label editing).
//
// Rows. Each row has a key (unique, exact comparison, found in O(1); a missing
// key is error 35601, a duplicate 35602; an empty key is allowed and not
// indexed), a text, sub-items 1..n where n = column count - 1 (another number
// is error 380; one never set reads empty), a selected state, and icon keys. A
// ListItem& (or a pointer from Items()) handed out stays valid while the row
// is in the list; one kept through Share() outlives its removal, and its
// list (Owner() is then nullptr). Rows live side by side in
// blocks that the list reuses, buffers and all, once nobody holds a row of
// them: a rebuild then allocates next to nothing and reads memory in order.
// AddRow adds a row with all its sub-items in one step.
//
// Derived sub-items. A sub-item may follow from the row's other texts
// instead of being stored (DeriveSubItem): it reads a prefix and then the
// text of its source column, the prefix chosen by whether a marker sub-item
// reads a given text. It is made when it is read, reads the same through
// SubItems and the sort as a stored text would, and cannot be set (error
// 383). Rows then store only the texts nobody can work out, which is what
// keeps a row of many hidden sort-key columns small.
//
// Order. The list keeps its rows in display order; positions (Item(i), Index())
// count from 1. Unsorted, that is the order of adding. With Sorted on, the
// order always reflects the rows' current texts under SortKey (0: the row
// text, k: sub-item k) and SortOrder (0 ascending, 1 descending): texts compare
// without regard to case, and the sort is stable (equal rows keep their
// earlier order, new rows after the old). The sort is done lazily, once, when
// the order is next needed (a position, iteration through Items(), a click),
// so Clear followed by n adds costs O(n log n).
//
// Selection. Several rows may be selected when MultiSelect is on; otherwise
// selecting a row deselects the others. The focused row (FocusedItem) need
// not be selected: Ctrl+click on a selected row deselects it and leaves the
// focus on it. SelectedItem is the row commands act on: the focused row when
// it is selected, otherwise the first selected row in display order,
// otherwise none; so it is always a row the user sees selected.
// SetSelectedItem focuses and selects a row and leaves the other rows as
// they are. ListItem::SetSelected changes only that row's selected state
// (and never the focus).
//
// Events and user actions (a click first gives the list the focus):
//   left or right click on a row: MouseDown, then the selection changes,
//     ItemClick, MouseUp. Left selects the row alone, Ctrl+left toggles it,
//     Shift+left (MultiSelect) selects the rows from the anchor to it;
//     right selects it alone unless it is selected already, when the whole
//     selection stays; the clicked row becomes the focused one.
//   click on empty space: MouseDown, the selection is cleared (not with Ctrl),
//     MouseUp.
//   double click on a row: the first click as above, then DblClick, MouseUp.
//   click on header c (1-based, report view, visible column): ColumnClick.
//   a key the list handles, while it has the focus (UserNavigate, UserTypeAhead,
//     UserKeyPress for a key the list only reports, such as F2):
//     KeyDown(code, shift), then the move if the key makes one (the selection
//     changes, ItemClick on the row reached), KeyUp(code, shift). Codes are
//     those of Control.h; typed text raises one pair, for its first character.
//     A key the list refuses (no focus, disabled, its label editor open: the
//     editor has the keys) raises nothing.
// Mouse points are twips in the list's own coordinates (a nominal row
// height of 240 below a 285 header in report view).
//
// Label editing. LabelEdit is automatic (0) or manual (1). A left click on the
// label of the row that was already the only selected row and the focused one,
// in a list that already had the focus, is a "slow click" when LabelEdit is
// automatic (the click that brings the focus to the list only selects): after the click's events the
// list waits the platform's double-click interval (Timer.h), and starts an
// edit on that row only if nothing else happened to the list meanwhile. A
// second click (so a double click, which raises DblClick), any other click,
// a key, the focus leaving, a change of mode, disabling or hiding the list,
// or the row going away drops the waiting edit (EditPending() says whether
// one waits). StartLabelEdit starts one at once on SelectedItem in either
// mode, focusing that row and giving the list the focus (nothing happens when
// it cannot have it). A start raises BeforeLabelEdit(cancel); unless
// cancelled an editor opens with the row's text.
// Ending an edit:
//   applied (AfterLabelEdit(cancel, text), and when cancel stays false the
//     row's text becomes text): Enter, a click anywhere in the list (before
//     that click's own events), the focus moving to another control of the
//     form (before that control's GotFocus and this list's LostFocus);
//   abandoned, without the end event: Escape, disabling or hiding the list,
//     the focus taken by no control, or the row going away.
#pragma once

#include <chrono>
#include <forward_list>
#include <functional>
#include <memory>
#include <string>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "platform/controls/Control.h"
#include "platform/HashIndex.h"
#include "platform/controls/ListSort.h"
#include "platform/controls/ListSource.h"
#include "platform/controls/Timer.h"

namespace qn::controls {

class ListView;
class ImageList;
struct ListRowBlock;

inline constexpr int kViewIcon = 0;
inline constexpr int kViewSmallIcon = 1;
inline constexpr int kViewList = 2;
inline constexpr int kViewReport = 3;
inline constexpr int kSortAscending = 0;
inline constexpr int kSortDescending = 1;
inline constexpr int kLabelEditAutomatic = 0;
inline constexpr int kLabelEditManual = 1;

// 112 bytes a row, and one allocation for its stored sub-items. A row of a
// source (ListView::ShowSource) stores no text: it reads its key and texts
// from the source until one of them is set, when it takes a copy of its own.
class ListItem {
 public:
  ListItem(const ListItem&) = delete;
  ListItem& operator=(const ListItem&) = delete;

  // The views stay valid until this row's texts change (or, for a row of
  // a source, while the list shows that source).
  std::string_view Key() const { return sourced_ ? SourceText(-1) : std::string_view(key_); }
  // Starts fetching what Key() reads, for a walk over rows lying apart.
  void PrefetchKey() const;
  std::string_view Text() const { return Stored(0); }
  void SetText(std::string text);
  std::string_view SubItems(int index) const;
  // A row of a source takes a copy of its key and texts: it shows them
  // from now on whatever its source's texts become (what setting a text
  // does first). Nothing for a row with texts of its own.
  void KeepTexts();
  void SetSubItem(int index, std::string text);
  bool Selected() const { return selected_; }
  void SetSelected(bool selected);
  const std::string& Icon() const;
  const std::string& SmallIcon() const;
  // Position in display order, from 1 (0 once removed).
  int Index() const;
  void EnsureVisible();
  ListView* Owner() const { return owner_; }
  // A number of the list's user's own on the row, 0 until set (a row is
  // added with 0): where the user keeps what the row shows. The list
  // never reads it.
  uint32_t Data() const { return data_; }
  void SetData(uint32_t data) { data_ = data; }
  // Keeps this row alive after its removal.
  std::shared_ptr<ListItem> Share();

 private:
  friend class ListView;
  friend struct ListRowBlock;
  ListItem() = default;
  ListView* owner_ = nullptr;
  ListRowBlock* block_ = nullptr;  // where the row lives; a share holds the block
  // The derived sub-items read since the row's texts last changed, so that
  // a view of one stays valid as long as a stored one would.
  mutable std::forward_list<std::pair<int, std::string>> derived_;
  // All stored sub-items in one buffer, one allocation a row: first the end
  // of each one's text (sub_count_ numbers of 1, 2 or 4 bytes, as the texts'
  // length needs, counted from the end of that header), then the texts one
  // after the other. A reused row keeps its buffer.
  std::unique_ptr<char[]> subs_;
  uint32_t subs_capacity_ = 0;
  uint32_t sub_count_ : 28 = 0;  // sub-items 1..sub_count_ are stored; the later ones read empty
  uint32_t end_width_ : 2 = 0;   // an end takes 1 << end_width_ bytes
  uint32_t selected_ : 1 = 0;
  // Its key and texts are those of its row in its block's source.
  uint32_t sourced_ : 1 = 0;
  // Numbers in the list's table of icon keys (ListRowShared::icons).
  uint16_t icon_ = 0, small_icon_ = 0;
  uint32_t data_ = 0;
  std::string key_, text_;
  // Column 0 is the row text, k sub-item k as stored (or as its source
  // has it).
  std::string_view Stored(int column) const {
    if (sourced_) return SourceText(column);
    return column == 0 ? std::string_view(text_) : Sub(static_cast<size_t>(column - 1));
  }
  // Column `column` of the row's source (-1 the key); ListRows.cpp.
  std::string_view SourceText(int column) const;
  // HashIndex::Hash of Key(), from the source for a row of a source.
  uint32_t KeyHash() const;
  // Inline: the sort and the selection read them for every row.
  std::string_view Sub(size_t slot) const {
    if (slot >= sub_count_) return {};
    const uint32_t begin = slot == 0 ? 0 : SubEnd(slot - 1);
    const char* texts = subs_.get() + (static_cast<size_t>(sub_count_) << end_width_);
    return std::string_view(texts + begin, SubEnd(slot) - begin);
  }
  uint32_t SubEnd(size_t slot) const {
    const char* at = subs_.get() + (slot << end_width_);
    if (end_width_ == 0) return static_cast<unsigned char>(*at);
    if (end_width_ == 1) {
      uint16_t end;
      std::memcpy(&end, at, sizeof end);
      return end;
    }
    uint32_t end;
    std::memcpy(&end, at, sizeof end);
    return end;
  }
  // Stores count texts as sub-items 1..count; piece(i) gives text i as two
  // views that are joined, its members first and second (ListRows.cpp).
  template <class Pieces>
  void StoreSubs(size_t count, Pieces piece, bool from_own_buffer);
};

class ColumnHeader {
 public:
  int Index() const { return index_; }
  const std::string& Key() const { return key_; }
  const std::string& Text() const { return text_; }
  double Width() const { return width_; }
  void SetText(std::string text);
  void SetWidth(double width);
  // A hidden sort-key column names the shown column (1-based) whose order
  // it holds, so a sort by it is drawn on that column's header; 0: none.
  int SortShownOn() const { return sort_shown_on_; }
  void SetSortShownOn(int column) { sort_shown_on_ = column; }

 private:
  friend class ListView;
  ListView* owner_ = nullptr;
  int index_ = 0;
  std::string key_, text_;
  double width_ = 0;
  int sort_shown_on_ = 0;
};

class ListView : public Control {
 public:
  ListView(Form* form, const ControlDecl& decl);
  ~ListView() override;

  // ColumnHeaders.
  ColumnHeader& AddColumn(std::string text, double width, std::string key = {});
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  ColumnHeader& Column(int index) const;
  void ClearColumns();

  // ListItems.
  ListItem& AddItem(std::string key, std::string text, std::string icon = {},
                    std::string small_icon = {});
  // A sub-item's text for AddRow, in one piece or two that are joined: a
  // sort key is often a prefix and another column's text, and is then
  // copied once.
  struct SubItemText {
    // Plain texts convert implicitly.
    SubItemText(std::string_view text) : first(text) {}
    SubItemText(const std::string& text) : first(text) {}
    SubItemText(const char* text) : first(text) {}
    SubItemText(std::string_view first, std::string_view second) : first(first), second(second) {}
    std::string_view first, second;
  };
  // AddItem with sub-items 1..sub_items.size() set at once (more than
  // ColumnCount() - 1 is error 380, checked before anything changes): one
  // "Rows" notification instead of one a text.
  ListItem& AddRow(std::string_view key, std::string_view text, std::string_view icon,
                   std::string_view small_icon, std::span<const SubItemText> sub_items);
  // Sub-item `index` (1 .. ColumnCount() - 1, neither a source nor a marker
  // of another derived one) of every row reads prefix + the text of column
  // `source` (0 the row text, k sub-item k, stored), where the prefix is
  // marked_prefix on rows whose stored sub-item `marker` reads marker_text
  // and plain_prefix on the others. Anything else is error 380. ClearColumns
  // forgets every rule.
  struct DerivedSubItem {
    int source = 0;
    int marker = 1;
    std::string marker_text{}, marked_prefix{}, plain_prefix{};
  };
  void DeriveSubItem(int index, DerivedSubItem rule);
  bool IsDerived(int index) const;
  int ItemCount() const { return static_cast<int>(rows_.size()); }
  ListItem& Item(int index) const;
  ListItem& Item(std::string_view key) const;
  ListItem* FindItem(std::string_view key) const;
  // FindItem for each key, the lookups stepping together over all the keys
  // so that their reads of memory overlap (a selection restored by key).
  std::vector<ListItem*> FindItems(std::span<const std::string> keys) const;
  // ClearItems, then one row for each row of source, in its order (row i
  // of the source the i-th added), with one "Rows" notification. The rows
  // copy nothing: each reads its key, texts and icon from the source while
  // it is one of the list's (a row's text or sub-item set afterwards is
  // its own), and the sort reads them there too. The keys are indexed only
  // when a key is first looked up. Icon keys are checked as AddItem checks
  // them (error 35601, before anything changes).
  void ShowSource(std::shared_ptr<const ListSource> source);
  // The rows of ShowSource read another source of as many rows from now
  // on, row i of it for row i, keeping their selection, focus and order:
  // a refresh in which the rows stand for the same things. The rows
  // listed in `changed` (source rows) may read differently, and any row
  // that had texts of its own reads the source again. With Sorted on,
  // their places are found when the order is next needed. The list must
  // still hold every row ShowSource added and no other, and source must
  // have as many rows (else InvalidArgument, before anything changes).
  void SwapSource(std::shared_ptr<const ListSource> source, std::span<const size_t> changed);
  // The source ShowSource gave, while its rows are all still the list's
  // and the list has no other (nullptr otherwise).
  const ListSource* Source() const;
  // The row added for source row `row` of Source() (Source() must be set).
  ListItem& SourceItem(size_t row) const;
  void RemoveItem(int index);
  void RemoveItem(std::string_view key);
  void ClearItems();
  // Gives a row of this list the key, text and stored sub-items
  // 1..sub_items.size() that AddRow would have given it (the later ones
  // read empty), with one "Rows" notification: a row that changed in
  // place. It keeps its selection and focus; with Sorted on, its place is
  // found when the order is next needed. A key another row has is error
  // 35602, and the checks of AddRow apply, before anything changes.
  void UpdateRow(ListItem& item, std::string_view key, std::string_view text,
                 std::span<const SubItemText> sub_items);
  // Whether the display order is the order the rows were added in since
  // the list was last empty (RemoveItem keeps it), sorted by the present
  // sort when Sorted is on, equal rows in the order of adding: the order a
  // rebuild of the same rows gives. Another sort before this one, a text
  // edited in the sorted column, or Sorted turned off after a sort loses
  // it; RestoreAddOrder puts it back (sorting when the order is next
  // needed).
  bool InAddOrder() const;
  void RestoreAddOrder();
  // Counts the calls that take rows out (RemoveItem, ClearItems): a
  // ListItem* a caller kept is still a row of this list while the count
  // has not moved since the row was added.
  uint64_t Removals() const { return removals_; }
  // All rows in display order.
  const std::vector<ListItem*>& Items() const;
  // The selected rows in display order.
  std::vector<ListItem*> SelectedItems() const;
  int SelectedCount() const { return selected_count_; }

  // SetSelected(true) on each of rows (nullptr entries skipped; each must be
  // a row of this list), with one notification: a selection restored by key.
  void SelectItems(std::span<ListItem* const> rows);
  ListItem* SelectedItem() const;
  ListItem* FocusedItem() const { return focused_; }
  void SetSelectedItem(ListItem* item);

  bool MultiSelect() const { return multi_select_; }
  void SetMultiSelect(bool multi);
  int View() const { return view_; }
  void SetView(int view);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  int SortKey() const { return sort_key_; }
  void SetSortKey(int key);
  int SortOrder() const { return sort_order_; }
  void SetSortOrder(int order);
  int LabelEdit() const { return label_edit_; }
  void SetLabelEdit(int mode);
  ImageList* Icons() const { return icons_; }
  void SetIcons(ImageList* images) { icons_ = images; Notify(ChangeKind::Images); }
  ImageList* SmallIcons() const { return small_icons_; }
  void SetSmallIcons(ImageList* images) { small_icons_ = images; Notify(ChangeKind::Images); }

  // Label editing from code, and the editor's state.
  void StartLabelEdit();
  bool IsEditing() const { return editing_ != nullptr; }
  bool HasOpenEditor() const override { return IsEditing(); }
  // A slow click waits for the double-click interval to start an edit.
  bool EditPending() const { return slow_click_.Active(); }
  ListItem* EditItem() const { return editing_.get(); }
  const std::string& EditorText() const { return editor_text_; }
  // Puts text in the open editor (nothing when none is open): an edit
  // started again with what the user had typed.
  void SetEditorText(std::string text);

  // The key of the row last scrolled into view (EnsureVisible), for tests
  // and the renderer.
  const std::string& LastEnsuredVisible() const { return ensured_visible_; }
  void Refresh() { Notify(ChangeKind::Refresh); }

  bool CanTakeFocus() const override { return true; }
  void Reset() override;

  // User actions.
  UserResult UserClickItem(std::string_view key, int button = kLeftButton, int shift = 0);
  UserResult UserClickLabel(std::string_view key);
  UserResult UserDoubleClickItem(std::string_view key);
  UserResult UserClickEmpty(int button = kLeftButton, int shift = 0);
  UserResult UserClickHeader(int column);
  UserResult UserTypeInEditor(std::string text);
  UserResult UserEndEdit();      // Enter in the editor
  UserResult UserAbandonEdit();  // Escape in the editor
  UserResult UserEditLabel(std::string text);  // type, then Enter

  std::function<void(ColumnHeader&)> OnColumnClick;
  std::function<void(ListItem&)> OnItemClick;
  std::function<void()> OnDblClick;
  std::function<void(int button, int shift, double x, double y)> OnMouseDown;
  std::function<void(int button, int shift, double x, double y)> OnMouseUp;
  std::function<void(int key_code, int shift)> OnKeyDown;
  std::function<void(int key_code, int shift)> OnKeyUp;
  std::function<void(bool& cancel)> OnBeforeLabelEdit;
  std::function<void(bool& cancel, std::string& new_string)> OnAfterLabelEdit;

  // Keyboard (ListView_type_ahead.cpp). Typing moves the focus and the
  // selection to the next row whose text starts with what was typed since the
  // last pause of kTypeAheadPause; `at` is the key press's time from the
  // caller, so the pause is the caller's clock. The arrow keys, Page Up/Down
  // (by page_rows), Home and End move the focused row; without Shift the
  // focused row becomes the only selected one, with Shift (MultiSelect) the
  // rows from the anchor (the last row reached without Shift) to it are
  // selected, and with Ctrl alone (MultiSelect) only the focus moves: the
  // selection stays as it is. A keyboard move that selects raises ItemClick
  // on the row it reaches, as a click does, between the key's KeyDown and
  // KeyUp. UserSelectKey is Ctrl+Space (the focused row's selection toggled,
  // as a Ctrl+click toggles it, and the anchor put there; the focused row,
  // else the first, selected alone without MultiSelect) and Ctrl+A (every
  // row selected, MultiSelect only); each raises ItemClick on the focused
  // row between KeyDown(32 or 65, Ctrl) and KeyUp.
  static constexpr std::chrono::milliseconds kTypeAheadPause{1000};
  enum class NavKey { Up, Down, PageUp, PageDown, Home, End };
  enum class SelectKey { ToggleFocused, All };
  UserResult UserTypeAhead(std::string_view text, std::chrono::milliseconds at);
  UserResult UserNavigate(NavKey key, int shift = 0, int page_rows = 10);
  UserResult UserSelectKey(SelectKey key);
  // A key the list does not act on itself: KeyDown and KeyUp only.
  UserResult UserKeyPress(int key_code, int shift = 0);

 private:
  friend class ListItem;
  friend class ColumnHeader;
  void EnsureOrder() const;
  void SortNow() const;
  // The key row r sorts by now, as its two texts.
  SortText SortTextOf(const ListItem& r) const;
  // Puts every row's key in by_key_ unless it holds them already.
  void EnsureKeyIndex() const;
  // FindItems by one pass over the rows, without the key index.
  std::vector<ListItem*> FindByScan(std::span<const std::string> keys) const;
  ListItem& NewRow(std::string_view key, std::string_view text, std::string_view icon,
                   std::string_view small_icon);
  // Hands out the row NewRow filled: indexes its key (hashed to key_hash)
  // and puts it at the end.
  void AddRowDone(ListItem& item, uint32_t key_hash);
  ListItem& RowAt(uint32_t slot) const;
  void NumberBlocks(size_t from);
  void FreeBlockIfEmpty(ListRowBlock* block);
  template <class Fn>
  void ForEachSlot(Fn&& fn) const;
  template <class Fn>
  void ForEachSelected(Fn&& fn) const;
  void Detach(ListItem& item);
  void RowTextChanged(int column);
  void SelectionChanged(ListItem& item, bool selected);
  void Renumber(size_t from) const;
  void SelectAlone(ListItem& item);
  void ClearSelection();
  void BeginEdit(ListItem& item);
  void AbandonEdit();
  // Applies the open edit (AfterLabelEdit); false when the list can no
  // longer take input afterwards (a handler closed the form, disabled it...).
  bool CommitEdit();
  void ArmSlowClick(ListItem& item);
  void DropSlowClick();
  void SlowClickDue();
  void LosingFocus(Control* to) override;
  void StateChanged() override;
  void PointOf(const ListItem* item, double& x, double& y) const;
  UserResult ClickPath(ListItem& item, int button, int shift);
  // Before a click on the row `key`: applies an open edit and finds the row
  // again (nullptr when it went, or when the list cannot go on).
  ListItem* EndEditForClick(std::string_view key);

  std::vector<std::shared_ptr<ColumnHeader>> columns_;
  // The derived sub-items' rules and the icon keys, which rows read; shared
  // with every block so that a row kept past the list still reads them.
  std::shared_ptr<struct ListRowShared> shared_;
  uint16_t IconNumber(std::string_view key);
  // Error 35601 unless images holds key; the last key found is not looked
  // up again while its list keeps its generation.
  void CheckIcon(const ImageList* images, std::string_view key);
  uint16_t last_icon_ = 0;
  bool SortDependsOn(int column) const;
  // Display order. The blocks own the rows; a block stays while a row of
  // it is shared (Share()).
  mutable std::vector<ListItem*> rows_;
  // The row storage: slots [0, used_slots_) of the blocks in this order have
  // been handed out since the last ClearItems (some may have been removed
  // since); the rest are free. A block someone holds a row of is let go.
  std::vector<std::shared_ptr<ListRowBlock>> blocks_;
  size_t used_slots_ = 0;
  // Keys to rows, by slot (the row's number in the store: its block's
  // place times the block size plus its place in the block). It holds
  // every row's key while keys_indexed_; the rows of a source are put in
  // only when a key is first looked up.
  mutable HashIndex by_key_;
  mutable bool keys_indexed_ = true;
  // What ShowSource showed: its rows, and the count of removals then.
  std::shared_ptr<const ListSource> source_;
  uint64_t source_removals_ = 0;
  mutable bool order_dirty_ = false;
  // How the display order stands to the order of adding (InAddOrder):
  // Kept, the same; Sorted, its stable sort under add_order_key_ and
  // add_order_dir_; Lost, neither.
  enum class AddOrder : uint8_t { Kept, Sorted, Lost };
  mutable AddOrder add_order_ = AddOrder::Kept;
  mutable int add_order_key_ = 0, add_order_dir_ = 0;
  // Whether a stable sort of the display order now, under the present
  // sort, gives the sorted order of adding.
  bool SortKeepsAddOrder() const {
    return add_order_ == AddOrder::Kept ||
           (add_order_ == AddOrder::Sorted && add_order_key_ == sort_key_ &&
            add_order_dir_ == sort_order_);
  }
  // A row's text that a sort by the present key reads changed: sorted,
  // the order is owed; an order sorted before is no longer that of adding
  // (one still in the order of adding is).
  void SortTextsChanged() {
    if (sorted_) order_dirty_ = true;
    if (add_order_ == AddOrder::Sorted) add_order_ = AddOrder::Lost;
  }
  uint64_t removals_ = 0;
  ListItem* focused_ = nullptr;
  int selected_count_ = 0;
  bool multi_select_ = false;
  int view_ = kViewReport;
  bool sorted_ = false;
  int sort_key_ = 0;
  int sort_order_ = kSortAscending;
  int label_edit_ = kLabelEditAutomatic;
  ImageList* icons_ = nullptr;
  ImageList* small_icons_ = nullptr;
  struct FoundIcon {
    const ImageList* images = nullptr;
    uint64_t generation = 0;
    std::string key;
  } found_icon_;
  std::shared_ptr<ListItem> editing_;
  std::string editor_text_;
  Timer slow_click_;
  std::shared_ptr<ListItem> slow_click_item_;
  std::string ensured_visible_;
  // Keyboard state (ListView_type_ahead.cpp).
  // KeyDown, then act() unless a handler closed the way, then KeyUp.
  UserResult KeyPath(int key_code, int shift, const std::function<void()>& act);
  void TypeAheadMove(std::string_view text, std::chrono::milliseconds at);
  void MoveKeyboardFocus(ListItem& to, bool extend, bool focus_only);
  // Selects the rows from the anchor to `to` alone (the anchor stays).
  void SelectSpan(ListItem& to);
  std::string type_ahead_;
  std::chrono::milliseconds type_ahead_at_{};
  std::shared_ptr<ListItem> anchor_;  // dropped by ClearItems so its block can be reused
};

}  // namespace qn::controls
