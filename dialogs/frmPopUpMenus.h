// The menu holder: a form that is loaded but never shown, owning the
// document menu and the document-set menu. A click on an entry raises the
// entry's event (DocOpen, DocDelete, ...) and does nothing else; the browser
// listens and runs the command. The browser pops the menus up over its own
// window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/controls/Form.h"
#include "platform/controls/Menu.h"

namespace qn {

// The command entries of the two menus (the "Status" sub-menu and the
// pop-ups themselves are no commands), as one table: X(command, the entry's
// control name). Everything that walks the entries (availability, the test
// user, the script tool's dump, tests) walks kMenuCommands, made from it.
#define QN_MENU_COMMANDS(X)         \
  X(DocOpen, mnuDocOpen)           \
  X(DocPublish, mnuDocPublish)     \
  X(DocPrint, mnuDocPrint)         \
  X(DocDelete, mnuDocDelete)       \
  X(DocRename, mnuDocRename)       \
  X(DocSubmit, mnuDocSubmit)       \
  X(DocChecked, mnuDocChecked)     \
  X(DocIssue, mnuDocIssue)         \
  X(DocWithdraw, mnuDocWithdraw)   \
  X(DocSetOpen, mnuDocSetOpen)     \
  X(DocSetPrint, mnuDocSetPrint)   \
  X(DocSetDelete, mnuDocSetDelete) \
  X(DocSetRename, mnuDocSetRename)

enum class MenuCommand : uint8_t {
#define QN_MENU_ENUMERATOR(command, entry) command,
  QN_MENU_COMMANDS(QN_MENU_ENUMERATOR)
#undef QN_MENU_ENUMERATOR
};
#define QN_MENU_COUNT(command, entry) +1
inline constexpr size_t kMenuCommandCount = 0 QN_MENU_COMMANDS(QN_MENU_COUNT);
#undef QN_MENU_COUNT
inline constexpr std::array<MenuCommand, kMenuCommandCount> kMenuCommands = {
#define QN_MENU_ELEMENT(command, entry) MenuCommand::command,
    QN_MENU_COMMANDS(QN_MENU_ELEMENT)
#undef QN_MENU_ELEMENT
};
// The entry's control name ("mnuDocOpen").
std::string_view MenuCommandName(MenuCommand command);

class frmPopUpMenus : public controls::Form {
 public:
  static std::shared_ptr<frmPopUpMenus> New();
  static const controls::FormDecl& Declaration();

  // Events, no arguments.
  std::function<void()> DocSetOpen, DocSetDelete, DocSetRename;
  std::function<void()> DocOpen, DocDelete, DocRename, DocSubmit, DocCheck, DocIssue, DocWithdraw,
      DocPublish, DocPrint;

  controls::Menu& Entry(MenuCommand command) const;

  controls::Menu& mnuDocCommandsPopUp;
  controls::Menu& mnuDocOpen;
  controls::Menu& mnuDocPublish;
  controls::Menu& mnuDocPrint;
  controls::Menu& mnuDocDelete;
  controls::Menu& mnuDocRename;
  controls::Menu& mnuDocStatus;
  controls::Menu& mnuDocSubmit;
  controls::Menu& mnuDocChecked;
  controls::Menu& mnuDocIssue;
  controls::Menu& mnuDocWithdraw;
  controls::Menu& mnuDocSetCommandsPopUp;
  controls::Menu& mnuDocSetOpen;
  controls::Menu& mnuDocSetPrint;
  controls::Menu& mnuDocSetDelete;
  controls::Menu& mnuDocSetRename;

 private:
  friend class controls::Form;
  frmPopUpMenus();
  void Form_Load();
};

}  // namespace qn
