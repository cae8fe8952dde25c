/*
 * Images sit in a vector in the order added, and a map takes each non-empty key to its place
 * there.
 */
#include "platform/controls/ImageList.h"

#include <atomic>

#include "platform/controls/Errors.h"

namespace qn::controls {

ImageList::ImageList(Form* form, const ControlDecl& decl) : Control(form, decl) {
  ImageList::Reset();
}

void ImageList::Reset() {
  Control::Reset();
  Clear();
  for (const auto& it : Declaration().items) Add(it.key);
}

ListImage ImageList::Add(std::string key) {
  // Images without a key may repeat and are reached by position only; a duplicate key throws
  // before anything changes.
  if (!key.empty() && by_key_.count(key)) throw errors::KeyNotUnique();
  images_.push_back({static_cast<int>(images_.size()) + 1, key});
  // The map holds places from 0: the first image has Index 1 but maps to 0.
  if (!key.empty()) by_key_.emplace(std::move(key), images_.size() - 1);
  Notify(ChangeKind::Images);
  return images_.back();
}

const ListImage& ImageList::Item(int index) const {
  if (index < 1 || index > Count()) throw errors::IndexOutOfBounds();
  return images_[static_cast<size_t>(index - 1)];
}

const ListImage& ImageList::Item(std::string_view key) const {
  auto it = by_key_.find(std::string(key));
  if (it == by_key_.end()) throw errors::ElementNotFound();
  return images_[it->second];
}

void ImageList::Clear() {
  // Shared by all lists, so a lookup cached for a destroyed list cannot match a new one at the
  // same address.
  static std::atomic<uint64_t> generations{0};
  generation_ = ++generations;
  images_.clear();
  by_key_.clear();
  Notify(ChangeKind::Images);
}

void CheckImageKey(const ImageList* list, std::string_view key) {
  if (list && !key.empty() && !list->Has(key)) throw errors::ElementNotFound();
}

}  // namespace qn::controls
