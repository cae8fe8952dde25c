// The element list: its columns, the rows of the current level, sorting on
// a header click, the two views, and selecting a row for the host.
//
// The list reads its rows from the level's elements (ElementRows): it keeps
// no copy of a name or any other text. Every row carries hidden sort-key
// columns: for each visible column an ascending and a descending key, the
// value behind a prefix that puts sets ahead of documents whichever way the
// list is sorted. The keys follow from the row's own texts, so the list
// derives them when they are read instead of storing twelve more texts a
// row.
#include <array>
#include <vector>
#include <string>
#include <string_view>
#include <type_traits>

#include "browser/frmDocManager.h"
#include "model/DocumentUtilities.h"
#include "platform/Error.h"
#include "platform/HashIndex.h"
#include "platform/ErrorService.h"
#include "platform/text.h"
#include "platform/controls/Errors.h"
#include "platform/controls/ListSource.h"

namespace qn {

namespace {

constexpr std::string_view kModule = "frmDocManager";
constexpr std::string_view kSetMarker = "Document-Set";
constexpr int kTypeColumn = 5;  // sub-item of the row-kind marker
constexpr int kVisibleColumns = 6;

// The sort keys of visible column c (1 the name, c > 1 sub-item c - 1):
// sub-item 2c + 4 ascending, 2c + 5 descending, "A" or "B" by row kind
// ahead of the value.
void DeriveSortColumns(controls::ListView& list) {
  for (int c = 1; c <= kVisibleColumns; ++c) {
    const int source = c - 1;
    const int asc = 2 * c + 4;
    list.DeriveSubItem(asc, {.source = source, .marker = kTypeColumn,
                             .marker_text = std::string(kSetMarker),
                             .marked_prefix = "A", .plain_prefix = "B"});
    list.DeriveSubItem(asc + 1, {.source = source, .marker = kTypeColumn,
                                 .marker_text = std::string(kSetMarker),
                                 .marked_prefix = "B", .plain_prefix = "A"});
  }
}

}  // namespace

// The rows of a level as the list reads them: the sets, then the documents,
// each row holding its element (so a host that lets go of one while the
// list shows it does not pull it from under the row) and, for a document,
// the name of its status. Nothing is copied from the elements: the list and
// its sort read their texts here.
class ElementRows final : public controls::ListSource {
 public:
  size_t Count() const override { return sets_.size() + docs_.size(); }
  std::string_view Key(size_t row) const override {
    if (row < sets_.size()) return sets_[row]->Key();
    return docs_[row - sets_.size()].doc->Key();
  }
  // Column 0 the name; sub-items 1 to 5: the four visible texts after the
  // name, then the type marker.
  std::string_view Text(size_t row, int column) const override {
    if (row < sets_.size()) {
      const QNDocSetElement& set = *sets_[row];
      switch (column) {
        case 0: return set.Name();
        case 1: return set.DiagramClass();
        case kTypeColumn: return kSetMarker;
        default: return {};
      }
    }
    const Document& d = docs_[row - sets_.size()];
    switch (column) {
      case 0: return d.doc->Name();
      case 1: return d.doc->DiagramClass();
      case 2: return d.doc->CaseName();
      case 3: return d.doc->Revision();
      case 4: return d.status_name;
      default: return {};
    }
  }
  // Hashed as the row was added, while its element was at hand.
  uint32_t KeyHash(size_t row) const override {
    return row < sets_.size() ? set_hashes_[row] : docs_[row - sets_.size()].key_hash;
  }
  std::string_view Icon(size_t row) const override {
    return row < sets_.size() ? "DocumentSet" : "Document";
  }
  void Prefetch(size_t row, int column) const override {
    if (row < sets_.size() || row >= Count()) return;
    const QNDocElement& doc = *docs_[row - sets_.size()].doc;
    // Where a text lies: in the element, when the accessor hands out the
    // element's own string; otherwise the element is fetched.
    auto where = [&](auto&& text) -> const void* {
      if constexpr (std::is_lvalue_reference_v<decltype(text)>) return &text;
      return &doc;
    };
    switch (column) {
      case -1: __builtin_prefetch(where(doc.Key())); break;
      case 0: __builtin_prefetch(where(doc.Name())); break;
      case 1: __builtin_prefetch(where(doc.DiagramClass())); break;
      case 2: __builtin_prefetch(where(doc.CaseName())); break;
      case 3: __builtin_prefetch(where(doc.Revision())); break;
      default: break;
    }
  }

