#include "dialogs/frmPopUpMenus.h"

#include "model/CharSetUtils.h"
#include "platform/Error.h"

namespace qn {

using namespace controls;

namespace {
// An event of the holder. The listener may replace the handler while it
// runs, so the call goes through a copy.
void Fire(const std::function<void()>& event) {
  // With no listener set, a click does nothing; calling an empty std::function would throw.
  if (!event) return;
  auto copy = event;
  // A handler assigned during this call takes effect from the next click.
  copy();
}
}  // namespace

std::string_view MenuCommandName(MenuCommand command) {
  switch (command) {
#define QN_MENU_NAME(command, entry) \
  case MenuCommand::command: return #entry;
    QN_MENU_COMMANDS(QN_MENU_NAME)
#undef QN_MENU_NAME
  }
  return {};
}

// Each command's entry is the member of its control's name: an entry of the
// table without its member does not compile.
Menu& frmPopUpMenus::Entry(MenuCommand command) const {
  switch (command) {
#define QN_MENU_ENTRY(command, entry) \
  case MenuCommand::command: return entry;
    QN_MENU_COMMANDS(QN_MENU_ENTRY)
#undef QN_MENU_ENTRY
  }
  throw errors::InvalidArgument();
}

std::shared_ptr<frmPopUpMenus> frmPopUpMenus::New() { return Form::Create<frmPopUpMenus>(); }

// The handlers look up the event member at the time of the click, so listeners can be set or
// changed after construction. The two pop-up menus and mnuDocStatus get no click handler.
frmPopUpMenus::frmPopUpMenus()
    : Form(Declaration()),
      mnuDocCommandsPopUp(Bind<Menu>("mnuDocCommandsPopUp")),
      mnuDocOpen(Bind<Menu>("mnuDocOpen")),
      mnuDocPublish(Bind<Menu>("mnuDocPublish")),
      mnuDocPrint(Bind<Menu>("mnuDocPrint")),
      mnuDocDelete(Bind<Menu>("mnuDocDelete")),
      mnuDocRename(Bind<Menu>("mnuDocRename")),
      mnuDocStatus(Bind<Menu>("mnuDocStatus")),
      mnuDocSubmit(Bind<Menu>("mnuDocSubmit")),
      mnuDocChecked(Bind<Menu>("mnuDocChecked")),
      mnuDocIssue(Bind<Menu>("mnuDocIssue")),
      mnuDocWithdraw(Bind<Menu>("mnuDocWithdraw")),
      mnuDocSetCommandsPopUp(Bind<Menu>("mnuDocSetCommandsPopUp")),
      mnuDocSetOpen(Bind<Menu>("mnuDocSetOpen")),
      mnuDocSetPrint(Bind<Menu>("mnuDocSetPrint")),
      mnuDocSetDelete(Bind<Menu>("mnuDocSetDelete")),
      mnuDocSetRename(Bind<Menu>("mnuDocSetRename")) {
  OnLoad = [this] { Form_Load(); };
  // Each entry only raises its event; the browser runs the command. The
  // set menu's "Print" has no action.
  mnuDocOpen.OnClick = [this] { Fire(DocOpen); };
  mnuDocPublish.OnClick = [this] { Fire(DocPublish); };
  mnuDocPrint.OnClick = [this] { Fire(DocPrint); };
  mnuDocDelete.OnClick = [this] { Fire(DocDelete); };
  mnuDocRename.OnClick = [this] { Fire(DocRename); };
  mnuDocSubmit.OnClick = [this] { Fire(DocSubmit); };
  // The names differ here: the entry and command say Checked, the event is DocCheck.
  mnuDocChecked.OnClick = [this] { Fire(DocCheck); };
  mnuDocIssue.OnClick = [this] { Fire(DocIssue); };
  mnuDocWithdraw.OnClick = [this] { Fire(DocWithdraw); };
  mnuDocSetOpen.OnClick = [this] { Fire(DocSetOpen); };
  mnuDocSetDelete.OnClick = [this] { Fire(DocSetDelete); };
  mnuDocSetRename.OnClick = [this] { Fire(DocSetRename); };
}

// Runs through OnLoad, by which time the constructor has bound the menus.
void frmPopUpMenus::Form_Load() { CharSetUtils::SetControlsCharset(Controls()); }

}  // namespace qn
