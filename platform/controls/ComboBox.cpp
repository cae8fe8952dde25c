/*
 * Keeps a list of texts, each with a number, and at most one chosen position, the state that code
 * and user actions share. Setters and user picks alike end in Choose, which records the position,
 * notifies the form and raises Click. Adding or removing entries shifts the chosen position so
 * that it stays on the same entry, and raises no Click.
 */
#include "platform/controls/ComboBox.h"

#include "platform/controls/Errors.h"
#include "platform/controls/Form.h"

namespace qn::controls {

ComboBox::ComboBox(Form* form, const ControlDecl& decl) : Control(form, decl) {
  ComboBox::Reset();
}

void ComboBox::Reset() {
  Control::Reset();
  items_.clear();
  for (const auto& it : Declaration().items) items_.push_back({it.text, it.data});
  list_index_ = -1;
  new_index_ = -1;
}

size_t ComboBox::Slot(int index) const {
  if (index < 0 || index >= ListCount()) throw errors::InvalidPropertyArrayIndex();
  return static_cast<size_t>(index);
}

void ComboBox::AddItem(std::string text, int index) {
  if (index < 0) index = ListCount();
  if (index > ListCount()) throw errors::InvalidPropertyArrayIndex();
  items_.insert(items_.begin() + index, Item{std::move(text), 0});
  new_index_ = index;
  // With position 2 chosen, an insert at 1 makes it 3, while an insert at 3 leaves it at 2.
  if (list_index_ >= index) ++list_index_;  // the chosen entry moved down
  Notify(ChangeKind::Items);
}

void ComboBox::RemoveItem(int index) {
  size_t slot = Slot(index);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(slot));
  // Removing the chosen entry leaves nothing chosen. Removing an earlier one moves the choice up:
  // with 3 chosen, removing 1 gives 2.
  if (list_index_ == index)
    list_index_ = -1;
  else if (list_index_ > index)
    --list_index_;
  Notify(ChangeKind::Items);
}

void ComboBox::Clear() {
  items_.clear();
  list_index_ = -1;
  new_index_ = -1;
  Notify(ChangeKind::Items);
}

const std::string& ComboBox::List(int index) const { return items_[Slot(index)].text; }
int32_t ComboBox::ItemData(int index) const { return items_[Slot(index)].data; }
void ComboBox::SetItemData(int index, int32_t data) { items_[Slot(index)].data = data; }

void ComboBox::SetListIndex(int index) {
  if (index != -1) (void)Slot(index);
  Choose(index);
}

void ComboBox::Choose(int index) {
  if (index == list_index_) return;
  // Stored before the notification and Click, so a handler that asks for ListIndex or Text gets
  // the new choice.
  list_index_ = index;
  Notify(ChangeKind::ListIndex);
  if (index >= 0) Raise(OnClick);
}

std::string ComboBox::Text() const {
  return list_index_ >= 0 ? items_[static_cast<size_t>(list_index_)].text : std::string();
}

int ComboBox::FindItem(const std::string& text) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].text == text) return static_cast<int>(i);
  return -1;
}

void ComboBox::SetText(const std::string& text) {
  int index = FindItem(text);
  if (index < 0) throw errors::TextReadOnly();
  Choose(index);
}

UserResult ComboBox::UserChoose(const std::string& text) {
  int index = FindItem(text);
  if (index < 0) {
    // A hidden or disabled box gives that reason rather than the missing entry.
    if (auto r = CheckUser(); !r) return r;
    return UserResult::Refused(Name() + " has no entry \"" + text + "\"");
  }
  return UserChooseIndex(index);
}

UserResult ComboBox::UserChooseIndex(int index) {
  if (auto r = CheckUser(); !r) return r;
  if (index < 0 || index >= ListCount())
    return UserResult::Refused(Name() + " has no entry at " + std::to_string(index));
  auto keep = Guard();
  if (GetForm()) {
    (void)UserFocus();
    // A focus handler may have hidden the box or shortened the list, so both are checked again
    // before the position is used. The action then ends as done without making a choice.
    if (!StillLive() || index >= ListCount()) return UserResult::Done();
  }
  Choose(index);
  return UserResult::Done();
}

}  // namespace qn::controls
