// The window object's life, the members through which the component drives
// it, and the workgroup refresh that keeps the user's level and selection.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "browser/basDocManager_combos.h"
#include "browser/frmDocManager.h"
#include "dialogs/frmPopUpMenus.h"
#include "model/CharSetUtils.h"
#include "platform/Error.h"
#include "platform/Scope.h"

namespace qn {

namespace {

constexpr std::string_view kModule = "frmDocManager";

// The documents of a level (the workgroup or a set), or none.
const QNDocElements* LevelDocuments(const ObjectPtr& level) {
  if (auto* workgroup = dynamic_cast<const QNWorkgroupElement*>(level.get()))
    return workgroup->Documents().get();
  if (auto* set = dynamic_cast<const QNDocSetElement*>(level.get())) return set->Documents().get();
  return nullptr;
}

}  // namespace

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
    // The old level and its rows belong to the old workgroup: none of them
    // may outlive the hand-over. A named workgroup opens its own level
    // below; an unnamed one leaves no level until the user chooses.
    workgroup_ = oNewValue;
    DropLevel();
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

std::vector<controls::ListItem*> frmDocManager::FollowSelection(std::span<const std::string> keys,
                                                                const ObjectPtr& old_level) {
  std::vector<controls::ListItem*> rows = lstElements.FindItems(keys);
  // A key no row has now is a document's whose status changed (its key
  // holds the status), or a row that went. Its document in the old level
  // tells its reference, and the document of that reference at the new
  // level, if any, its row.
  std::vector<std::string_view> missed;
  std::vector<size_t> missed_at;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (rows[i] || keys[i].empty()) continue;
    missed.push_back(keys[i]);
    missed_at.push_back(i);
  }
  const QNDocElements* before = LevelDocuments(old_level);
  const QNDocElements* now = LevelDocuments(CurrentContainer_);
  if (missed.empty() || !before || !now) return rows;
  const std::vector<QNDocElementPtr> old_documents = before->FindEach(missed);
  // Each reference once (the focused row is among the selected ones).
  std::unordered_map<std::string_view, size_t> wanted;  // reference -> entry of new_keys
  std::vector<size_t> entry_of(missed.size(), SIZE_MAX);
  for (size_t m = 0; m < missed.size(); ++m)
    if (old_documents[m])
      entry_of[m] = wanted.emplace(old_documents[m]->ServerReference(), wanted.size()).first->second;
  if (wanted.empty()) return rows;
  std::vector<std::string> new_keys(wanted.size());
  size_t left = wanted.size();
  for (const auto& doc : *now) {
    auto it = wanted.find(doc->ServerReference());
    if (it == wanted.end() || !new_keys[it->second].empty()) continue;
    new_keys[it->second] = doc->Key();
    if (--left == 0) break;
  }
  const std::vector<controls::ListItem*> found = lstElements.FindItems(new_keys);
  for (size_t m = 0; m < missed.size(); ++m)
    if (entry_of[m] != SIZE_MAX) rows[missed_at[m]] = found[entry_of[m]];
  return rows;
}

void frmDocManager::DropLevel() {
  CurrentContainer_.reset();
  ClickedItem_.reset();
  if (!IsLoaded()) return;
  ClearRows();
  UpdateCommands(/*with_tools=*/true);
}