  bool IsSet(size_t row) const { return row < sets_.size(); }
  // The element of a document's row (row must be a document's).
  const QNDocElement& DocumentOf(size_t row) const { return *docs_[row - sets_.size()].doc; }
  int32_t Position(size_t row) const {
    return row < sets_.size() ? set_positions_[row] : docs_[row - sets_.size()].position;
  }

  // Sets come before any document.
  void AddSet(const QNDocSetElementPtr& set, int32_t position) {
    sets_.push_back(set);
    set_positions_.push_back(position);
    set_hashes_.push_back(HashIndex::Hash(set->Key()));
    // A set's key is "#" and its reference: one with a "#" in it may be a
    // document's key too, which a row cannot share.
    if (set->Key().find('#', 1) != std::string::npos) document_like_.push_back(set->Key());
  }
  void AddDocument(const QNDocElementPtr& doc, std::string_view status_name, int32_t position) {
    if (!document_like_.empty())
      for (const std::string_view key : document_like_)
        if (key == doc->Key()) throw controls::errors::KeyNotUnique();
    docs_.push_back({doc, status_name, position, HashIndex::Hash(doc->Key())});
  }
  void Reserve(size_t documents) { docs_.reserve(documents); }

 private:
  struct Document {
    QNDocElementPtr doc;
    std::string_view status_name;
    int32_t position;  // in its collection, from 1
    uint32_t key_hash;
  };
  std::vector<QNDocSetElementPtr> sets_;
  std::vector<int32_t> set_positions_;
  std::vector<uint32_t> set_hashes_;
  std::vector<Document> docs_;
  std::vector<std::string_view> document_like_;
};

int32_t frmDocManager::StatusNumber(std::string_view status) { return StatusNumberOf(status); }

void frmDocManager::CreateListColumns() {
  const double width = lstElements.Width();
  lstElements.AddColumn("Name", width * 30 / 100);
  for (const char* header : {"Diagram", "Case", "Revision", "Status"})
    lstElements.AddColumn(header, width * 15 / 100);
  lstElements.AddColumn("Type", 0);
  for (int c = 1; c <= kVisibleColumns; ++c) {
    lstElements.AddColumn("Sort Asc", 0).SetSortShownOn(c);
    lstElements.AddColumn("Sort Dec", 0).SetSortShownOn(c);
  }
  DeriveSortColumns(lstElements);
  lstElements_ColumnClick(lstElements.Column(1));
  lstElements.SetView(controls::kViewReport);
  lstElements.SetSmallIcons(&ImageList1);
  lstElements.SetIcons(&ImageList1);
}

std::string_view frmDocManager::StatusNameOf(const QNDocElement& doc) {
  // A status that is no whole number is shown as "Current"; the failure is
  // reported and the rebuild goes on with the next row.
  std::string_view status_name = DocumentUtilities::StatusName(DocumentUtilities::StatusCurrent);
  Trap(kModule, "UpdateElementList",
       [&] { status_name = DocumentUtilities::StatusName(StatusNumber(doc.Status())); });
  return status_name;
}

std::shared_ptr<ElementRows> frmDocManager::LevelRows() {
  // Read once: nothing changes the filter controls while the rows are made.
  const FilterCriteria criteria = ReadFilter();
  auto rows = std::make_shared<ElementRows>();
  // A row that cannot be shown (a key a set's row has already) ends the
  // rows there: the rows before it are shown, and the failure is reported.
  try {
    auto add_documents = [&](const QNDocElements& docs) {
      rows->Reserve(static_cast<size_t>(docs.Count()));
      int32_t position = 0;
      for (const auto& doc : docs) {
        ++position;
        if (MatchesFilter(*doc, criteria)) rows->AddDocument(doc, StatusNameOf(*doc), position);
      }
    };
    if (QNDocSetElementPtr set = CurrentSet()) {
      add_documents(*set->Documents());
    } else if (auto* workgroup = dynamic_cast<QNWorkgroupElement*>(CurrentContainer_.get())) {
      // Sets obey the diagram type only, never the name or status.
      const std::string diagram = cbDiagramClass.Text();
      const bool any_diagram = diagram == "<All>";
      int32_t position = 0;
      for (const auto& set : *workgroup->DocumentSets()) {
        ++position;
        if (any_diagram || set->DiagramClass() == diagram) rows->AddSet(set, position);
      }
      add_documents(*workgroup->Documents());
    }
  } catch (...) {
    ShowRows(rows);
    throw;
  }
  return rows;
}

void frmDocManager::ShowRows(std::shared_ptr<ElementRows> rows) {
  lstElements.ShowSource(rows);
  const size_t n = rows->Count();
  shown_rows_.resize(n);
  shown_elements_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    controls::ListItem& row = lstElements.SourceItem(i);
    shown_rows_[i] = &row;
    shown_elements_[i] = {rows->Position(i), rows->IsSet(i)};
    row.SetData(static_cast<uint32_t>(i + 1));
  }
  shown_source_ = std::move(rows);
}

