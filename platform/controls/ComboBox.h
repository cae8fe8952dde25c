// A drop-down list box (pick only). Positions count from 0; ListIndex -1 is
// "nothing chosen". Click is raised whenever an entry becomes the chosen one,
// whether code (SetListIndex, SetText) or the user chose it; choosing the
// entry already chosen, clearing the box or SetListIndex(-1) raise nothing.
// Errors: a position out of range is error 381, SetText with a text that no
// entry has is error 383.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/Control.h"

namespace qn::controls {

class ComboBox : public Control {
 public:
  ComboBox(Form* form, const ControlDecl& decl);

  // Adds text at the end, or before position index; NewIndex tells where.
  void AddItem(std::string text, int index = -1);
  void RemoveItem(int index);
  void Clear();
  int ListCount() const { return static_cast<int>(items_.size()); }
  const std::string& List(int index) const;
  int32_t ItemData(int index) const;
  void SetItemData(int index, int32_t data);
  int NewIndex() const { return new_index_; }

  int ListIndex() const { return list_index_; }
  void SetListIndex(int index);
  // The chosen entry's text, or empty.
  std::string Text() const;
  // Chooses the entry whose text is exactly text (error 383 when none).
  void SetText(const std::string& text);
  // Position of the first entry with exactly this text, or -1.
  int FindItem(const std::string& text) const;

  bool CanTakeFocus() const override { return true; }
  void Reset() override;

  // The user opens the list and picks an entry (by text, or by position).
  UserResult UserChoose(const std::string& text);
  UserResult UserChooseIndex(int index);

  std::function<void()> OnClick;

 private:
  struct Item {
    std::string text;
    int32_t data = 0;
  };
  size_t Slot(int index) const;
  void Choose(int index);
  std::vector<Item> items_;
  int list_index_ = -1;
  int new_index_ = -1;
};

}  // namespace qn::controls
