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