void frmDocManager::ClearRows() {
  shown_rows_.clear();
  shown_elements_.clear();
  shown_source_.reset();
  shown_valid_ = false;
  shown_level_ = CurrentContainer_.get();
  lstElements.ClearItems();
}

void frmDocManager::RowsAdded() {
  shown_removals_ = lstElements.Removals();
  shown_valid_ = true;
  // The rows are new and none is selected yet: the first in display order
  // becomes the only selected row and the current one.
  if (lstElements.ItemCount() > 0) lstElements.SetSelectedItem(&lstElements.Item(1));
  UpdateCommands(/*with_tools=*/true);
}

void frmDocManager::UpdateElementList() {
  auto keep = weak_from_this().lock();
  EnsureLoaded();
  Trap(kModule, "UpdateElementList", [&] {
    ClearRows();
    ShowRows(LevelRows());
    RowsAdded();
  });
}

bool frmDocManager::RefreshRows() {
  auto keep = weak_from_this().lock();
  EnsureLoaded();
  // Rows kept through the refresh must be those the last rebuild showed,
  // all still there and reading its rows, with no edit open or waiting on
  // one of them.
  if (!shown_valid_ || !shown_source_ || lstElements.Source() != shown_source_.get() ||
      shown_removals_ != lstElements.Removals() || lstElements.IsEditing() ||
      lstElements.EditPending()) {
    UpdateElementList();
    return false;
  }
  bool kept = false;
  bool counted_apart = false;
  Trap(kModule, "UpdateElementList", [&] {
    const FilterCriteria criteria = ReadFilter();
    // With nothing filtered out, the count of the level's elements tells
    // a change in their number before any row is made.
    if (criteria.any_status && criteria.any_name && criteria.any_diagram) {
      size_t elements = 0;
      if (QNDocSetElementPtr set = CurrentSet())
        elements = static_cast<size_t>(set->Documents()->Count());
      else if (auto* workgroup = dynamic_cast<QNWorkgroupElement*>(CurrentContainer_.get()))
        elements = static_cast<size_t>(workgroup->DocumentSets()->Count() + workgroup->Documents()->Count());
      if (elements != shown_rows_.size()) {
        counted_apart = true;
        return;
      }
    }
    // One pass over the level as a rebuild makes it (each failure reported
    // once); then each row to come is compared with the row in its place.
    // When every one is the same element (a set by its key, a document by
    // its reference: its key also holds its status), the rows read the new
    // elements from now on and only those whose texts differ change;
    // otherwise the list shows the new rows from scratch.
    std::shared_ptr<ElementRows> rows;
    try {
      rows = LevelRows();
    } catch (...) {
      // LevelRows showed the rows it made, as a rebuild that fails does.
      shown_valid_ = false;
      shown_level_ = CurrentContainer_.get();
      throw;
    }
    const ElementRows& old = *shown_source_;
    bool same = rows->Count() == old.Count();
    std::vector<size_t> changed;  // rows whose texts differ
    for (size_t at = 0; same && at < rows->Count(); ++at) {
      if (rows->IsSet(at) != old.IsSet(at)) {
        same = false;
        break;
      }
      bool differs = rows->Key(at) != old.Key(at);
      for (int c = 0; c <= kTypeColumn && !differs; ++c) differs = rows->Text(at, c) != old.Text(at, c);
      if (!differs) continue;
      if (rows->Key(at) != old.Key(at)) {
        // A set by its key; a document by its reference.
        if (rows->IsSet(at)) {
          same = false;
          break;
        }
        const std::string_view reference = rows->DocumentOf(at).ServerReference();
        const std::string_view old_key = old.Key(at);
        if (old_key.size() < reference.size() + 2 || old_key[0] != '#' ||
            old_key.substr(1, reference.size()) != reference || old_key[reference.size() + 1] != '#') {
          same = false;
          break;
        }
      }
      changed.push_back(at);
    }
    if (same) {
      same = IgnoreFailures([&] { lstElements.SwapSource(rows, changed); });
    }
    if (same) {
      // The rows now show the new workgroup's elements, at their places.
      for (size_t at = 0; at < rows->Count(); ++at) shown_elements_[at].position = rows->Position(at);
      shown_source_ = std::move(rows);
      shown_level_ = CurrentContainer_.get();
      // The order a rebuild would give: sorted from the order of adding.
      if (!lstElements.InAddOrder()) lstElements.RestoreAddOrder();
      kept = true;
      return;
    }
    ClearRows();
    ShowRows(std::move(rows));
    RowsAdded();
  });
  if (counted_apart) UpdateElementList();
  return kept;
}


