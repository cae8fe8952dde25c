// The user's side: each user command is one user action of the window's
// controls, refused (and reported) when a real user could not do it.
#include "browser/frmDocManager.h"
#include "platform/controls/Form.h"
#include "tools/script/Lookup.h"
#include "tools/script/Session.h"

namespace qn::script {

using namespace controls;

namespace {

// Plays one parsed scenario command against the window as a user action. The word helpers turn key
// names into the controls' own key types, and Need finds a control by name and type or leaves a
// reason in why. RunUser switches on the command's op, calls the matching User method, and
// examines why and result once, after the switch. An exception escaping the action is reported
// through Failed instead of as a refusal. The time of the last typing is session state that
// carries over from one command to the next.
Key KeyOf(const std::string& word) {
  if (word == "enter") return Key::Enter;
  if (word == "escape") return Key::Escape;
  if (word == "tab") return Key::Tab;
  if (word == "shift+tab") return Key::ShiftTab;
  // Any word not matched above ends here, so a new key word needs its own line before this one.
  return Key::AltF4;
}

std::optional<Toolbar::ToolKey> ToolKeyOf(std::string_view word) {
  using T = Toolbar::ToolKey;
  if (word == "left") return T::Left;
  if (word == "right") return T::Right;
  if (word == "home") return T::Home;
  if (word == "end") return T::End;
  if (word == "space") return T::Space;
  if (word == "down") return T::Down;
  // Having no default key lets RunUser refuse an unknown word and name the accepted ones.
  return std::nullopt;
}

// A list key as the scenario writes it ("shift+page-down"), already checked
// by the parser.
struct ListKey {
  // The default also serves the word "down", which has no branch of its own in ListKeyOf.
  ListView::NavKey key = ListView::NavKey::Down;
  int shift = 0;
};
ListKey ListKeyOf(std::string_view word) {
  ListKey k;
  // The prefixes come off in this order only. "ctrl+shift+end" gives both masks and End, but
  // "shift+ctrl+end" would lose just its "shift+", and the remaining "ctrl+end" would match no
  // name and stay Down.
  if (word.substr(0, 5) == "ctrl+") {
    k.shift |= kCtrlMask;
    word.remove_prefix(5);
  }
  if (word.substr(0, 6) == "shift+") {
    k.shift |= kShiftMask;
    word.remove_prefix(6);
  }
  using N = ListView::NavKey;
  if (word == "up") k.key = N::Up;
  else if (word == "page-up") k.key = N::PageUp;
  else if (word == "page-down") k.key = N::PageDown;
  else if (word == "home") k.key = N::Home;
  else if (word == "end") k.key = N::End;
  return k;
}

// The control NAME as a T, or the reason a user would not find it.
template <class T>
T* Need(Form& form, const std::string& name, std::string_view kind, std::string& why) {
  Control* c = FindControl(form, name);
  if (!c) {
    why = "no control " + name;
    return nullptr;
  }
  T* t = dynamic_cast<T*>(c);
  // A missing control and one of the wrong type give different reasons, but both return null, so
  // callers need only skip the action. On success why is left untouched.
  if (!t) why = name + " is not " + std::string(kind);
  return t;
}

}  // namespace

void Session::RunUser(const Command& cmd, frmDocManager* window) {
  if (!window) {
    Refused(cmd.text, "there is no window");
    return;
  }
  // The action may close the window, so this shared reference keeps the form alive until the
  // command has been reported.
  std::shared_ptr<Form> keep = window->shared_from_this();
  std::string why;
  UserResult result;
  // The row, label, header and edit commands name no control: they all act on this one list. When
  // it is absent the lambda has already filled why, and the case does nothing more.
  auto list = [&]() -> ListView* { return Need<ListView>(*window, "lstElements", "a list", why); };
  try {
    switch (cmd.op) {
      case Op::Click:
        if (auto* b = Need<CommandButton>(*window, cmd.args[0], "a button", why)) result = b->UserClick();
        break;
      case Op::Key:
        // Two arguments are a control and a key for it; otherwise the first argument is a key for
        // the window itself.
        if (cmd.args.size() == 2) {
          const std::string& key = cmd.args[1];
          // The toolbar is tried with a plain cast because failing here is not yet a refusal. Need
          // on the next try then sets the reason, for a missing control as well as for a wrong
          // type.
          if (auto* bar = dynamic_cast<Toolbar*>(FindControl(*window, cmd.args[0]))) {
            if (auto k = ToolKeyOf(key))
              result = bar->UserToolKey(*k);
            else
              why = "a toolbar takes left, right, home, end, space or down, not " + key;
          } else if (auto* l = Need<ListView>(*window, cmd.args[0], "a list or a toolbar", why)) {
            if (key == "f2") {
              result = l->UserKeyPress(kKeyF2);
            } else if (key == "delete") {
              result = l->UserKeyPress(kKeyDelete);
            } else if (key == "backspace") {
              result = l->UserKeyPress(kKeyBack);
            } else if (key == "alt+up") {
              result = l->UserKeyPress(kKeyUp, kAltMask);
            } else if (key == "ctrl+space") {
              result = l->UserSelectKey(ListView::SelectKey::ToggleFocused);
            } else if (key == "ctrl+a") {
              result = l->UserSelectKey(ListView::SelectKey::All);
            } else if (key == "left" || key == "right" || key == "space") {
              // These words must be stopped before ListKeyOf, which would quietly turn them into
              // Down.
              why = "a list takes no " + key + " here";
            } else {
              const ListKey k = ListKeyOf(key);
              result = l->UserNavigate(k.key, k.shift);
            }
          }
        } else {
          result = window->UserKey(KeyOf(cmd.args[0]));
        }
        break;
      case Op::Tool:
        if (auto* t = Need<Toolbar>(*window, "Toolbar1", "a toolbar", why))
          result = t->UserClickButton(cmd.args[0]);
        break;
      case Op::LookIn:
        if (auto* c = Need<ImageCombo>(*window, "cbHierarchy", "an image combo", why))
          result = c->UserChoose(cmd.args[0]);
        break;
      case Op::Choose: {
        Control* c = FindControl(*window, cmd.args[0]);
        if (auto* box = dynamic_cast<ComboBox*>(c)) {
          result = box->UserChoose(cmd.args[1]);
        } else if (auto* images = dynamic_cast<ImageCombo*>(c)) {
          // An image combo's entries are chosen by their text here too.
          int index = 0;
          // Items count from 1, which leaves 0 free to mean "not found". The loop stops at the
          // first match: with entries A, B, B, choosing B gives index 2.
          for (int i = 1; i <= images->Count() && !index; ++i)
            if (images->Item(i).Text() == cmd.args[1]) index = i;
          result = index ? images->UserChooseIndex(index)
                         : UserResult::Refused(images->Name() + " has no entry \"" + cmd.args[1] + "\"");
        } else {
          why = c ? cmd.args[0] + " is not a drop-down list" : "no control " + cmd.args[0];
        }
        break;
      }
      case Op::Type:
        if (auto* l = dynamic_cast<ListView*>(FindControl(*window, cmd.args[0]))) {
          // Each typing comes after a pause: a new type-ahead search.
          typed_at_ += ListView::kTypeAheadPause + std::chrono::milliseconds(1);
          // The list gets the focus first. If that is refused, its reason stays in result and
          // nothing is typed.
          result = l->UserFocus();
          if (result) result = l->UserTypeAhead(cmd.args[1], typed_at_);
        } else if (auto* t = Need<TextBox>(*window, cmd.args[0], "a text box or a list", why)) {
          result = t->UserSetText(cmd.args[1]);
        }
        break;
      case Op::Focus:
        if (auto* c = Need<Control>(*window, cmd.args[0], "a control", why)) result = c->UserFocus();
        break;
      case Op::Row:
        if (auto* l = list()) result = l->UserClickItem(cmd.args[0]);
        break;
      case Op::RowCtrl:
        if (auto* l = list()) result = l->UserClickItem(cmd.args[0], kLeftButton, kCtrlMask);
        break;
      case Op::Right:
        if (auto* l = list()) result = l->UserClickItem(cmd.args[0], kRightButton);
        break;
      case Op::DblClick:
        if (auto* l = list()) result = l->UserDoubleClickItem(cmd.args[0]);
        break;
      case Op::Label:
        if (auto* l = list()) result = l->UserClickLabel(cmd.args[0]);
        break;
      case Op::Empty:
        if (auto* l = list()) result = l->UserClickEmpty();
        break;
      case Op::RightEmpty:
        if (auto* l = list()) result = l->UserClickEmpty(kRightButton);
        break;
      case Op::Header:
        if (auto* l = list()) result = l->UserClickHeader(cmd.code);
        break;
      case Op::Edit:
        if (auto* l = list()) result = l->UserEditLabel(cmd.args[0]);
        break;
      case Op::EditEscape:
        if (auto* l = list()) result = l->UserAbandonEdit();
        break;
      case Op::EditType:
        if (auto* l = list()) result = l->UserTypeInEditor(cmd.args[0]);
        break;
      case Op::Resize:
        result = window->UserResize(cmd.number, cmd.number2);
        break;
      case Op::Wait:
        // Here code is a number of milliseconds, and the platform's clock moves on by that much
        // without touching any control.
        platform_->Clock().Advance(std::chrono::milliseconds(cmd.code));
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    // Something escaped the window's own traps: show it rather than lose it.
    Failed(cmd.text, e);
    // Leaving here gives the command a single report, since the refusal checks below are skipped.
    return;
  }
  // A reason in why means no control action was called for it, so it is reported ahead of whatever
  // result holds.
  if (!why.empty())
    Refused(cmd.text, why);
  else if (!result)
    Refused(cmd.text, result.reason);
}

}  // namespace qn::script
