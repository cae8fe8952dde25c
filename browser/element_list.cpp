// The element list: its columns, the rows of the current level, sorting on
// a header click, the two views, and selecting a row for the host.
//
// Every row carries hidden sort-key columns: for each visible column an
// ascending and a descending key, the value behind a prefix that puts sets
// ahead of documents whichever way the list is sorted. The keys follow from
// the row's own texts, so the list derives them when they are read instead
// of storing twelve more texts a row.
#include <array>
#include <vector>
#include <string>
#include <string_view>

#include "browser/frmDocManager.h"
#include "model/DocumentUtilities.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/text.h"

namespace qn {

namespace {

constexpr std::string_view kModule = "frmDocManager";
constexpr std::string_view kSetMarker = "Document-Set";
constexpr int kTypeColumn = 5;  // sub-item of the row-kind marker
constexpr int kVisibleColumns = 6;

// Sub-items 1 to 5 of a row: the four visible texts after the name, then
// the type marker.
using RowColumns = std::array<std::string_view, kTypeColumn>;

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

// The stored sub-items of a set's row and of a document's.
RowColumns SetColumns(const QNDocSetElement& set) {
  return {set.DiagramClass(), {}, {}, {}, kSetMarker};
}
RowColumns DocumentColumns(const QNDocElement& doc, std::string_view status_name) {
  return {doc.DiagramClass(), doc.CaseName(), doc.Revision(), status_name, {}};
}

// One row with its stored sub-items in one call (a rebuild adds many
// thousands); the sort keys follow from them.
controls::ListItem& AddListRow(controls::ListView& list, std::string_view key,
                               std::string_view name, std::string_view icon,
                               const RowColumns& columns) {
  const std::array<controls::ListView::SubItemText, kTypeColumn> sub_items = {
      columns[0], columns[1], columns[2], columns[3], columns[4]};
  return list.AddRow(key, name, icon, icon, sub_items);
}

}  // namespace

int32_t frmDocManager::StatusNumber(const std::string& status) { return StatusNumberOf(status); }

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

void frmDocManager::AddSetRow(const QNDocSetElementPtr& set, int32_t position) {
  Shown(AddListRow(lstElements, set->Key(), set->Name(), "DocumentSet", SetColumns(*set)),
        {position, true});
}

void frmDocManager::Shown(controls::ListItem& row, ShownElement element) {
  shown_rows_.push_back(&row);
  shown_elements_.push_back(std::move(element));
  row.SetData(static_cast<uint32_t>(shown_rows_.size()));
}

std::string_view frmDocManager::StatusNameOf(const QNDocElement& doc) {
  // A status that is no whole number is shown as "Current"; the failure is
  // reported and the rebuild goes on with the next row.
  std::string_view status_name = DocumentUtilities::StatusName(DocumentUtilities::StatusCurrent);
  Trap(kModule, "UpdateElementList",
       [&] { status_name = DocumentUtilities::StatusName(StatusNumber(doc.Status())); });
  return status_name;
}

void frmDocManager::AddDocumentRow(const QNDocElementPtr& doc, std::string_view status_name,
                                   int32_t position) {
  Shown(AddListRow(lstElements, doc->Key(), doc->Name(), "Document", DocumentColumns(*doc, status_name)),
        {position, false});
}

void frmDocManager::AddDocumentRows(const QNDocElements& docs, const FilterCriteria& criteria) {
  // The list is told the key of the document a few ahead, so that its
  // index's memory for that row is on its way by the time the row comes.
  constexpr int kAhead = 8;
  auto ahead = docs.begin();
  const auto end = docs.end();
  for (int i = 0; i < kAhead && ahead != end; ++i, ++ahead) lstElements.ExpectKey((*ahead)->Key());
  int32_t position = 0;
  for (const auto& doc : docs) {
    ++position;
    if (ahead != end) lstElements.ExpectKey((*ahead++)->Key());
    if (MatchesFilter(*doc, criteria)) AddDocumentRow(doc, StatusNameOf(*doc), position);
  }
}

void frmDocManager::ClearRows() {
  shown_rows_.clear();
  shown_elements_.clear();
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
    // Read once: nothing changes the filter controls while the rows are added.
    const FilterCriteria criteria = ReadFilter();
    const std::string diagram = cbDiagramClass.Text();
    ClearRows();
    if (QNDocSetElementPtr set = CurrentSet()) {
      AddDocumentRows(*set->Documents(), criteria);
    } else if (auto* workgroup = dynamic_cast<QNWorkgroupElement*>(CurrentContainer_.get())) {
      // Sets obey the diagram type only, never the name or status.
      const bool any_diagram = diagram == "<All>";
      int32_t position = 0;
      for (const auto& set : *workgroup->DocumentSets()) {
        ++position;
        if (any_diagram || set->DiagramClass() == diagram) AddSetRow(set, position);
      }
      AddDocumentRows(*workgroup->Documents(), criteria);
    }
    RowsAdded();
  });
}

