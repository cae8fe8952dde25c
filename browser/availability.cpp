// What the selection allows: the selection summary, the enabled state of the
// buttons, the label editing and the context-menu entries, the toolbar's
// creation tools, and the dispatch of a toolbar click.
//
// The summary and EnableCommands trap nothing: a failure (a status that is
// no number, a row whose key no longer resolves) ends the work there and is
// reported by the caller under its own name.
#include "browser/frmDocManager.h"
#include "dialogs/frmPopUpMenus.h"
#include "model/DocumentUtilities.h"
#include "platform/Error.h"

namespace qn {

namespace {

constexpr std::string_view kModule = "frmDocManager";
constexpr std::string_view kSetMarker = "Document-Set";
constexpr int kTypeColumn = 5;

using namespace DocumentUtilities;

}  // namespace

bool frmDocManager::IsDocumentSetItem(const controls::ListItem* item) const {
  return item && item->SubItems(kTypeColumn) == kSetMarker;
}

bool frmDocManager::IsDocumentItem(const controls::ListItem* item) const {
  return item && item->SubItems(kTypeColumn) != kSetMarker;
}

int32_t frmDocManager::SelectionFlags() {
  int32_t flags = 0;
  size_t count = 0;
  for (controls::ListItem* item : lstElements.SelectedItems()) {
    ++count;
    if (IsDocumentSetItem(item)) flags |= DocumentSetInSelection;
    if (IsDocumentItem(item)) flags |= DocumentInSelection;
  }
  if (count == 1) flags |= OneItemSelected;
  if (count > 1) flags |= SeveralItemsSelected;
  return flags;
}

namespace {
// The document of a document row; error 91 when its key resolves to none.
const QNDocElement& DocumentOf(const ObjectPtr& element) {
  auto* doc = dynamic_cast<const QNDocElement*>(element.get());
  if (!doc) throw errors::ObjectNotSet();
  return *doc;
}
}  // namespace

int32_t frmDocManager::CommonDocumentStatus() {
  int32_t common = 0;
  for (controls::ListItem* item : lstElements.SelectedItems()) {
    if (!IsDocumentItem(item)) continue;
    const int32_t status = StatusNumber(DocumentOf(FindObjectInContainer(item->Key())).Status());
    if (common == 0) common = status;
    if (status != common) return 0;
  }
  return common;
}

bool frmDocManager::AllSelectedWithdrawable() {
  for (controls::ListItem* item : lstElements.SelectedItems()) {
    if (!IsDocumentItem(item)) continue;
    const int32_t status = StatusNumber(DocumentOf(FindObjectInContainer(item->Key())).Status());
    if (status != StatusSubmitted && status != StatusChecked) return false;
  }
  return true;
}

void frmDocManager::EnableCommands(int32_t flags) {
  if (!m_frmPopUpMenus) throw errors::ObjectNotSet();
  frmPopUpMenus& m = *m_frmPopUpMenus;

  cmdOpen.SetEnabled(false);
  lstElements.SetLabelEdit(controls::kLabelEditManual);
  for (controls::Menu* entry :
       {&m.mnuDocOpen, &m.mnuDocPublish, &m.mnuDocPrint, &m.mnuDocDelete, &m.mnuDocRename,
        &m.mnuDocSubmit, &m.mnuDocChecked, &m.mnuDocIssue, &m.mnuDocWithdraw, &m.mnuDocSetOpen,
        &m.mnuDocSetPrint, &m.mnuDocSetDelete, &m.mnuDocSetRename})
    entry->SetEnabled(false);

  const bool one = flags & OneItemSelected;
  const bool documents = flags & DocumentInSelection;
  const bool sets = flags & DocumentSetInSelection;

  if (one && documents) {
    controls::ListItem* item = lstElements.SelectedItem();
    if (!item) throw errors::ObjectNotSet();
    const QNDocElement& doc = DocumentOf(FindObjectInContainer(item->Key()));
    m.mnuDocOpen.SetEnabled(doc.CanAuthor() || doc.CanRead());
    cmdOpen.SetEnabled(m.mnuDocOpen.Enabled());
    m.mnuDocPublish.SetEnabled(doc.CanRead());
    m.mnuDocPrint.SetEnabled(true);
    cmdPrint.SetEnabled(true);
    // The status is read only now: a status that is no number leaves the
    // open and print entries set and everything after them disabled.
    const int32_t s = StatusNumber(doc.Status());
    const bool may_change = s == StatusCurrent ? doc.CanAuthor() && doc.CanWrite() : doc.CanAuthor();
    if (may_change) {
      lstElements.SetLabelEdit(controls::kLabelEditAutomatic);
      m.mnuDocRename.SetEnabled(true);
      m.mnuDocDelete.SetEnabled(true);
    }
    switch (s) {
      case StatusCurrent:
        m.mnuDocSubmit.SetEnabled(doc.CanAuthor() && doc.CanWrite());
        break;
      case StatusSubmitted:
        m.mnuDocChecked.SetEnabled(doc.CanCheck());
        m.mnuDocWithdraw.SetEnabled(true);
        break;
      case StatusChecked:
        m.mnuDocIssue.SetEnabled(doc.CanIssue());
        m.mnuDocWithdraw.SetEnabled(true);
        break;
      case StatusIssued:
        m.mnuDocDelete.SetEnabled(false);  // an issued document stays
        break;
      default:
        break;
    }
  } else if (one && sets) {
    cmdOpen.SetEnabled(true);
    cmdPrint.SetEnabled(false);
    lstElements.SetLabelEdit(controls::kLabelEditAutomatic);
    m.mnuDocSetOpen.SetEnabled(true);
    m.mnuDocSetRename.SetEnabled(true);
    m.mnuDocSetDelete.SetEnabled(true);
  } else if (documents && sets) {
    // A mixed selection allows nothing.
  } else if (documents) {
    // Several documents: no privilege is consulted; the host decides.
    m.mnuDocPublish.SetEnabled(true);
    m.mnuDocDelete.SetEnabled(true);
    m.mnuDocPrint.SetEnabled(true);
    switch (CommonDocumentStatus()) {
      case StatusCurrent:
        m.mnuDocSubmit.SetEnabled(true);
        break;
      case StatusSubmitted:
        m.mnuDocChecked.SetEnabled(true);
        break;
      case StatusChecked:
        m.mnuDocIssue.SetEnabled(true);
        break;
      case StatusIssued:
        m.mnuDocDelete.SetEnabled(false);
        break;
      default:
        break;
    }
    if (AllSelectedWithdrawable()) m.mnuDocWithdraw.SetEnabled(true);
  } else if (sets) {
    cmdPrint.SetEnabled(false);
  }
}

void frmDocManager::EnableToolBars() {
  Trap(kModule, "EnableToolBars", [&] {
    Toolbar1.Item("Commands").SetEnabled(lstElements.ItemCount() > 0);
    Toolbar1.Item("NewDocument").SetEnabled(m_AllowCreate);
    // Sets exist only directly under the workgroup.
    Toolbar1.Item("NewDocumentSet").SetEnabled(m_AllowCreate && AtWorkgroupLevel());
  });
}

void frmDocManager::Toolbar1_ButtonClick(controls::ToolButton& button) {
  const std::string& key = button.Key();
  if (key == "UpOneLevel")
    ButtonUpOneLevel();
  else if (key == "NewDocumentSet")
    ButtonNewDocumentSet();
  else if (key == "NewDocument")
    NewDocument();
  else if (key == "List")
    ButtonList();
  else if (key == "Detail")
    ButtonDetail();
  else if (key == "Commands")
    ButtonCommands();
}

}  // namespace qn
