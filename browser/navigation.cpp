// The Look-in box and the current level: the workgroup or one document set.
#include "browser/basDocManager_combos.h"
#include "browser/frmDocManager.h"
#include "model/DocumentUtilities.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"

namespace qn {

namespace {
constexpr std::string_view kModule = "frmDocManager";
}

void frmDocManager::LoadHierarchyCombo() {
  EnsureLoaded();
  basDocManager::LoadHierarchyCombo(cbHierarchy, workgroup_);
}

void frmDocManager::RefillHierarchyCombo() {
  EnsureLoaded();
  basDocManager::RefreshHierarchyCombo(cbHierarchy, workgroup_);
}

void frmDocManager::SetHierarchyLevel(const std::string& sKey) {
  Trap(kModule, "SetHierarchyLevel", [&] {
    QNWorkgroupElement& workgroup = RequireWorkgroup();
    // Exact comparison: only the workgroup's own name means the workgroup.
    if (sKey != workgroup.Name()) {
      // A key that names no set leaves no current container.
      CurrentContainer_ = workgroup.DocumentSets()->Item(Variant(sKey));
      Toolbar1.Item("NewDocumentSet").SetEnabled(false);
    } else {
      CurrentContainer_ = workgroup_;
      Toolbar1.Item("NewDocumentSet").SetEnabled(true);
    }
  });
}

void frmDocManager::ChooseLevel() {
  controls::ComboItem* entry = cbHierarchy.SelectedItem();
  if (!entry) throw errors::ObjectNotSet();
  SetHierarchyLevel(entry->Key());
  if (!refreshing_level_) UpdateElementList();
}

void frmDocManager::cbHierarchy_Click() { Trap(kModule, "cbHierarchy_Click", [&] { ChooseLevel(); }); }

void frmDocManager::cbHierarchy_Change() {
  Trap(kModule, "cbHierarchy_Change", [&] { ChooseLevel(); });
}

void frmDocManager::cbHierarchy_GotFocus() { GotFocus(cbHierarchy); }

void frmDocManager::cbHierarchy_Validate(bool& cancel) { cancel = false; }

void frmDocManager::SetDocContainer(const std::string& strContainerId) {
  EnsureLoaded();
  Trap(kModule, "SetDocContainer", [&] {
    const std::string key =
        strContainerId.empty() ? RequireWorkgroup().Name() : DocumentUtilities::DocumentSetKey(strContainerId);
    controls::ComboItem* entry = nullptr;
    IgnoreFailures([&] {
      entry = workgroup_ ? basDocManager::FindLevelEntry(cbHierarchy, key, *workgroup_) : cbHierarchy.Find(key);
    });
    if (!entry) {
      LogDirect("frmDocManager", "Item " + key + " not found", "SetDocContainer");
      return;
    }
    cbHierarchy.SetSelectedItem(entry);
    // Also when the box already showed this level and raised nothing.
    SetHierarchyLevel(key);
    UpdateElementList();
  });
}

void frmDocManager::ButtonUpOneLevel() {
  Trap(kModule, "ButtonUpOneLevel", [&] {
    controls::ComboItem* entry = cbHierarchy.SelectedItem();
    // The hierarchy has two levels: up is always the workgroup, entry 1.
    if (!entry || entry->Index() != 1) cbHierarchy.SetSelectedItem(&cbHierarchy.Item(1));
    RestoreFocus();
  });
}

std::vector<frmDocManager::RowElement> frmDocManager::RowElements(
    std::span<controls::ListItem* const> rows) {
  std::vector<RowElement> out(rows.size());
  // The rows' own elements hold while the rows are those the last rebuild
  // added for the current level.
  const QNDocSetElements* sets = nullptr;
  const QNDocElements* documents = nullptr;
  if (shown_valid_ && shown_removals_ == lstElements.Removals() && CurrentContainer_ &&
      shown_level_ == CurrentContainer_.get()) {
    if (auto* workgroup = dynamic_cast<QNWorkgroupElement*>(CurrentContainer_.get())) {
      sets = workgroup->DocumentSets().get();
      documents = workgroup->Documents().get();
    } else if (auto* set = dynamic_cast<QNDocSetElement*>(CurrentContainer_.get())) {
      documents = set->Documents().get();
    }
  }
  std::vector<std::string_view> keys;  // of the rows whose element is looked up
  std::vector<size_t> looked_up;
  // Many rows' elements lie apart in memory: each row's key is fetched a
  // few rows before it is read.
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i + kAhead < rows.size() && rows[i + kAhead]) rows[i + kAhead]->PrefetchKey();
    const controls::ListItem* row = rows[i];
    if (!row) continue;
    const uint32_t place = row->Data();
    // A row without a key (a document with neither reference nor status)
    // stands for nothing a command can name: it is looked up, and not found.
    if ((sets || documents) && !row->Key().empty() && row->Owner() == &lstElements && place >= 1 &&
        place <= shown_rows_.size() && shown_rows_[place - 1] == row) {
      const ShownElement& shown = shown_elements_[place - 1];
      out[i].is_set = shown.is_set;
      // The element at the row's place, while it has the row's key: the one
      // the key would find.
      if (shown.is_set && sets && shown.position <= sets->Count()) {
        QNDocSetElementPtr set = sets->Item(Variant(shown.position));
        if (set->Key() == row->Key()) {
          out[i].element = std::move(set);
          continue;
        }
      } else if (!shown.is_set && documents && shown.position <= documents->Count()) {
        QNDocElementPtr doc = documents->Item(Variant(shown.position));
        if (doc->Key() == row->Key()) {
          out[i].element = std::move(doc);
          continue;
        }
      }
    } else {
      out[i].is_set = IsDocumentSetItem(row);
    }
    keys.push_back(row->Key());
    looked_up.push_back(i);
  }
  if (!keys.empty()) {
    std::vector<ObjectPtr> found = FindObjectsInContainer(keys);
    for (size_t k = 0; k < keys.size(); ++k) out[looked_up[k]].element = std::move(found[k]);
  }
  return out;
}

frmDocManager::RowElement frmDocManager::RowElementOf(controls::ListItem* row) {
  return std::move(RowElements({&row, 1}).front());
}

ObjectPtr frmDocManager::FindObjectInContainer(const std::string& sKey) {
  const std::string_view key = sKey;
  return std::move(FindObjectsInContainer({&key, 1}).front());
}

std::vector<ObjectPtr> frmDocManager::FindObjectsInContainer(std::span<const std::string_view> keys) {
  std::vector<ObjectPtr> found(keys.size());
  Trap(kModule, "FindObjectInContainer", [&] {
    if (!CurrentContainer_) return;
    auto take = [&](const auto& collection, bool only_missing) {
      auto items = collection.FindEach(keys);
      for (size_t i = 0; i < keys.size(); ++i)
        if (!only_missing || !found[i]) found[i] = std::move(items[i]);
    };
    // A key missing from a collection counts as not found; at the workgroup
    // level a set's key is tried first.
    if (auto* workgroup = dynamic_cast<QNWorkgroupElement*>(CurrentContainer_.get())) {
      take(*workgroup->DocumentSets(), false);
      take(*workgroup->Documents(), true);
    } else if (auto* set = dynamic_cast<QNDocSetElement*>(CurrentContainer_.get())) {
      take(*set->Documents(), false);
    }
  });
  return found;
}

}  // namespace qn