void frmDocManager::RefreshWorkgroup(const QNWorkgroupElementPtr& oNewValue) {
  // A handler of the host may run this while the window's own code is on
  // the stack; the window stays alive until it returns.
  auto keep = weak_from_this().lock();
  EnsureLoaded();
  std::string focused_key;
  std::vector<std::string> selected_keys;
  ObjectPtr old_level;
  bool rebuilt = false, rows_kept = false;
  const bool completed = Trap(kModule, "RefreshWorkgroup", [&] {
    // Where the old level was, told apart before the old workgroup goes:
    // its own entry (whatever its name, even an empty one), a set's key,
    // or, with no entry chosen, the current container itself.
    const controls::ComboItem* level = cbHierarchy.SelectedItem();
    const bool level_was_workgroup =
        level ? level->Index() == 1
              : CurrentContainer_ && CurrentContainer_ == workgroup_;
    std::string set_key;
    if (level && !level_was_workgroup) {
      set_key = level->Key();
    } else if (!level) {
      if (QNDocSetElementPtr set = CurrentSet()) set_key = set->Key();
    }

    // The selection; the old level tells each row's document until the
    // rows are found again.
    if (controls::ListItem* item = lstElements.SelectedItem()) focused_key = item->Key();
    const std::vector<controls::ListItem*> selected = lstElements.SelectedItems();
    selected_keys.reserve(selected.size());
    for (size_t i = 0; i < selected.size(); ++i) {
      selected_keys.emplace_back(selected[i]->Key());
    }
    selected_keys.push_back(focused_key);  // last: the row commands act on
    old_level = CurrentContainer_;

    workgroup_ = oNewValue;
    // Nothing of the old workgroup stays current, whatever fails below.
    CurrentContainer_.reset();
    ClickedItem_.reset();

    RefillHierarchyCombo();

    // Each step on its own: a failing one does not keep the next from running.
    IgnoreFailures([&] { cbHierarchy.SetSelectedItem(nullptr); });
    if (level_was_workgroup && workgroup_) {
      // The workgroup's entry is always the first, keyed or not.
      const std::string name = workgroup_->Name();
      if (level) {
        ScopedFlag refreshing(refreshing_level_);
        IgnoreFailures([&] { cbHierarchy.SetSelectedItem(&cbHierarchy.Item(1)); });
      }
      IgnoreFailures([&] { SetHierarchyLevel(name); });
    } else if (!set_key.empty()) {
      // SetHierarchyLevel and the rebuild below do what the box's change
      // handler would; it only sets the level while this runs.
      if (level) {
        ScopedFlag refreshing(refreshing_level_);
        IgnoreFailures([&] { cbHierarchy.SetSelectedItem(&cbHierarchy.Item(set_key)); });
      }
      IgnoreFailures([&] { SetHierarchyLevel(set_key); });
      // Set keys ignore letter case, the Look-in box's keys do not: a set
      // whose reference now differs only in case is found again, and the
      // box must show its entry, or the next refresh would lose the level.
      if (QNDocSetElementPtr set = CurrentSet(); level && set && !cbHierarchy.SelectedItem()) {
        ScopedFlag refreshing(refreshing_level_);
        IgnoreFailures([&] { cbHierarchy.SetSelectedItem(cbHierarchy.Find(set->Key())); });
      }
    }

    rebuilt = true;
    // Rows of the same elements stay, with their selection and focus.
    rows_kept = RefreshRows();
    if (rows_kept) return;
    if (controls::ListItem* first = lstElements.SelectedItem()) {
      first->SetSelected(false);
      lstElements.SetSelectedItem(nullptr);
    }
  });
  if (!completed) {
    // The rows may still be the old workgroup's: rebuild them from the
    // level the refresh got to (none at worst).
    if (!rebuilt) UpdateElementList();
    return;
  }

  IgnoreFailures([&] {
    if (rows_kept) return;
    const std::vector<controls::ListItem*> rows = FollowSelection(selected_keys, old_level);
    old_level.reset();
    if (rows.empty()) return;
    lstElements.SelectItems({rows.data(), rows.size() - 1});
    if (controls::ListItem* item = rows.back()) lstElements.SetSelectedItem(item);
  });
  IgnoreFailures([&] { ShowOwnRename(); });
  // The rebuild weighed the commands for its own first row; the buttons and
  // menus must follow the selection the user has again, or a menu entry
  // offered for that row would act on another.
  Trap(kModule, "RefreshWorkgroup", [&] { UpdateCommands(/*with_tools=*/true); });
}

}  // namespace qn
