// The commands of the window and the events that carry them to the host.
//
// A command never changes the list or the model (rename aside): it raises an
// event with an XML message and the host answers with a refresh. A host
// handler may refresh, unload or re-display the window while it runs, so
// nothing here holds a list row or a combo entry across an event: keys are
// copied, elements are held by shared_ptr, and the window keeps itself alive
// until the handler returns.
#include "browser/CommandState.h"
#include "browser/frmDocManager.h"
#include "dialogs/frmPopUpMenus.h"
#include "platform/Error.h"
#include "platform/MessageBox.h"

namespace qn {

namespace {
constexpr std::string_view kModule = "frmDocManager";
}

template <class Element>
bool frmDocManager::RaiseElementEvent(std::string_view procedure, Element& element,
                                      void (frmDocManagerEvents::*event)(Variant&)) {
  bool raised = false;
  Trap(kModule, procedure, [&] {
    auto keep = weak_from_this().lock();
    Variant message(xml::Document::Create());
    // A write that answers false drops the request silently.
    if (!element.WriteState(message, false)) return;
    RaiseEvent([&](frmDocManagerEvents& e) { (e.*event)(message); });
    raised = true;
  });
  return raised;
}

bool frmDocManager::DocumentSetCreate(QNDocSetElement& set) {
  return RaiseElementEvent("DocumentSetCreate", set, &frmDocManagerEvents::CreateDocumentSet);
}

bool frmDocManager::DocumentSetModify(QNDocSetElement& set) {
  return RaiseElementEvent("DocumentSetModify", set, &frmDocManagerEvents::ModifyDocumentSet);
}

bool frmDocManager::DocumentSetDelete(QNDocSetElement& set) {
  return RaiseElementEvent("DocumentSetDelete", set, &frmDocManagerEvents::DeleteDocumentSet);
}

bool frmDocManager::DocumentCreate(QNDocElement& doc) {
  return RaiseElementEvent("DocumentCreate", doc, &frmDocManagerEvents::CreateDocument);
}

bool frmDocManager::DocumentModify(QNDocElement& doc) {
  return RaiseElementEvent("DocumentModify", doc, &frmDocManagerEvents::ModifyDocument);
}

bool frmDocManager::DocumentOpen(QNDocElement& doc) {
  return RaiseElementEvent("DocumentOpen", doc, &frmDocManagerEvents::OpenDocument);
}

void frmDocManager::cmdOpen_Click() {
  Trap(kModule, "cmdOpen_Click", [&] {
    auto keep = weak_from_this().lock();
    controls::ListItem* item = lstElements.SelectedItem();
    if (!item) return;
    const std::string key(item->Key());
    ObjectPtr element = RowElementOf(item).element;
    if (!element) return;
    if (std::dynamic_pointer_cast<QNDocSetElement>(element)) {
      // The set's level opens through the Look-in box, as for the user's choice.
      cbHierarchy.SetSelectedItem(&cbHierarchy.Item(key));
      return;
    }
    if (auto doc = std::dynamic_pointer_cast<QNDocElement>(element)) DocumentOpen(*doc);
  });
}

void frmDocManager::SelectionCommand(void (frmDocManagerEvents::*event)(Variant&)) {
  auto keep = weak_from_this().lock();
  SetMousePointer(controls::kPointerHourglass);
  // A failure of the builder is reported by the builder; the event goes out
  // all the same, with no document.
  Variant message = CurrentSelectionList();
  RaiseEvent([&](frmDocManagerEvents& e) { (e.*event)(message); });
  SetMousePointer(controls::kPointerDefault);
  RestoreFocus();
}

void frmDocManager::cmdPrint_Click() {
  Trap(kModule, "cmdPrint_Click", [&] { SelectionCommand(&frmDocManagerEvents::PrintDocument); });
}

void frmDocManager::cmdCancel_Click() {
  Trap(kModule, "cmdCancel_Click", [&] {
    auto keep = weak_from_this().lock();
    // A rename is under way while its editor is open. A click on Cancel
    // leaves the editor open and the focus in the list (the button is
    // declared so), so the order is: Click here; the list is disabled, which
    // abandons the edit (no AfterLabelEdit: the old name stays, nothing is
    // sent) and raises its LostFocus; pending events run; the list is enabled
    // and takes the focus back (GotFocus). An edit abandoned with Escape
    // leaves LabelEditActive set with no editor: Cancel then cancels.
    if (!LabelEditActive_ || !lstElements.IsEditing()) {
      LabelEditActive_ = false;
      RaiseEvent([](frmDocManagerEvents& e) { e.Cancel(); });
      return;
    }
    LabelEditActive_ = false;
    controls::Control* active = ActiveControl();
    if (!active) throw errors::ObjectNotSet();
    if (active->Name() == lstElements.Name()) {
      lstElements.SetEnabled(false);
      GetPlatform().DoEvents();
      lstElements.SetEnabled(true);
      lstElements.SetFocus();
    }
  });
}

// The keys of the list that are commands: F2 renames (rename.cpp), Delete
// is the Delete entry of the menu the selection would pop up (only when that
// entry is enabled), Backspace and Alt+Up are the Up one level tool (only
// when it is enabled).
void frmDocManager::lstElements_KeyDown(int key_code, int shift) {
  const bool rename = key_code == controls::kKeyF2 && shift == 0;
  const bool remove = key_code == controls::kKeyDelete && shift == 0;
  const bool up = (key_code == controls::kKeyBack && shift == 0) ||
                  (key_code == controls::kKeyUp && shift == controls::kAltMask);
  if (!rename && !remove && !up) return;
  Trap(kModule, "lstElements_KeyDown", [&] {
    auto keep = weak_from_this().lock();
    if (rename) {
      RenameFromKey();
    } else if (remove) {
      const int32_t flags = UpdateCommands(/*with_tools=*/false);
      if (!m_frmPopUpMenus) throw errors::ObjectNotSet();
      if (flags & DocumentInSelection) {
        if (m_frmPopUpMenus->Entry(MenuCommand::DocDelete).Enabled()) m_frmPopUpMenus_DocDelete();
      } else if (flags & DocumentSetInSelection) {
        if (m_frmPopUpMenus->Entry(MenuCommand::DocSetDelete).Enabled()) m_frmPopUpMenus_DocSetDelete();
      }
    } else if (controls::ToolButton* tool = Toolbar1.Find(ToolKey(Tool::UpOneLevel));
               tool && tool->Enabled() && tool->Visible()) {
      ButtonUpOneLevel();
    }
  });
}

void frmDocManager::Toolbar1_ButtonClick(controls::ToolButton& button) {
  const std::string& key = button.Key();
  if (key == ToolKey(Tool::UpOneLevel))
    ButtonUpOneLevel();
  else if (key == ToolKey(Tool::NewDocumentSet))
    ButtonNewDocumentSet();
  else if (key == ToolKey(Tool::NewDocument))
    NewDocument();
  else if (key == ToolKey(Tool::List))
    ButtonList();
  else if (key == ToolKey(Tool::Detail))
    ButtonDetail();
  else if (key == ToolKey(Tool::Commands))
    ButtonCommands();
}

void frmDocManager::m_frmPopUpMenus_DocOpen() {
  Trap(kModule, "m_frmPopUpMenus_DocOpen", [&] { cmdOpen.SetValue(true); });
}

void frmDocManager::m_frmPopUpMenus_DocSetOpen() {
  Trap(kModule, "m_frmPopUpMenus_DocSetOpen", [&] { cmdOpen.SetValue(true); });
}

void frmDocManager::m_frmPopUpMenus_DocPrint() {
  Trap(kModule, "m_frmPopUpMenus_DocPrint",
       [&] { SelectionCommand(&frmDocManagerEvents::PrintDocument); });
}

void frmDocManager::m_frmPopUpMenus_DocPublish() {
  Trap(kModule, "m_frmPopUpMenus_DocPublish",
       [&] { SelectionCommand(&frmDocManagerEvents::PublishDocument); });
}

void frmDocManager::m_frmPopUpMenus_DocDelete() {
  Trap(kModule, "m_frmPopUpMenus_DocDelete", [&] {
    auto keep = weak_from_this().lock();
    // One question for any number of documents; the message carries them all.
    int32_t answer = GetPlatform().ShowMessageBox("Are you sure you want to delete this diagram?",
                                                  mb::kYesNo | mb::kExclamation,
                                                  "Confirm Delete the Diagram");
    if (answer != mb::kYes) return;
    SelectionCommand(&frmDocManagerEvents::DeleteDocument);
  });
}

void frmDocManager::m_frmPopUpMenus_DocSetDelete() {
  Trap(kModule, "m_frmPopUpMenus_DocSetDelete", [&] {
    auto keep = weak_from_this().lock();
    int32_t answer = GetPlatform().ShowMessageBox(
        "Are you sure you want to delete this document set?", mb::kYesNo | mb::kExclamation,
        "Confirm Delete the Document Set");
    if (answer != mb::kYes) return;
    if (controls::ListItem* item = lstElements.SelectedItem()) {
      if (auto set = std::dynamic_pointer_cast<QNDocSetElement>(RowElementOf(item).element))
        DocumentSetDelete(*set);
    }
    RestoreFocus();
  });
}

void frmDocManager::m_frmPopUpMenus_DocSubmit() {
  Trap(kModule, "m_frmPopUpMenus_DocSubmit",
       [&] { SelectionCommand(&frmDocManagerEvents::SubmitDocument); });
}

void frmDocManager::m_frmPopUpMenus_DocCheck() {
  Trap(kModule, "m_frmPopUpMenus_DocCheck",
       [&] { SelectionCommand(&frmDocManagerEvents::CheckDocument); });
}

void frmDocManager::m_frmPopUpMenus_DocIssue() {
  Trap(kModule, "m_frmPopUpMenus_DocIssue",
       [&] { SelectionCommand(&frmDocManagerEvents::IssueDocument); });
}

void frmDocManager::m_frmPopUpMenus_DocWithdraw() {
  Trap(kModule, "m_frmPopUpMenus_DocWithdraw",
       [&] { SelectionCommand(&frmDocManagerEvents::WithdrawDocument); });
}

}  // namespace qn
