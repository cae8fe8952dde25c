// A toolbar of tools (buttons), each with a key, a tool tip, an image (a key
// into the toolbar's image list), an enabled and a visible state, and a place
// relative to the toolbar. The tools are laid out left to right from the
// toolbar's top left corner: a button takes ButtonWidth x ButtonHeight, a
// separator 120 twips; hidden tools take no room. Positions count from 1;
// keys are found in O(1) (exact comparison; missing key: error 35601).
//
// ButtonClick(tool) is raised by a user click on an enabled, visible button of
// an enabled toolbar; anything else is refused. A click does not move the
// focus. A drop-down tool (kToolDropDown) is a button whose click opens a
// menu; it is laid out and clicked as any other.
//
// Keyboard. The toolbar itself takes the focus in the tab order. While it
// has it, one tool is highlighted (Highlighted(), ChangeKind::Highlight):
// on arrival the one highlighted last time if it can still be pressed, else
// the first that can (enabled, visible, not a separator). Left and Right
// move the highlight to the previous or next such tool (it stays at either
// end), Home and End to the first or last; Space presses the highlighted
// tool as a click does, and Down presses it when it is a drop-down tool. A
// highlighted tool that can no longer be pressed passes the highlight to
// the next one that can (else the previous one). Without the focus nothing
// is highlighted. Enter is not the toolbar's: the form's default button
// takes it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/controls/Control.h"

namespace qn::controls {

class Toolbar;
class ImageList;

inline constexpr int kToolButton = 0;
inline constexpr int kToolSeparator = 3;
inline constexpr int kToolDropDown = 5;

class ToolButton {
 public:
  int Index() const { return index_; }
  const std::string& Key() const { return key_; }
  const std::string& ToolTipText() const { return tool_tip_; }
  void SetToolTipText(std::string text);
  const std::string& Image() const { return image_; }
  void SetImage(std::string key);
  int Style() const { return style_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  double Left() const { return left_; }
  double Top() const { return top_; }
  double Width() const { return width_; }
  double Height() const { return height_; }
  Toolbar* Owner() const { return owner_; }

 private:
  friend class Toolbar;
  Toolbar* owner_ = nullptr;
  int index_ = 0;
  std::string key_, tool_tip_, image_;
  int style_ = kToolButton;
  bool enabled_ = true, visible_ = true;
  double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

class Toolbar : public Control {
 public:
  Toolbar(Form* form, const ControlDecl& decl);
  ~Toolbar() override;

  // Buttons.
  ToolButton& Add(std::string key, std::string tool_tip = {}, std::string image = {},
                  int style = kToolButton);
  int Count() const { return static_cast<int>(buttons_.size()); }
  ToolButton& Item(int index) const;
  ToolButton& Item(std::string_view key) const;
  ToolButton* Find(std::string_view key) const;
  void Clear();

  double ButtonWidth() const { return button_width_; }
  double ButtonHeight() const { return button_height_; }
  void SetButtonSize(double width, double height);

  ImageList* ImageListRef() const { return images_; }
  void SetImageList(ImageList* images) { images_ = images; Notify(ChangeKind::Images); }
  ImageList* DisabledImageList() const { return disabled_images_; }
  void SetDisabledImageList(ImageList* images) { disabled_images_ = images; Notify(ChangeKind::Images); }

  bool CanTakeFocus() const override { return true; }
  void Reset() override;

  UserResult UserClickButton(std::string_view key);

  enum class ToolKey { Left, Right, Home, End, Space, Down };
  ToolButton* Highlighted() const;
  UserResult UserToolKey(ToolKey key);

  std::function<void(ToolButton&)> OnButtonClick;

 private:
  friend class ToolButton;
  void Layout();
  void ToolChanged(ChangeKind what);
  void FocusArrived() override;
  void LosingFocus(Control* to) override;
  static bool Pressable(const ToolButton& b);
  // The first pressable tool from position `from` going by `step` (+1/-1), 0 if none.
  int NextPressable(int from, int step) const;
  void SetHighlight(int index);
  UserResult Press(ToolButton& tool, bool from_mouse);
  int highlight_ = 0;       // position of the highlighted tool; 0: none
  int last_highlight_ = 0;  // kept while the toolbar has not the focus
  std::vector<std::shared_ptr<ToolButton>> buttons_;
  std::unordered_map<std::string_view, ToolButton*> by_key_;
  double button_width_ = 345, button_height_ = 330;
  ImageList* images_ = nullptr;
  ImageList* disabled_images_ = nullptr;
};

}  // namespace qn::controls
