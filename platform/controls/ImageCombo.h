// An image combo: a drop-down list whose entries (ComboItems) have a key, a
// text, an image and a selected image (keys into the image list) and an
// indentation. Positions count from 1; entries are found by key in O(1)
// (exact comparison); a missing key is error 35601, a duplicate one 35602, a
// position out of range 35600.
//
// Click is raised whenever an entry becomes the selected one, from code
// (SetSelectedItem, ComboItem::SetSelected) or from the user: one event per
// change of the selection, so a form that acts on it acts once. Change is the
// event of text typed into the box's edit portion, which this box does not
// take. Selecting the entry already selected raises nothing, and neither does
// the selection becoming empty (SetSelectedItem(nullptr), Clear, removing the
// selected entry).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/controls/Control.h"

namespace qn::controls {

class ImageCombo;
class ImageList;

class ComboItem {
 public:
  int Index() const { return index_; }
  const std::string& Key() const { return key_; }
  const std::string& Text() const { return text_; }
  void SetText(std::string text);
  const std::string& Image() const { return image_; }
  const std::string& SelImage() const { return sel_image_; }
  int Indentation() const { return indentation_; }
  void SetIndentation(int indentation);
  bool Selected() const;
  void SetSelected(bool selected);
  // The combo it belongs to; nullptr once removed.
  ImageCombo* Owner() const { return owner_; }

 private:
  friend class ImageCombo;
  ImageCombo* owner_ = nullptr;
  int index_ = 0;
  std::string key_, text_, image_, sel_image_;
  int indentation_ = 0;
};

class ImageCombo : public Control {
 public:
  ImageCombo(Form* form, const ControlDecl& decl);
  ~ImageCombo() override;

  // ComboItems. index 0 adds at the end; otherwise the new entry takes that
  // position.
  ComboItem& Add(std::string key, std::string text, std::string image = {},
                 std::string sel_image = {}, int indentation = 0, int index = 0);
  int Count() const { return static_cast<int>(items_.size()); }
  ComboItem& Item(int index) const;
  ComboItem& Item(std::string_view key) const;
  ComboItem* Find(std::string_view key) const;
  void Remove(int index);
  void Remove(std::string_view key);
  void Clear();

  ComboItem* SelectedItem() const { return selected_; }
  void SetSelectedItem(ComboItem* item);
  // The selected entry's text, or empty.
  std::string Text() const { return selected_ ? selected_->Text() : std::string(); }

  ImageList* ImageListRef() const { return images_; }
  void SetImageList(ImageList* images);

  bool CanTakeFocus() const override { return true; }
  void Reset() override;

  // The user opens the box and picks the entry with this key (or position).
  // An empty key chooses the first entry that has none.
  UserResult UserChoose(std::string_view key);
  UserResult UserChooseIndex(int index);

  std::function<void()> OnClick;
  std::function<void()> OnChange;

 private:
  friend class ComboItem;
  void Renumber(size_t from);
  void RemoveAt(size_t slot);
  void Select(ComboItem* item);
  std::vector<std::shared_ptr<ComboItem>> items_;
  std::unordered_map<std::string_view, ComboItem*> by_key_;
  ComboItem* selected_ = nullptr;
  ImageList* images_ = nullptr;
};

}  // namespace qn::controls