void frmDocManager::SetSelectedDoc(const std::string& strDocId, const std::string& strDocStatus) {
  EnsureLoaded();
  Trap(kModule, "SetSelectedDoc", [&] {
    if (strDocId.empty()) return;
    const std::string key = DocumentUtilities::DocumentKey(strDocId, strDocStatus);
    if (!lstElements.FindItem(key)) {
      LogDirect("frmDocManager", "Item " + key + " not found", "SetSelectedDoc");
      return;
    }
    auto keep = weak_from_this().lock();
    GetPlatform().DoEvents();
    // Pending events may have rebuilt the list: find the row again.
    controls::ListItem* item = lstElements.FindItem(key);
    if (!item) return;
    for (controls::ListItem* selected : lstElements.SelectedItems()) selected->SetSelected(false);
    item->EnsureVisible();
    lstElements.SetSelectedItem(item);
    // What the row allows, as a click on it would show.
    UpdateCommands(/*with_tools=*/true);
  });
}

void frmDocManager::ButtonList() {
  Trap(kModule, "ButtonList", [&] {
    lstElements.SetView(controls::kViewList);
    RestoreFocus();
  });
}

void frmDocManager::ButtonDetail() {
  Trap(kModule, "ButtonDetail", [&] {
    lstElements.SetView(controls::kViewReport);
    RestoreFocus();
  });
}

void frmDocManager::lstElements_ColumnClick(controls::ColumnHeader& header) {
  const int c = header.Index();
  if (c > kVisibleColumns) return;
  const int asc = 2 * c + 4;
  const int desc = asc + 1;
  const bool on_column = lstElements.SortKey() == asc || lstElements.SortKey() == desc;
  if (lstElements.Sorted() && on_column && lstElements.SortOrder() == controls::kSortAscending) {
    lstElements.SetSortKey(desc);
    lstElements.SetSortOrder(controls::kSortDescending);
  } else {
    lstElements.SetSortKey(asc);
    lstElements.SetSortOrder(controls::kSortAscending);
  }
  lstElements.SetSorted(true);
}

void frmDocManager::lstElements_ItemClick(controls::ListItem& item) {
  Trap(kModule, "lstElements_ItemClick", [&] {
    ClickedItem_ = item.Share();
    LabelEditActive_ = false;
  });
}

void frmDocManager::lstElements_DblClick() {
  Trap(kModule, "lstElements_DblClick", [&] { cmdOpen_Click(); });
}

void frmDocManager::lstElements_MouseDown(int /*button*/, int /*shift*/, double /*x*/,
                                          double /*y*/) {
  ClickedItem_.reset();
}

void frmDocManager::lstElements_KeyUp(int /*key_code*/, int /*shift*/) {
  Trap(kModule, "lstElements_KeyUp", [&] {
    auto keep = weak_from_this().lock();
    UpdateCommands(/*with_tools=*/true);
  });
}

void frmDocManager::lstElements_GotFocus() { GotFocus(lstElements); }

void frmDocManager::lstElements_LostFocus() { LabelEditActive_ = false; }

}  // namespace qn
