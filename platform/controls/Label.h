// Label and Frame: captions that never take the focus. Controls declared
// inside a frame are placed relative to it, and are hidden or disabled with
// it.
#pragma once

#include <string>

#include "platform/controls/Control.h"

namespace qn::controls {

class Label : public Control {
 public:
  Label(Form* form, const ControlDecl& decl) : Control(form, decl), caption_(decl.caption) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption) {
    caption_ = std::move(caption);
    Notify(ChangeKind::Caption);
  }
  void Reset() override {
    Control::Reset();
    caption_ = Declaration().caption;
  }

 private:
  std::string caption_;
};

class Frame : public Label {
 public:
  using Label::Label;
};

}  // namespace qn::controls
