// A push button. Click is raised by a user click (which first gives the
// button the focus), by Enter when it is the form's default button, by
// Escape when it is the cancel button, and from code by SetValue(true).
// Default and Cancel are properties of the button; the form asks for them
// when a key comes in. A button declared kClickKeepsEditor does not take the
// focus on a click while the focused control has an open in-place editor:
// the editor stays open (neither applied nor abandoned) when Click is raised.
#pragma once

#include <functional>
#include <string>

#include "platform/controls/Control.h"

namespace qn::controls {

class CommandButton : public Control {
 public:
  CommandButton(Form* form, const ControlDecl& decl);

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value);

  // Pressing from code: raises Click whatever the enabled state (as code may).
  void SetValue(bool pressed);

  bool CanTakeFocus() const override { return true; }
  void Reset() override;

  // The user clicks the button: focus (see TakesFocusOnClick), then Click.
  UserResult UserClick();
  // Whether a click now gives this button the focus; a renderer asks it when
  // the press comes in.
  bool TakesFocusOnClick() const;
  // The button is pressed by its key (Enter, Escape): Click, no focus change.
  UserResult UserPressByKey();

  std::function<void()> OnClick;

 private:
  std::string caption_;
  bool default_ = false;
  bool cancel_ = false;
};

}  // namespace qn::controls
