// A single-line text box. Text positions (SelStart, SelLength) count
// characters (code points), and are clamped to the text. Change is raised on
// every change of the text, from code or user. Setting Text from code puts
// the caret at the start.
#pragma once

#include <functional>
#include <string>

#include "platform/controls/Control.h"

namespace qn::controls {

class TextBox : public Control {
 public:
  TextBox(Form* form, const ControlDecl& decl);

  const std::string& Text() const { return text_; }
  void SetText(std::string text);
  int SelStart() const { return sel_start_; }
  void SetSelStart(int start);
  int SelLength() const { return sel_length_; }
  void SetSelLength(int length);
  std::string SelText() const;
  // Characters in the text.
  int Length() const;

  bool CanTakeFocus() const override { return true; }
  void Reset() override;

  // The user gives the box the focus and replaces its whole text.
  UserResult UserSetText(const std::string& text);
  // The user types text over the current selection (the box has the focus).
  UserResult UserType(const std::string& text);

  std::function<void()> OnChange;

 private:
  void ReplaceText(std::string text, int caret);
  std::string text_;
  int sel_start_ = 0;
  int sel_length_ = 0;
};

}  // namespace qn::controls
