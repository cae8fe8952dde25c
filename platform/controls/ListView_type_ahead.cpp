// The list view's keyboard: type-ahead, the navigation keys, and the span
// selection that Shift adds to both the keys and the mouse.
#include <algorithm>

#include "platform/controls/Form.h"
#include "platform/controls/ListRowBlock.h"
#include "platform/controls/ListView.h"
#include "platform/text.h"

namespace qn::controls {

namespace {

// The first `prefix.size()` bytes of the folded text equal the folded
// prefix. Only the start of the text is folded: a character folds on its
// own, to one byte or more, so as many characters as the prefix has bytes
// (4 bytes each at most) are enough.
bool StartsWithFolded(std::string_view text, const std::string& folded_prefix) {
  size_t n = std::min(text.size(), 4 * folded_prefix.size());
  while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
  const std::string folded = qn::text::FoldCase(text.substr(0, n));
  return folded.compare(0, folded_prefix.size(), folded_prefix) == 0;
}

// Byte length of the first UTF-8 character: continuation bytes (top bits 10) are counted with
// their lead byte. "é" (C3 A9) gives 2, an empty string 0.
size_t FirstCharLength(std::string_view s) {
  size_t len = s.empty() ? 0 : 1;
  while (len < s.size() && (static_cast<unsigned char>(s[len]) & 0xC0) == 0x80) ++len;
  return len;
}

// A prefix of one character typed again and again ("aaa"): the user cycles
// through the rows starting with that character.
bool OneCharRepeated(std::string_view s) {
  const size_t first = FirstCharLength(s);
  // The zero test also guards the modulo. Bytes are compared unfolded, so "aaa" and a lone "a"
  // pass while "aA" does not.
  if (first == 0 || s.size() % first != 0) return false;
  for (size_t i = first; i < s.size(); i += first)
    if (s.compare(i, first, s.substr(0, first)) != 0) return false;
  return true;
}

}  // namespace

// Selects the rows from the anchor to this one, in either direction. The anchor stays put, so
// repeated Shift moves span from the same row; if this list owns no anchor, the target becomes it.
// With the anchor at 5 and the target at 2, the ends swap and rows[1] to rows[4] are selected.
void ListView::SelectSpan(ListItem& to) {
  ListItem* from = anchor_ && anchor_->owner_ == this ? anchor_.get() : &to;
  if (from == &to) anchor_ = to.Share();
  int a = from->Index(), b = to.Index();
  if (a > b) std::swap(a, b);
  ClearSelection();
  const auto& rows = Items();
  for (int i = a; i <= b; ++i) {
    ListItem& r = *rows[static_cast<size_t>(i - 1)];
    ListRowBlock::Select(r, true);
    ++selected_count_;
  }
  Notify(ChangeKind::Selection);
}

void ListView::MoveKeyboardFocus(ListItem& to, bool extend, bool focus_only) {
  auto keep = Guard();
  auto keep_item = to.Share();
  AbandonEdit();
  if (focus_only && multi_select_) {
    // Only the focus moves; nothing is clicked.
    focused_ = &to;
    Notify(ChangeKind::Selection);
    to.EnsureVisible();
    return;
  }
  if (extend && multi_select_) {
    SelectSpan(to);
  } else {
    SelectAlone(to);
    anchor_ = to.Share();
  }
  focused_ = &to;
  Notify(ChangeKind::Selection);
  to.EnsureVisible();
  Raise(OnItemClick, to);
}

// Runs one key stroke as KeyDown, the action, then KeyUp. Handlers can end the control's life, so
// StillLive is asked after each stage and the rest is dropped if it fails; the user's key still
// counts as done.
UserResult ListView::KeyPath(int key_code, int shift, const std::function<void()>& act) {
  auto keep = Guard();
  DropSlowClick();
  Raise(OnKeyDown, key_code, shift);
  if (!StillLive()) return UserResult::Done();
  act();
  if (!StillLive()) return UserResult::Done();
  Raise(OnKeyUp, key_code, shift);
  return UserResult::Done();
}

namespace {

int KeyCodeOfText(std::string_view text) {
  const unsigned char c = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  return kKeyOther;
}

}  // namespace

UserResult ListView::UserTypeAhead(std::string_view text, std::chrono::milliseconds at) {
  if (auto r = CheckUser(); !r) return r;
  if (text.empty()) return UserResult::Refused("nothing typed");
  if (GetForm() && !HasFocus()) return UserResult::Refused(Name() + " does not have the focus");
  if (editing_) return UserResult::Refused(Name() + "'s label editor has the keys");
  return KeyPath(KeyCodeOfText(text), 0, [&] { TypeAheadMove(text, at); });
}

void ListView::TypeAheadMove(std::string_view text, std::chrono::milliseconds at) {
  if (type_ahead_.empty() || at - type_ahead_at_ > kTypeAheadPause || at < type_ahead_at_)
    type_ahead_.clear();
  type_ahead_at_ = at;
  // Bounded: whatever arrives, the prefix never outgrows a name a person types
  // (cut at a character boundary).
  constexpr size_t kMaxPrefix = 256;
  if (type_ahead_.size() < kMaxPrefix) {
    size_t take = std::min(text.size(), kMaxPrefix - type_ahead_.size());
    if (take < text.size())
      while (take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
    type_ahead_.append(text.substr(0, take));
  }
  if (type_ahead_.empty()) return;

  const auto& rows = Items();
  const size_t n = rows.size();
  if (n == 0) return;
  // A new search, or one letter typed again, starts after the focused row;
  // a longer prefix keeps the focused row while it still matches.
  const bool cycle = OneCharRepeated(type_ahead_);
  const std::string_view typed(type_ahead_);
  const std::string wanted =
      qn::text::FoldCase(cycle ? typed.substr(0, FirstCharLength(typed)) : typed);
  size_t start = 0;
  if (focused_ && focused_->owner_ == this) {
    start = static_cast<size_t>(focused_->Index() - 1);
    if (cycle) start = (start + 1) % n;
  }
  for (size_t step = 0; step < n; ++step) {
    ListItem& r = *rows[(start + step) % n];
    if (StartsWithFolded(r.Text(), wanted)) {
      if (&r != focused_ || !r.selected_ || selected_count_ != 1) MoveKeyboardFocus(r, false, false);
      return;
    }
  }
}

// Raises the key events only; the empty action moves nothing.
UserResult ListView::UserKeyPress(int key_code, int shift) {
  if (auto r = CheckUser(); !r) return r;
  if (GetForm() && !HasFocus()) return UserResult::Refused(Name() + " does not have the focus");
  if (editing_) return UserResult::Refused(Name() + "'s label editor has the keys");
  return KeyPath(key_code, shift, [] {});
}

UserResult ListView::UserNavigate(NavKey key, int shift, int page_rows) {
  if (auto r = CheckUser(); !r) return r;
  if (GetForm() && !HasFocus()) return UserResult::Refused(Name() + " does not have the focus");
  if (editing_) return UserResult::Refused(Name() + "'s label editor has the keys");
  int code = kKeyOther;
  switch (key) {
    case NavKey::Up: code = kKeyUp; break;
    case NavKey::Down: code = kKeyDown; break;
    case NavKey::PageUp: code = kKeyPageUp; break;
    case NavKey::PageDown: code = kKeyPageDown; break;
    case NavKey::Home: code = kKeyHome; break;
    case NavKey::End: code = kKeyEnd; break;
  }
  return KeyPath(code, shift, [&] {
    // The rows as they are after KeyDown: its handler may have changed them.
    const auto& rows = Items();
    const int n = static_cast<int>(rows.size());
    if (n == 0) return;
    const int page = std::max(1, page_rows);
    const int at = focused_ && focused_->owner_ == this ? focused_->Index() : 0;
    int to = at;
    switch (key) {
      case NavKey::Up: to = at == 0 ? 1 : at - 1; break;
      case NavKey::Down: to = at + 1; break;
      case NavKey::PageUp: to = at - page; break;
      case NavKey::PageDown: to = at == 0 ? page : at + page; break;
      case NavKey::Home: to = 1; break;
      case NavKey::End: to = n; break;
    }
    to = std::clamp(to, 1, n);
    const bool extend = (shift & kShiftMask) != 0;
    MoveKeyboardFocus(*rows[static_cast<size_t>(to - 1)], extend,
                      !extend && (shift & kCtrlMask) != 0);
  });
}

UserResult ListView::UserSelectKey(SelectKey key) {
  if (auto r = CheckUser(); !r) return r;
  if (GetForm() && !HasFocus()) return UserResult::Refused(Name() + " does not have the focus");
  if (editing_) return UserResult::Refused(Name() + "'s label editor has the keys");
  if (key == SelectKey::All && !multi_select_)
    return UserResult::Refused(Name() + " selects one row at a time");
  const int code = key == SelectKey::All ? 'A' : kKeySpace;
  return KeyPath(code, kCtrlMask, [&] {
    const auto& rows = Items();
    if (rows.empty()) return;
    ListItem* at = focused_ && focused_->owner_ == this ? focused_ : rows.front();
    auto keep_item = at->Share();
    if (key == SelectKey::All) {
      std::vector<ListItem*> all;
      for (ListItem* r : rows)
        if (!r->selected_) all.push_back(r);
      SelectItems(all);
    } else if (multi_select_) {
      SelectionChanged(*at, !at->selected_);
      anchor_ = at->Share();
    } else {
      SelectAlone(*at);
      anchor_ = at->Share();
    }
    focused_ = at;
    Notify(ChangeKind::Selection);
    at->EnsureVisible();
    Raise(OnItemClick, *at);
  });
}

}  // namespace qn::controls
