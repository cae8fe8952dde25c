/*
 * Keeps an ordered list of entries, a key index over them and at most one selected entry. Entries
 * are shared objects that point back to their combo, and that pointer is cleared on removal, so an
 * entry held elsewhere stays usable but detached. Changes to the list renumber the entries behind
 * the change and notify observers; changes of selection, from code or user, meet in Select, which
 * raises Click.
 */
#include "platform/controls/ImageCombo.h"

#include "platform/controls/Errors.h"
#include "platform/controls/Form.h"
#include "platform/controls/ImageList.h"

namespace qn::controls {

void ComboItem::SetText(std::string text) {
  text_ = std::move(text);
  if (owner_) owner_->Notify(ChangeKind::Items);
}

void ComboItem::SetIndentation(int indentation) {
  indentation_ = indentation;
  if (owner_) owner_->Notify(ChangeKind::Items);
}

bool ComboItem::Selected() const { return owner_ && owner_->selected_ == this; }

// Passing false to an entry that is not selected leaves the current selection alone.
void ComboItem::SetSelected(bool selected) {
  if (!owner_) return;
  if (selected)
    owner_->Select(this);
  else if (Selected())
    owner_->Select(nullptr);
}

ImageCombo::ImageCombo(Form* form, const ControlDecl& decl) : Control(form, decl) {
  ImageCombo::Reset();
}

// Outside holders may outlive the combo, so their entries must not keep a pointer to it.
ImageCombo::~ImageCombo() {
  for (auto& item : items_) item->owner_ = nullptr;
}

void ImageCombo::Reset() {
  Control::Reset();
  for (auto& item : items_) item->owner_ = nullptr;
  items_.clear();
  by_key_.clear();
  selected_ = nullptr;
  // The declaration has one image per entry, used for both states, and its data value becomes the
  // indentation.
  for (const auto& it : Declaration().items) Add(it.key, it.text, it.image, it.image, it.data);
}

ComboItem& ImageCombo::Add(std::string key, std::string text, std::string image,
                           std::string sel_image, int indentation, int index) {
  // All checks come before the first change, so a throw leaves the list as it was.
  if (!key.empty() && by_key_.count(key)) throw errors::KeyNotUnique();
  if (index < 0 || index > Count() + 1) throw errors::IndexOutOfBounds();
  CheckImageKey(images_, image);
  CheckImageKey(images_, sel_image);
  auto item = std::make_shared<ComboItem>();
  item->owner_ = this;
  item->key_ = std::move(key);
  item->text_ = std::move(text);
  item->image_ = std::move(image);
  item->sel_image_ = std::move(sel_image);
  item->indentation_ = indentation;
  // With 3 entries, index 2 gives slot 1, while 0 and 4 both give slot 3, the end.
  size_t slot = index == 0 ? items_.size() : static_cast<size_t>(index - 1);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(slot), item);
  // The map's key is a view into the entry's own key_, so it is added only once that string is in
  // place.
  if (!item->key_.empty()) by_key_.emplace(item->key_, item.get());
  Renumber(slot);
  Notify(ChangeKind::Items);
  return *item;
}

void ImageCombo::Renumber(size_t from) {
  // Removing the second of four entries leaves the first alone and renumbers the last two from 3
  // and 4 to 2 and 3.
  for (size_t i = from; i < items_.size(); ++i) items_[i]->index_ = static_cast<int>(i) + 1;
}

ComboItem& ImageCombo::Item(int index) const {
  if (index < 1 || index > Count()) throw errors::IndexOutOfBounds();
  return *items_[static_cast<size_t>(index - 1)];
}

ComboItem& ImageCombo::Item(std::string_view key) const {
  ComboItem* item = Find(key);
  if (!item) throw errors::ElementNotFound();
  return *item;
}

ComboItem* ImageCombo::Find(std::string_view key) const {
  auto it = by_key_.find(key);
  return it == by_key_.end() ? nullptr : it->second;
}

void ImageCombo::RemoveAt(size_t slot) {
  auto item = items_[slot];  // alive until we are done with it
  // Must happen while the entry is alive, as the map's key views its string.
  if (!item->key_.empty()) by_key_.erase(item->key_);
  if (selected_ == item.get()) selected_ = nullptr;
  item->owner_ = nullptr;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(slot));
  Renumber(slot);
  Notify(ChangeKind::Items);
}

// Item is called for its range check alone, which throws before an index of 0 could wrap to a huge
// slot.
void ImageCombo::Remove(int index) {
  (void)Item(index);
  RemoveAt(static_cast<size_t>(index - 1));
}

void ImageCombo::Remove(std::string_view key) { RemoveAt(static_cast<size_t>(Item(key).Index() - 1)); }

void ImageCombo::Clear() {
  for (auto& item : items_) item->owner_ = nullptr;
  items_.clear();
  by_key_.clear();
  selected_ = nullptr;
  Notify(ChangeKind::Items);
}

void ImageCombo::SetSelectedItem(ComboItem* item) {
  // Also refuses a removed entry, whose owner_ is null.
  if (item && item->owner_ != this) throw qn::errors::InvalidArgument();
  Select(item);
}

void ImageCombo::Select(ComboItem* item) {
  if (item == selected_) return;
  selected_ = item;
  Notify(ChangeKind::SelectedItem);
  if (!item) return;
  // Keeps the entry alive if the Click handler removes it.
  auto keep_item = items_[static_cast<size_t>(item->index_ - 1)];
  Raise(OnClick);
}

void ImageCombo::SetImageList(ImageList* images) {
  images_ = images;
  Notify(ChangeKind::Images);
}

UserResult ImageCombo::UserChoose(std::string_view key) {
  if (auto r = CheckUser(); !r) return r;
  ComboItem* item = Find(key);
  // Empty keys are not indexed, yet such an entry is there to be chosen.
  if (key.empty())
    for (size_t i = 0; i < items_.size() && !item; ++i)
      if (items_[i]->key_.empty()) item = items_[i].get();
  if (!item) return UserResult::Refused(Name() + " has no entry \"" + std::string(key) + "\"");
  return UserChooseIndex(item->Index());
}

UserResult ImageCombo::UserChooseIndex(int index) {
  if (auto r = CheckUser(); !r) return r;
  if (index < 1 || index > Count())
    return UserResult::Refused(Name() + " has no entry at " + std::to_string(index));
  auto keep = Guard();
  // Held by pointer, not by position, because handlers run by the focus change may shift or remove
  // entries; a removed one is then not selected.
  auto item = items_[static_cast<size_t>(index - 1)];
  if (GetForm()) {
    (void)UserFocus();
    if (!StillLive() || item->owner_ != this) return UserResult::Done();
  }
  Select(item.get());
  return UserResult::Done();
}

}  // namespace qn::controls
