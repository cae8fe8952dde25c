/*
 * Keeps a menu entry's caption and checked state, searches the tree of entries below it, and
 * decides whether a user's choice may raise OnClick. Both ways of choosing go through Choosable,
 * which walks up the parents and refuses with a reason. UserChooseIn starts from a popped-up menu
 * and finds the entry by name, while UserChoose starts from the entry itself and asks the form
 * first.
 */
#include "platform/controls/Menu.h"

#include "platform/controls/Form.h"

namespace qn::controls {

Menu::Menu(Form* form, const ControlDecl& decl) : Control(form, decl) { Menu::Reset(); }

void Menu::Reset() {
  Control::Reset();
  caption_ = Declaration().caption;
  checked_ = Declaration().flags & kChecked;
}

void Menu::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  Notify(ChangeKind::Caption);
}

void Menu::SetChecked(bool checked) {
  checked_ = checked;
  Notify(ChangeKind::Checked);
}

bool Menu::IsSeparator() const {
  return caption_ == "-" || (Declaration().flags & kSeparator);
}

Menu* Menu::ParentMenu() const { return dynamic_cast<Menu*>(Container()); }

// Depth first: an entry's own submenu is searched before its next sibling, so of two entries with
// the same name the first in that order wins.
Menu* Menu::FindEntry(std::string_view name) const {
  for (Menu* e : entries_) {
    if (e->Name() == name) return e;
    if (Menu* deeper = e->FindEntry(name)) return deeper;
  }
  return nullptr;
}

void Menu::CollectEnabled(std::vector<std::string>& out) const {
  for (Menu* e : entries_) {
    // Skipping an entry skips its whole submenu too.
    if (!e->Visible() || !e->Enabled() || e->IsSeparator()) continue;
    out.push_back(e->Name());
    e->CollectEnabled(out);
  }
}

std::vector<std::string> Menu::EnabledEntryNames() const {
  std::vector<std::string> out;
  CollectEnabled(out);
  return out;
}

// The entry and every menu between it and root (root excluded: a pop-up
// menu is usually hidden) must be visible and enabled.
UserResult Menu::Choosable(const Menu* root) const {
  if (IsSeparator()) return UserResult::Refused(Name() + " is a separator");
  if (!entries_.empty()) return UserResult::Refused(Name() + " opens a submenu");
  // With a null root the walk goes on to the topmost menu, so that one must be visible and enabled
  // as well.
  for (const Menu* m = this; m && m != root; m = m->ParentMenu()) {
    if (!m->Visible()) return UserResult::Refused(m->Name() + " is hidden");
    if (!m->Enabled()) return UserResult::Refused(m->Name() + " is disabled");
  }
  return UserResult::Done();
}

UserResult Menu::UserChooseIn(std::string_view name) {
  Menu* entry = FindEntry(name);
  if (!entry) return UserResult::Refused(Name() + " has no entry " + std::string(name));
  if (auto r = entry->Choosable(this); !r) return r;
  // Done only once the choice is accepted, and before the click, so the handler runs after the
  // form's loading step.
  if (GetForm()) GetForm()->EnsureLoaded();
  entry->Raise(entry->OnClick);
  return UserResult::Done();
}

UserResult Menu::UserChoose() {
  if (GetForm())
    if (auto r = GetForm()->CheckUser(); !r) return r;
  if (auto r = Choosable(nullptr); !r) return r;
  Raise(OnClick);
  return UserResult::Done();
}

}  // namespace qn::controls
