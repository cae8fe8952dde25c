// The window object's life, the members through which the component drives
// it, and the workgroup refresh that keeps the user's level and selection.
#include <string>
#include <vector>

#include "browser/basDocManager_combos.h"
#include "browser/frmDocManager.h"
#include "dialogs/frmPopUpMenus.h"
#include "model/CharSetUtils.h"
#include "platform/Error.h"

namespace qn {

namespace {
constexpr std::string_view kModule = "frmDocManager";
}

// ---- Life cycle

void frmDocManager::Form_Initialize() {
  m_AllowAllDocumentStatii = true;
  m_StartUpMode = 0;
  m_AllowCreate = true;
  templates_.reset();
}

void frmDocManager::Form_Load() {
  CharSetUtils::SetControlsCharset(Controls());
  Trap(kModule, "Form_Load", [&] {
    if (!m_frmPopUpMenus) {
      m_frmPopUpMenus = frmPopUpMenus::New();
      ConnectPopUpMenus();
    }
    CreateListColumns();
    LoadStatusList();
    LoadDiagramClassList();
  });
}

void frmDocManager::Form_Activate() {
  if (m_StartUpMode != 1) return;
  // Once only: a later activation (after the dialog closes) browses.
  m_StartUpMode = 0;
  NewDocument();
}

void frmDocManager::Form_QueryUnload(bool& cancel, int /*unload_mode*/) {
  // The system close command is the user's only way out; it always works.
  cancel = false;
}

void frmDocManager::Form_Terminate() { templates_.reset(); }

// ---- Properties

void frmDocManager::WorkGroup(const QNWorkgroupElementPtr& oNewValue) {
  Trap(kModule, "Set WorkGroup", [&] {
    workgroup_ = oNewValue;
    LoadHierarchyCombo();
  });
}

void frmDocManager::DrawingTemplates(const Variant& oTemplates) {
  templates_ = xml::AsDocument(oTemplates);
}

void frmDocManager::AllowAllDocumentStatii(bool bAllow) {
  m_AllowAllDocumentStatii = bAllow;
  EnsureLoaded();
  LoadStatusList();
}

// ---- Refresh

void frmDocManager::RefreshWorkgroup(const QNWorkgroupElementPtr& oNewValue) {
  // A handler of the host may run this while the window's own code is on
  // the stack; the window stays alive until it returns.
  auto keep = weak_from_this().lock();
  EnsureLoaded();
  std::string focused_key;
  std::vector<std::string> selected_keys;
  std::string level_key;
  const bool completed = Trap(kModule, "RefreshWorkgroup", [&] {
    workgroup_ = oNewValue;

    // Only a focused row that is also selected is part of the selection
    // the user sees; a focus left on a deselected row is not restored.
    if (controls::ListItem* focused = lstElements.SelectedItem(); focused && focused->Selected())
      focused_key = focused->Key();
    const std::vector<controls::ListItem*> selected = lstElements.SelectedItems();
    selected_keys.reserve(selected.size());
    for (controls::ListItem* item : selected) selected_keys.push_back(item->Key());

    if (controls::ComboItem* level = cbHierarchy.SelectedItem()) level_key = level->Key();

    RefillHierarchyCombo();

    // Each step on its own: a failing one does not keep the next from running.
    IgnoreFailures([&] { cbHierarchy.SetSelectedItem(nullptr); });
    if (!level_key.empty()) {
      // SetHierarchyLevel and the rebuild below do what the box's change
      // handler would; it only sets the level while this runs.
      refreshing_level_ = true;
      IgnoreFailures([&] { cbHierarchy.SetSelectedItem(&cbHierarchy.Item(level_key)); });
      refreshing_level_ = false;
      IgnoreFailures([&] { SetHierarchyLevel(level_key); });
      // Set keys ignore letter case, the Look-in box's keys do not: a set
      // whose reference now differs only in case is found again, and the
      // box must show its entry, or the next refresh would lose the level.
      if (QNDocSetElementPtr set = CurrentSet(); set && !cbHierarchy.SelectedItem()) {
        refreshing_level_ = true;
        IgnoreFailures([&] { cbHierarchy.SetSelectedItem(cbHierarchy.Find(set->Key())); });
        refreshing_level_ = false;
      }
    }

    UpdateElementList();
    if (controls::ListItem* first = lstElements.SelectedItem()) {
      first->SetSelected(false);
      lstElements.SetSelectedItem(nullptr);
    }
  });
  refreshing_level_ = false;
  if (!completed) return;

  for (const std::string& key : selected_keys) {
    IgnoreFailures([&] {
      if (controls::ListItem* item = lstElements.FindItem(key)) item->SetSelected(true);
    });
  }
  IgnoreFailures([&] {
    if (controls::ListItem* item = lstElements.FindItem(focused_key))
      lstElements.SetSelectedItem(item);
  });
}

}  // namespace qn
