// Renaming in place: the label of a row is edited in the list, the new name
// is set on the model element and carried to the host by ModifyDocument or
// ModifyDocumentSet. The row keeps its old label until the host refreshes.
// A host that refreshes the window while it handles the event and still
// shows the old name refused the rename: the editor opens again on the row
// with the text the user typed, so that it can be mended (when the list
// still has the focus: a rename applied by moving the focus away leaves it
// away).
#include "browser/CommandState.h"
#include "browser/frmDocManager.h"
#include "dialogs/frmPopUpMenus.h"
#include "platform/Error.h"
#include "platform/xml.h"

namespace qn {

namespace {
constexpr std::string_view kModule = "frmDocManager";

// The menu starts the edit itself: manual mode only stops clicks from
// starting one.
void StartEditFromMenu(controls::ListView& list) {
  list.SetLabelEdit(controls::kLabelEditManual);
  list.SetFocus();
  list.StartLabelEdit();
}
}  // namespace

void frmDocManager::m_frmPopUpMenus_DocRename() {
  Trap(kModule, "m_frmPopUpMenus_DocRename", [&] {
    auto keep = weak_from_this().lock();
    GetPlatform().DebugOutput("Renaming stuff \r\n");
    controls::ListItem* item = lstElements.SelectedItem();
    if (!item || RowElementOf(item).is_set) return;
    StartEditFromMenu(lstElements);
  });
}

void frmDocManager::m_frmPopUpMenus_DocSetRename() {
  Trap(kModule, "m_frmPopUpMenus_DocSetRename", [&] {
    auto keep = weak_from_this().lock();
    controls::ListItem* item = lstElements.SelectedItem();
    if (!item || !RowElementOf(item).is_set) return;
    StartEditFromMenu(lstElements);
  });
}

// F2 is the Rename entry of the menu the selection would pop up, taken the
// same way and only when that entry is enabled.
void frmDocManager::RenameFromKey() {
  const int32_t flags = UpdateCommands(/*with_tools=*/false);
  if (!m_frmPopUpMenus) throw errors::ObjectNotSet();
  if (flags & DocumentInSelection) {
    if (m_frmPopUpMenus->Entry(MenuCommand::DocRename).Enabled()) m_frmPopUpMenus_DocRename();
  } else if (flags & DocumentSetInSelection) {
    if (m_frmPopUpMenus->Entry(MenuCommand::DocSetRename).Enabled()) m_frmPopUpMenus_DocSetRename();
  }
}

void frmDocManager::lstElements_BeforeLabelEdit(bool& cancel) {
  cancel = true;
  Trap(kModule, "lstElements_BeforeLabelEdit", [&] {
    controls::ListItem* item = lstElements.SelectedItem();
    if (!item) return;
    ObjectPtr element = RowElementOf(item).element;
    if (!element) return;
    // Sets need no privilege; a document needs the author's.
    if (std::dynamic_pointer_cast<QNDocSetElement>(element))
      cancel = false;
    else if (auto doc = std::dynamic_pointer_cast<QNDocElement>(element))
      cancel = !doc->CanAuthor();
    LabelEditActive_ = !cancel;
  });
}

void frmDocManager::lstElements_AfterLabelEdit(bool& cancel, std::string& newString) {
  // The list always keeps the old label; the host's refresh shows the new one.
  cancel = true;
  LabelEditActive_ = false;
  Trap(kModule, "lstElements_AfterLabelEdit", [&] {
    auto keep = weak_from_this().lock();
    controls::ListItem* item = lstElements.SelectedItem();
    if (!item) return;
    ObjectPtr element = RowElementOf(item).element;
    if (!element) return;
    // The text is taken as it comes: empty, unchanged or duplicate names
    // are the host's to judge.
    const std::string name = newString;
    const std::string key(item->Key()), old_name(item->Text());
    const QNWorkgroupElementPtr before = workgroup_;
    // A name no message can carry is refused here, before the element
    // changes, rather than by the write that would carry it.
    xml::RequireAttributeText("Name", name);
    // The row keeps showing the old name until the host answers.
    item->KeepTexts();
    own_rename_ = OwnRename{key, name};
    if (auto set = std::dynamic_pointer_cast<QNDocSetElement>(element)) {
      set->SetName(name);
      if (!DocumentSetModify(*set)) return;
    } else if (auto doc = std::dynamic_pointer_cast<QNDocElement>(element)) {
      // The privilege may have gone since the edit started.
      if (!doc->CanAuthor()) return;
      doc->SetName(name);
      if (!DocumentModify(*doc)) return;
    }
    ShowOwnRename();  // when the host's refresh came during the request
    if (name == old_name || workgroup_ == before || !IsShown() || !lstElements.HasFocus()) return;
    controls::ListItem* again = lstElements.FindItem(key);
    if (!again || again->Text() != old_name || lstElements.IsEditing()) return;
    if (lstElements.SelectedItem() != again) lstElements.SetSelectedItem(again);
    lstElements.StartLabelEdit();
    if (lstElements.IsEditing() && lstElements.EditItem() == again) lstElements.SetEditorText(name);
  });
}

void frmDocManager::ShowOwnRename() {
  if (!own_rename_) return;
  controls::ListItem* row = lstElements.FindItem(own_rename_->key);
  if (!row || row->Text() != own_rename_->name) return;
  own_rename_.reset();
  row->EnsureVisible();
}

}  // namespace qn
