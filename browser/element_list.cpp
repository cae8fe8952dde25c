// The element list: its columns, the rows of the current level, sorting on
// a header click, the two views, and selecting a row for the host.
//
// Every row carries hidden sort-key columns: for each visible column an
// ascending and a descending key, the value behind a prefix that puts sets
// ahead of documents whichever way the list is sorted. The keys follow from
// the row's own texts, so the list derives them when they are read instead
// of storing twelve more texts a row.
#include <array>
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

// One row with its stored sub-items in one call (a rebuild adds many
// thousands); the sort keys follow from them.
void AddListRow(controls::ListView& list, std::string_view key, std::string_view name,
                std::string_view icon, const RowColumns& columns) {
  const std::array<controls::ListView::SubItemText, kTypeColumn> sub_items = {
      columns[0], columns[1], columns[2], columns[3], columns[4]};
  list.AddRow(key, name, icon, icon, sub_items);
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

void frmDocManager::AddSetRow(const QNDocSetElement& set) {
  AddListRow(lstElements, set.Key(), set.Name(), "DocumentSet",
             {set.DiagramClass(), {}, {}, {}, kSetMarker});
}

void frmDocManager::AddDocumentRow(const QNDocElement& doc) {
  // A status that is no whole number is shown as "Current"; the failure is
  // reported and the rebuild goes on with the next row.
  std::string_view status_name = DocumentUtilities::StatusName(DocumentUtilities::StatusCurrent);
  Trap(kModule, "UpdateElementList",
       [&] { status_name = DocumentUtilities::StatusName(StatusNumber(doc.Status())); });
  AddListRow(lstElements, doc.Key(), doc.Name(), "Document",
             {doc.DiagramClass(), doc.CaseName(), doc.Revision(), status_name, {}});
}

void frmDocManager::AddDocumentRows(const QNDocElements& docs, const FilterCriteria& criteria) {
  // The list is told the key of the document a few ahead, so that its
  // index's memory for that row is on its way by the time the row comes.
  constexpr int kAhead = 8;
  auto ahead = docs.begin();
  const auto end = docs.end();
  for (int i = 0; i < kAhead && ahead != end; ++i, ++ahead) lstElements.ExpectKey((*ahead)->Key());
  for (const auto& doc : docs) {
    if (ahead != end) lstElements.ExpectKey((*ahead++)->Key());
    if (MatchesFilter(*doc, criteria)) AddDocumentRow(*doc);
  }
}

void frmDocManager::UpdateElementList() {
  auto keep = weak_from_this().lock();
  EnsureLoaded();
  Trap(kModule, "UpdateElementList", [&] {
    // Read once: nothing changes the filter controls while the rows are added.
    const FilterCriteria criteria = ReadFilter();
    const std::string diagram = cbDiagramClass.Text();
    lstElements.ClearItems();
    if (QNDocSetElementPtr set = CurrentSet()) {
      AddDocumentRows(*set->Documents(), criteria);
    } else if (auto* workgroup = dynamic_cast<QNWorkgroupElement*>(CurrentContainer_.get())) {
      // Sets obey the diagram type only, never the name or status.
      const bool any_diagram = diagram == "<All>";
      for (const auto& set : *workgroup->DocumentSets())
        if (any_diagram || set->DiagramClass() == diagram) AddSetRow(*set);
      AddDocumentRows(*workgroup->Documents(), criteria);
    }
    // The rows are new and none is selected yet: the first in display order
    // becomes the only selected row and the current one.
    if (lstElements.ItemCount() > 0) lstElements.SetSelectedItem(&lstElements.Item(1));
    UpdateCommands(/*with_tools=*/true);
  });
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
