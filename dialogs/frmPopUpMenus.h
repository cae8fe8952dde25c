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

// The thirteen command entries of the two menus (the "Status" sub-menu and
// the pop-ups themselves are no commands). Everything that walks the entries
// (availability, the script tool's dump, tests) walks this one list.
enum class MenuCommand : uint8_t {
  DocOpen,
  DocPublish,
  DocPrint,
  DocDelete,
  DocRename,
  DocSubmit,
  DocChecked,
  DocIssue,
  DocWithdraw,
  DocSetOpen,
  DocSetPrint,
  DocSetDelete,
  DocSetRename,
};
inline constexpr size_t kMenuCommandCount = 13;
inline constexpr std::array<MenuCommand, kMenuCommandCount> kMenuCommands = {
    MenuCommand::DocOpen,     MenuCommand::DocPublish,   MenuCommand::DocPrint,
    MenuCommand::DocDelete,   MenuCommand::DocRename,    MenuCommand::DocSubmit,
    MenuCommand::DocChecked,  MenuCommand::DocIssue,     MenuCommand::DocWithdraw,
    MenuCommand::DocSetOpen,  MenuCommand::DocSetPrint,  MenuCommand::DocSetDelete,
    MenuCommand::DocSetRename};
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