bool frmDocManager::RefreshRows() {
  auto keep = weak_from_this().lock();
  EnsureLoaded();
  // Rows kept through the refresh must be those the last rebuild added,
  // all still there, with no edit open or waiting on one of them.
  if (!shown_valid_ || shown_removals_ != lstElements.Removals() ||
      shown_rows_.size() != static_cast<size_t>(lstElements.ItemCount()) ||
      lstElements.IsEditing() || lstElements.EditPending()) {
    UpdateElementList();
    return false;
  }
  bool kept = false;
  bool counted_apart = false;
  Trap(kModule, "UpdateElementList", [&] {
    const FilterCriteria criteria = ReadFilter();
    const std::string diagram = cbDiagramClass.Text();
    // With nothing filtered out, the count of the level's elements tells
    // a change in their number before any row is compared.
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
    // once), comparing each row to come with the row in its place. A row
    // of the same element whose texts differ is changed in place; any
    // other difference (an element more, less or elsewhere) rebuilds the
    // list from what the pass found.
    std::vector<LevelRow> level;
    std::vector<size_t> changed;  // entries of level whose row differs
    bool same = true;
    auto compare = [&](const LevelRow& row) {
      const size_t at = level.size();
      level.push_back(row);
      if (!same) return;
      if (at >= shown_rows_.size()) {
        same = false;
        return;
      }
      const controls::ListItem& shown = *shown_rows_[at];
      const std::string_view key = row.set ? (*row.set)->Key() : (*row.doc)->Key();
      const std::string_view name = row.set ? (*row.set)->Name() : (*row.doc)->Name();
      const RowColumns columns =
          row.set ? SetColumns(**row.set) : DocumentColumns(**row.doc, row.status_name);
      const bool shown_set = shown.SubItems(kTypeColumn) == kSetMarker;
      if (shown_set != (row.set != nullptr)) {
        same = false;
        return;
      }
      bool differs = shown.Key() != key || shown.Text() != name;
      for (int c = 1; c <= kTypeColumn && !differs; ++c)
        differs = shown.SubItems(c) != columns[static_cast<size_t>(c - 1)];
      if (!differs) return;
      // The same element: a set by its key, a document by its reference
      // (its key also holds its status).
      if (shown.Key() != key) {
        const std::string& reference = row.doc ? (*row.doc)->ServerReference() : std::string();
        const std::string_view old_key = shown.Key();
        if (!row.doc || old_key.size() < reference.size() + 2 || old_key[0] != '#' ||
            old_key.substr(1, reference.size()) != reference || old_key[reference.size() + 1] != '#') {
          same = false;
          return;
        }
      }
      changed.push_back(at);
    };
    auto compare_documents = [&](const QNDocElements& docs) {
      int32_t position = 0;
      for (const auto& doc : docs) {
        ++position;
        if (MatchesFilter(*doc, criteria)) compare({nullptr, &doc, StatusNameOf(*doc), position});
      }
    };
    if (QNDocSetElementPtr set = CurrentSet()) {
      compare_documents(*set->Documents());
    } else if (auto* workgroup = dynamic_cast<QNWorkgroupElement*>(CurrentContainer_.get())) {
      const bool any_diagram = diagram == "<All>";
      int32_t position = 0;
      for (const auto& set : *workgroup->DocumentSets()) {
        ++position;
        if (any_diagram || set->DiagramClass() == diagram) compare({&set, nullptr, {}, position});
      }
      compare_documents(*workgroup->Documents());
    }
    if (same && level.size() == shown_rows_.size()) {
      same = IgnoreFailures([&] {
        for (const size_t at : changed) {
          const LevelRow& row = level[at];
          const RowColumns columns =
              row.set ? SetColumns(**row.set) : DocumentColumns(**row.doc, row.status_name);
          const std::array<controls::ListView::SubItemText, kTypeColumn> sub_items = {
              columns[0], columns[1], columns[2], columns[3], columns[4]};
          lstElements.UpdateRow(*shown_rows_[at], row.set ? (*row.set)->Key() : (*row.doc)->Key(),
                                row.set ? (*row.set)->Name() : (*row.doc)->Name(), sub_items);
        }
      });
    } else {
      same = false;
    }
    if (same) {
      // The rows now show the new workgroup's elements, at their places.
      for (size_t at = 0; at < level.size(); ++at) shown_elements_[at].position = level[at].position;
      shown_level_ = CurrentContainer_.get();
      // The order a rebuild would give: sorted from the order of adding.
      if (!lstElements.InAddOrder()) lstElements.RestoreAddOrder();
      kept = true;
      return;
    }
    ClearRows();
    for (const LevelRow& row : level) {
      if (row.set)
        AddSetRow(*row.set, row.position);
      else
        AddDocumentRow(*row.doc, row.status_name, row.position);
    }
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
