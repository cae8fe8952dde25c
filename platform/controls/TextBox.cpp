/*
 * Keeps a text and a selection counted in code points, while the string itself is stored as UTF-8
 * bytes. Every edit by code or user ends in ReplaceText, which stores the text, collapses the
 * selection to a caret and announces the change. The selection setters clamp, so start plus length
 * stays within the text.
 */
#include "platform/controls/TextBox.h"

#include <algorithm>

#include "platform/controls/Form.h"

namespace qn::controls {

namespace {
// Code points in s, counting each byte that does not continue one.
int CountChars(std::string_view s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
// Byte offset of character position pos (clamped to the end).
size_t ByteOffset(std::string_view s, int pos) {
  int n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a code point. In "aéb" (4 bytes) position 2 is byte 3,
    // as é takes bytes 1 and 2.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == pos) return i;
      ++n;
    }
  }
  return s.size();
}
}  // namespace

TextBox::TextBox(Form* form, const ControlDecl& decl) : Control(form, decl) { TextBox::Reset(); }

void TextBox::Reset() {
  Control::Reset();
  text_ = Declaration().caption;
  sel_start_ = sel_length_ = 0;
}

int TextBox::Length() const { return CountChars(text_); }

void TextBox::ReplaceText(std::string text, int caret) {
  // Compared before the move overwrites text_. Observers are notified even for an equal text,
  // because the caret may have moved; OnChange is raised only for a real difference.
  bool changed = text != text_;
  text_ = std::move(text);
  sel_start_ = std::clamp(caret, 0, Length());
  sel_length_ = 0;
  Notify(ChangeKind::Text);
  if (changed) Raise(OnChange);
}

void TextBox::SetText(std::string text) { ReplaceText(std::move(text), 0); }

void TextBox::SetSelStart(int start) {
  sel_start_ = std::clamp(start, 0, Length());
  // Needs the new start: with 10 characters, start 2 and length 5, moving the start to 8 cuts the
  // length to 2.
  sel_length_ = std::min(sel_length_, Length() - sel_start_);
  Notify(ChangeKind::Selection);
}

void TextBox::SetSelLength(int length) {
  sel_length_ = std::clamp(length, 0, Length() - sel_start_);
  Notify(ChangeKind::Selection);
}

std::string TextBox::SelText() const {
  size_t from = ByteOffset(text_, sel_start_);
  size_t to = ByteOffset(text_, sel_start_ + sel_length_);
  return text_.substr(from, to - from);
}

UserResult TextBox::UserSetText(const std::string& text) {
  if (auto r = UserFocus(); !r) return r;
  if (!StillLive()) return UserResult::Done();
  auto keep = Guard();
  ReplaceText(text, CountChars(text));
  return UserResult::Done();
}

UserResult TextBox::UserType(const std::string& text) {
  if (auto r = UserFocus(); !r) return r;
  if (!StillLive()) return UserResult::Done();
  auto keep = Guard();
  size_t from = ByteOffset(text_, sel_start_);
  size_t to = ByteOffset(text_, sel_start_ + sel_length_);
  std::string next = text_.substr(0, from) + text + text_.substr(to);
  // The caret lands behind the typed text: "abcd" with start 1 and length 2, typed over with
  // "xyz", becomes "axyzd" with the caret at 4.
  ReplaceText(std::move(next), sel_start_ + CountChars(text));
  return UserResult::Done();
}

}  // namespace qn::controls
