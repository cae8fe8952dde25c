// The two context menus: popped up on a right click over a row, or below the
// toolbar's "Commands" tool. Their entries live on the menu holder, which
// raises one event per entry; the handlers are in commands.cpp and rename.cpp.
#include "browser/frmDocManager.h"
#include "dialogs/frmPopUpMenus.h"
#include "platform/Error.h"

namespace qn {

namespace {
constexpr std::string_view kModule = "frmDocManager";
}

// Connected once, when the window creates its holder. The holder lives as
// long as this window, but a handler may run while the host releases the
// window: the handlers hold the window only weakly, and the window keeps
// itself alive inside each of them.
void frmDocManager::ConnectPopUpMenus() {
  if (!m_frmPopUpMenus) throw errors::ObjectNotSet();
  std::weak_ptr<controls::Form> weak = weak_from_this();
  auto to = [weak](void (frmDocManager::*handler)()) {
    return [weak, handler] {
      if (auto self = weak.lock()) (static_cast<frmDocManager&>(*self).*handler)();
    };
  };
  frmPopUpMenus& menus = *m_frmPopUpMenus;
  menus.DocSetOpen = to(&frmDocManager::m_frmPopUpMenus_DocSetOpen);
  menus.DocSetDelete = to(&frmDocManager::m_frmPopUpMenus_DocSetDelete);
  menus.DocSetRename = to(&frmDocManager::m_frmPopUpMenus_DocSetRename);
  menus.DocOpen = to(&frmDocManager::m_frmPopUpMenus_DocOpen);
  menus.DocDelete = to(&frmDocManager::m_frmPopUpMenus_DocDelete);
  menus.DocRename = to(&frmDocManager::m_frmPopUpMenus_DocRename);
  menus.DocSubmit = to(&frmDocManager::m_frmPopUpMenus_DocSubmit);
  menus.DocCheck = to(&frmDocManager::m_frmPopUpMenus_DocCheck);
  menus.DocIssue = to(&frmDocManager::m_frmPopUpMenus_DocIssue);
  menus.DocWithdraw = to(&frmDocManager::m_frmPopUpMenus_DocWithdraw);
  menus.DocPublish = to(&frmDocManager::m_frmPopUpMenus_DocPublish);
  menus.DocPrint = to(&frmDocManager::m_frmPopUpMenus_DocPrint);
}

controls::Menu* frmDocManager::MenuForSelection(int32_t flags) const {
  if (!m_frmPopUpMenus) throw errors::ObjectNotSet();
  // A selection with any document shows the document menu, even mixed with
  // sets (its entries are all disabled then).
  if (flags & DocumentInSelection) return &m_frmPopUpMenus->mnuDocCommandsPopUp;
  if (flags & DocumentSetInSelection) return &m_frmPopUpMenus->mnuDocSetCommandsPopUp;
  return nullptr;
}

void frmDocManager::lstElements_MouseUp(int button, int /*shift*/, double /*x*/, double /*y*/) {
  Trap(kModule, "lstElements_MouseUp", [&] {
    auto keep = weak_from_this().lock();
    // The same re-weighing as after a key in the list (lstElements_KeyUp).
    const int32_t flags = UpdateCommands(/*with_tools=*/true);
    // ClickedItem is none when the button went up over empty space.
    if (button != controls::kRightButton || !ClickedItem_) return;
    controls::Menu* menu = MenuForSelection(flags);
    if (!menu) return;
    auto holder = m_frmPopUpMenus;  // kept while the menu is up
    PopupMenu(*menu);
  });
}

void frmDocManager::ButtonCommands() {
  Trap(kModule, "ButtonCommands", [&] {
    auto keep = weak_from_this().lock();
    // Anchored at the tool's lower right corner, the menu's right edge there.
    controls::ToolButton& tool = Toolbar1.Item("Commands");
    const double x = convert::RoundToInt32(Toolbar1.Left() + tool.Left() + tool.Width());
    const double y = convert::RoundToInt32(Toolbar1.Top() + tool.Top() + tool.Height());
    const int32_t flags = UpdateCommands(/*with_tools=*/false);
    controls::Menu* menu = MenuForSelection(flags);
    if (!menu) return;
    auto holder = m_frmPopUpMenus;
    PopupMenu(*menu, controls::kPopupRightAlign, x, y);
  });
}

}  // namespace qn
