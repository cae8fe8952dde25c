// A menu entry: a name, a caption, an enabled, a visible and a checked state,
// and entries of its own (a submenu). A caption of "-" (or the separator flag)
// makes a separator line. A top-level menu is usually hidden and only popped
// up (Form::PopupMenu), which is how a form that is never shown offers its
// menus to another.
//
// Click is raised when the user chooses the entry: in a pop-up (UserChooseIn,
// which the platform calls), or in the shown form's menu bar (UserChoose).
// Separators, entries with a submenu, and entries that are disabled or hidden,
// or sit under a disabled or hidden one, are refused.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls/Control.h"

namespace qn::controls {

class Menu : public Control {
 public:
  Menu(Form* form, const ControlDecl& decl);

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool IsSeparator() const;
  // The entries of this menu, in declaration order.
  const std::vector<Menu*>& Entries() const { return entries_; }
  Menu* ParentMenu() const;

  // The entry named name anywhere below this menu, or nullptr.
  Menu* FindEntry(std::string_view name) const;
  // Names of the entries below this menu, depth first, that a user could
  // choose or open now (visible, enabled, under enabled ones; no separators).
  std::vector<std::string> EnabledEntryNames() const;

  void Reset() override;

  // The user chooses the entry named name in this menu popped up.
  UserResult UserChooseIn(std::string_view name);
  // The user chooses this entry in the menu bar of its shown form.
  UserResult UserChoose();

  std::function<void()> OnClick;

 private:
  friend class Form;
  UserResult Choosable(const Menu* root) const;
  void CollectEnabled(std::vector<std::string>& out) const;
  std::string caption_;
  bool checked_ = false;
  std::vector<Menu*> entries_;
};

}  // namespace qn::controls
