// The element list: its columns, the rows of the current level, sorting on
// a header click, the two views, and selecting a row for the host.
//
// Every row carries hidden sort-key columns: for each visible column an
// ascending and a descending key, the value behind a prefix that puts sets
// ahead of documents whichever way the list is sorted.
#include <string>

#include "browser/frmDocManager.h"
#include "model/DocumentUtilities.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/text.h"

namespace qn {

namespace {

constexpr std::string_view kModule = "frmDocManager";
constexpr std::string_view kSetMarker = "Document-Set";
constexpr int kTypeColumn = 5;     // sub-item of the row-kind marker
constexpr int kVisibleColumns = 6;

std::string Prefixed(char prefix, std::string_view value) {
  std::string out;
  out.reserve(value.size() + 1);
  out.push_back(prefix);
  out.append(value);
  return out;
}

}  // namespace

int32_t frmDocManager::StatusNumber(const std::string& status) {
  // Nearly every status is one digit; that needs no number parsing.
  if (status.size() == 1 && status[0] >= '0' && status[0] <= '9') return status[0] - '0';
  return Variant(status).ToInteger();
}

void frmDocManager::CreateSortColumns(controls::ListItem* item) {
  int c = 0;
  TrapWith(
      [&] {
        if (!item) return;
        const bool is_set = item->SubItems(kTypeColumn) == kSetMarker;
        const char asc = is_set ? 'A' : 'B';
        const char desc = is_set ? 'B' : 'A';
        item->SetSubItem(6, Prefixed(asc, item->Text()));
        item->SetSubItem(7, Prefixed(desc, item->Text()));
        for (c = 1; c <= 5; ++c) {
          // Both keys are made before either is set: setting may move the
          // row's texts.
          const std::string_view value = item->SubItems(c);
          std::string asc_key = Prefixed(asc, value);
          std::string desc_key = Prefixed(desc, value);
          item->SetSubItem(2 * c + 6, std::move(asc_key));
          item->SetSubItem(2 * c + 7, std::move(desc_key));
        }
      },
      [&](const Error& e) { ReportError(kModule, "CreateSortColumns" + std::to_string(c), e); });
}

void frmDocManager::CreateListColumns() {
  const double width = lstElements.Width();
  lstElements.AddColumn("Name", width * 30 / 100);
  for (const char* header : {"Diagram", "Case", "Revision", "Status"})
    lstElements.AddColumn(header, width * 15 / 100);
  lstElements.AddColumn("Type", 0);
  for (int i = 0; i < kVisibleColumns; ++i) {
    lstElements.AddColumn("Sort Asc", 0);
    lstElements.AddColumn("Sort Dec", 0);
  }
  lstElements_ColumnClick(lstElements.Column(1));
  lstElements.SetView(controls::kViewReport);
  lstElements.SetSmallIcons(&ImageList1);
  lstElements.SetIcons(&ImageList1);
}

void frmDocManager::AddSetRow(const QNDocSetElement& set) {
  controls::ListItem& row = lstElements.AddItem(set.Key(), set.Name(), "DocumentSet", "DocumentSet");
  row.SetSubItem(1, set.DiagramClass());
  row.SetSubItem(2, {});
  row.SetSubItem(3, {});
  row.SetSubItem(4, {});
  row.SetSubItem(kTypeColumn, std::string(kSetMarker));
  CreateSortColumns(&row);
}

void frmDocManager::AddDocumentRow(const QNDocElement& doc) {
  // A status that is no whole number is shown as "Current"; the failure is
  // reported and the rebuild goes on with the next row.
  std::string_view status_name = DocumentUtilities::StatusName(DocumentUtilities::StatusCurrent);
  Trap(kModule, "UpdateElementList",
       [&] { status_name = DocumentUtilities::StatusName(StatusNumber(doc.Status())); });
  controls::ListItem& row = lstElements.AddItem(doc.Key(), doc.Name(), "Document", "Document");
  row.SetSubItem(1, doc.DiagramClass());
  row.SetSubItem(2, doc.CaseName());
  row.SetSubItem(3, doc.Revision());
  row.SetSubItem(4, std::string(status_name));
  CreateSortColumns(&row);
}

void frmDocManager::UpdateElementList() {
  auto keep = weak_from_this().lock();
  EnsureLoaded();
  Trap(kModule, "UpdateElementList", [&] {
    const FilterCriteria criteria = ReadFilter();
    rebuild_filter_ = &criteria;
    const std::string diagram = cbDiagramClass.Text();
    lstElements.ClearItems();
    if (QNDocSetElementPtr set = CurrentSet()) {
      for (const auto& doc : *set->Documents())
        if (MatchesFilter(*doc)) AddDocumentRow(*doc);
    } else if (auto* workgroup = dynamic_cast<QNWorkgroupElement*>(CurrentContainer_.get())) {
      // Sets obey the diagram type only, never the name or status.
      const bool any_diagram = diagram == "<All>";
      for (const auto& set : *workgroup->DocumentSets())
        if (any_diagram || set->DiagramClass() == diagram) AddSetRow(*set);
      for (const auto& doc : *workgroup->Documents())
        if (MatchesFilter(*doc)) AddDocumentRow(*doc);
    }
    rebuild_filter_ = nullptr;
    // The rows are new and none is selected yet: the first in display order
    // becomes the only selected row and the current one.
    if (lstElements.ItemCount() > 0) lstElements.SetSelectedItem(&lstElements.Item(1));
    EnableToolBars();
    EnableCommands(SelectionFlags());
  });
  rebuild_filter_ = nullptr;
}

void frmDocManager::SetSelectedDoc(const std::string& strDocId, const std::string& strDocStatus) {
  EnsureLoaded();
  Trap(kModule, "SetSelectedDoc", [&] {
    if (strDocId.empty()) return;
    const std::string key = "#" + strDocId + "#" + strDocStatus;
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

void frmDocManager::lstElements_GotFocus() { GotFocus(lstElements); }

void frmDocManager::lstElements_LostFocus() { LabelEditActive_ = false; }

}  // namespace qn
