// The menu holder as data: the document menu and the document-set menu,
// entries in order, with their design-time enabled states. The two menus
// themselves are hidden: they only ever pop up.
#include "dialogs/frmPopUpMenus.h"

namespace qn {

using namespace controls;

// Describes the whole form in one flat list of controls, built once and handed out by reference.
// Nesting comes only from the parent names: Submit, Check, Issue and Withdraw name mnuDocStatus,
// which in turn names mnuDocCommandsPopUp, so they sit two levels below the document menu. Each
// parent stands in the list before its children. The names are the ones the header gives its Menu
// members, so renaming an entry means changing both places; only the separator line has no member
// there.
const FormDecl& frmPopUpMenus::Declaration() {
  // Being a function-local static, the table is built on the first call and not before, and later
  // calls find the same object.
  static const FormDecl decl{
      .name = "frmPopUpMenus",
      .caption = "frmPopUpMenus",
      .controls =
          {
              {.kind = Kind::Menu, .name = "mnuDocCommandsPopUp", .caption = "DocCommands", .flags = kHidden},
              {.kind = Kind::Menu, .name = "mnuDocOpen", .caption = "Open", .parent = "mnuDocCommandsPopUp"},
              {.kind = Kind::Menu,
               .name = "mnuDocPublish",
               .caption = "Publish",
               .parent = "mnuDocCommandsPopUp",
               .flags = kDisabled},
              {.kind = Kind::Menu,
               .name = "mnuDocPrint",
               .caption = "Print...",
               .parent = "mnuDocCommandsPopUp",
               .flags = kDisabled},
              {.kind = Kind::Menu, .name = "mnuDocDelete", .caption = "Delete", .parent = "mnuDocCommandsPopUp"},
              {.kind = Kind::Menu, .name = "mnuDocRename", .caption = "Rename", .parent = "mnuDocCommandsPopUp"},
              {.kind = Kind::Menu,
               .name = "mnuDocSeperator1",
               .caption = "-",
               .parent = "mnuDocCommandsPopUp",
               .flags = kSeparator},
              {.kind = Kind::Menu, .name = "mnuDocStatus", .caption = "Status", .parent = "mnuDocCommandsPopUp"},
              {.kind = Kind::Menu, .name = "mnuDocSubmit", .caption = "Submit", .parent = "mnuDocStatus"},
              {.kind = Kind::Menu, .name = "mnuDocChecked", .caption = "Check", .parent = "mnuDocStatus"},
              {.kind = Kind::Menu, .name = "mnuDocIssue", .caption = "Issue", .parent = "mnuDocStatus"},
              {.kind = Kind::Menu, .name = "mnuDocWithdraw", .caption = "Withdraw", .parent = "mnuDocStatus"},
              {.kind = Kind::Menu, .name = "mnuDocSetCommandsPopUp", .caption = "DocSetCommands", .flags = kHidden},
              {.kind = Kind::Menu, .name = "mnuDocSetOpen", .caption = "Open", .parent = "mnuDocSetCommandsPopUp"},
              {.kind = Kind::Menu,
               .name = "mnuDocSetPrint",
               .caption = "Print",
               .parent = "mnuDocSetCommandsPopUp",
               .flags = kDisabled},
              {.kind = Kind::Menu, .name = "mnuDocSetDelete", .caption = "Delete", .parent = "mnuDocSetCommandsPopUp"},
              {.kind = Kind::Menu, .name = "mnuDocSetRename", .caption = "Rename", .parent = "mnuDocSetCommandsPopUp"},
          },
  };
  // The reference stays valid after the call because the table lives until the program ends;
  // callers share it and cannot change it.
  return decl;
}

}  // namespace qn
