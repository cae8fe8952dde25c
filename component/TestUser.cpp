/*
 * Plays a person at the library's forms on a headless platform. Each modal show comes into the
 * implementation's handler, which puts the form on a stack, runs the test's own handler and takes
 * the form off again. Meanwhile the test acts through the controls' User calls, on the top form or
 * on the document window found in the stack, and an action that a control refuses is thrown as an
 * error. So Play and OnShown come before the Display they are meant for, and actions on controls
 * belong inside the handler.
 */
#include "component/TestUser.h"

#include <chrono>
#include <vector>

#include "browser/frmDocManager.h"
#include "component/QNDocManager.h"
#include "dialogs/frmPopUpMenus.h"
#include "platform/Error.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/Form.h"
#include "platform/controls/ImageCombo.h"
#include "platform/controls/ListView.h"
#include "platform/controls/TextBox.h"
#include "platform/controls/Toolbar.h"
#include "platform/headless/HeadlessPlatform.h"

namespace qn {

namespace {

using namespace controls;

constexpr const char* kSource = "QNTestUser";

// What a real user could not do.
[[noreturn]] void Refuse(const std::string& why) { throw Error(errors::kInvalidArgument, why, kSource); }

// Turns a control's refusal into an exception carrying its reason, so that a script stops at the
// first step that failed instead of going on from a wrong state.
void Check(const UserResult& r) {
  if (!r) Refuse(r.reason);
}

// Looks the control up as a plain Control first and casts afterwards, so that a missing name and a
// control of another type get different messages.
template <class T>
T& Need(Form& form, const std::string& name, const char* kind) {
  Control* c = form.Find<Control>(name);
  if (!c) Refuse("no control " + name + " on " + form.Name());
  T* t = dynamic_cast<T*>(c);
  if (!t) Refuse(name + " is not " + kind);
  return *t;
}

}  // namespace

// Hidden, though nested in an exported class. Reference counted like the
// manager's state, so that the test user may be destroyed inside its own
// OnShown handler: the modal show that called it keeps it until it returns.
class __attribute__((visibility("hidden"))) TestUser::Impl : public std::enable_shared_from_this<TestUser::Impl> {
 public:
  // The platform calls back through a raw this, so the destructor has to take the handler away:
  // the platform is shared with managers and callers, and may outlive this object.
  Impl() : platform_(headless::HeadlessPlatform::Create()), installation_(platform_->Install()) {
    platform_->SetModalHandler([this](Form& form) { OnModal(form); });
  }
  ~Impl() { platform_->SetModalHandler(nullptr); }

  Form& Top() const {
    if (shown_.empty()) Refuse("no form is shown");
    return *shown_.back();
  }
  // Searches from the top of the stack down, so the window is found even while a dialog lies above
  // it.
  frmDocManager& Window() const {
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
      if (auto* window = dynamic_cast<frmDocManager*>(it->get())) return *window;
    Refuse("the document window is not shown");
  }
  ListView& List() const { return Need<ListView>(Window(), "lstElements", "a list"); }
  // Rows count from 1: with three rows, 3 gives rows[2], while 0 and 4 throw. The test for i < 1
  // comes first because a negative number cast to size_t would become huge.
  ListItem& Row(int32_t i) const {
    const auto& rows = List().Items();
    if (i < 1 || static_cast<size_t>(i) > rows.size()) throw errors::SubscriptOutOfRange();
    return *rows[static_cast<size_t>(i) - 1];
  }

  void OnModal(Form& form) {
    // Declared first and so released last: the Pop below still writes to shown_ on the way out,
    // even when the handler has destroyed the test user. A handler that opens another form
    // re-enters here, and the stack unwinds in reverse order, also when a handler throws.
    auto self_held = shared_from_this();
    std::shared_ptr<Form> keep = form.shared_from_this();
    shown_.push_back(keep);
    struct Pop {
      std::vector<std::shared_ptr<Form>>& shown;
      ~Pop() { shown.pop_back(); }
    } pop{shown_};
    // Without a handler the form is taken off the stack at once, with nothing done to it.
    if (shown) {
      auto handler = shown;  // the handler may replace itself
      handler(form.Name());
    }
  }

  void Type(const std::string& name, const std::string& text) {
    Form& form = Top();
    // A missing control gives null here too and falls through to Need, which reports it.
    if (auto* list = dynamic_cast<ListView*>(form.Find<Control>(name))) {
      // Each typing comes after a pause: a new type-ahead search.
      typed_at_ += ListView::kTypeAheadPause + std::chrono::milliseconds(1);
      Check(list->UserFocus());
      Check(list->UserTypeAhead(text, typed_at_));
      return;
    }
    Check(Need<TextBox>(form, name, "a text box or a list").UserSetText(text));
  }

  // Matches a ComboBox by its entry. For an ImageCombo all keys are tried before any text, so if
  // entry 1 has the text "A" and entry 2 the key "A", choosing "A" takes entry 2.
  void Choose(const std::string& name, const std::string& entry) {
    Form& form = Top();
    Control* c = form.Find<Control>(name);
    if (auto* box = dynamic_cast<ComboBox*>(c)) return Check(box->UserChoose(entry));
    auto* images = dynamic_cast<ImageCombo*>(c);
    if (!images) Refuse(c ? name + " is not a drop-down list" : "no control " + name + " on " + form.Name());
    for (int i = 1; i <= images->Count(); ++i)
      if (images->Item(i).Key() == entry) return Check(images->UserChooseIndex(i));
    for (int i = 1; i <= images->Count(); ++i)
      if (images->Item(i).Text() == entry) return Check(images->UserChooseIndex(i));
    Refuse(name + " has no entry \"" + entry + "\"");
  }

  std::string Value(const std::string& name) const {
    Form& form = Top();
    Control* c = form.Find<Control>(name);
    if (auto* text = dynamic_cast<TextBox*>(c)) return text->Text();
    if (auto* box = dynamic_cast<ComboBox*>(c)) return box->Text();
    // Gives the key rather than the text shown, which Choose accepts back; no selection reads as
    // an empty string.
    if (auto* images = dynamic_cast<ImageCombo*>(c)) {
      const ComboItem* item = images->SelectedItem();
      return item ? item->Key() : std::string();
    }
    Refuse(c ? name + " is not a field" : "no control " + name + " on " + form.Name());
  }

  std::string Entries(const std::string& name) const {
    Form& form = Top();
    Control* c = form.Find<Control>(name);
    std::string lines;
    if (auto* box = dynamic_cast<ComboBox*>(c)) {
      // ComboBox entries count from 0, those of the ImageCombo below from 1; the latter give key,
      // tab and text on each line.
      for (int i = 0; i < box->ListCount(); ++i) lines += box->List(i) + "\n";
      return lines;
    }
    auto* images = dynamic_cast<ImageCombo*>(c);
    if (!images) Refuse(c ? name + " is not a drop-down list" : "no control " + name + " on " + form.Name());
    for (int i = 1; i <= images->Count(); ++i) lines += images->Item(i).Key() + "\t" + images->Item(i).Text() + "\n";
    return lines;
  }

  void PressKey(const std::string& name) {
    // Left unset here: each branch below assigns it, or Refuse throws, so a new key name needs its
    // own branch. Names match exactly, in lower case.
    controls::Key key;
    if (name == "enter") key = controls::Key::Enter;
    else if (name == "escape") key = controls::Key::Escape;
    else if (name == "tab") key = controls::Key::Tab;
    else if (name == "shift+tab") key = controls::Key::ShiftTab;
    else if (name == "alt+f4") key = controls::Key::AltF4;
    else Refuse("no key \"" + name + "\" (enter, escape, tab, shift+tab, alt+f4)");
    Check(Top().UserKey(key));
  }

  // Every command of the top form with whether it is enabled.
  std::vector<std::pair<std::string, bool>> Commands() const {
    std::vector<std::pair<std::string, bool>> commands;
    auto* window = dynamic_cast<frmDocManager*>(&Top());
    // On a form other than the document window, its fields and buttons are the commands, with
    // their effective state.
    if (!window) {
      for (Control* c : Top().Controls())
        if (dynamic_cast<TextBox*>(c) || dynamic_cast<ComboBox*>(c) || dynamic_cast<ImageCombo*>(c) ||
            dynamic_cast<CommandButton*>(c))
          commands.emplace_back(c->Name(), c->EffectivelyEnabled());
      return commands;
    }
    for (const char* name : {"cmdOpen", "cmdPrint"})
      if (Control* b = window->Find<Control>(name)) commands.emplace_back(name, b->Enabled());
    if (const auto& menus = window->PopUpMenus())
      for (MenuCommand command : kMenuCommands)
        commands.emplace_back(std::string(MenuCommandName(command)), menus->Entry(command).Enabled());
    // The prefix keeps toolbar keys apart from the buttons and menu commands listed before them,
    // since Enabled stops at the first equal name.
    if (auto* tools = window->Find<Toolbar>("Toolbar1"))
      for (int i = 1; i <= tools->Count(); ++i)
        commands.emplace_back("tool:" + tools->Item(i).Key(), tools->Item(i).Enabled());
    return commands;
  }

  // Must stay declared before installation_, which is initialized from it and, being destroyed in
  // reverse order, goes first.
  std::shared_ptr<headless::HeadlessPlatform> platform_;
  headless::HeadlessPlatform::Installation installation_;
  std::vector<std::shared_ptr<Form>> shown_;  // the modal forms, the top one last
  // A made-up time that only Type moves, by one pause plus 1 ms, so no test has to wait.
  std::chrono::milliseconds typed_at_{};
  // The test's handler, called with the form's name; not to be confused with shown_, the stack of
  // forms.
  std::function<void(const std::string&)> shown;
  std::shared_ptr<Impl> self;  // the test user's reference
};

TestUser::TestUser() {
  auto impl = std::make_shared<Impl>();
  // A deliberate cycle: the object keeps itself alive, and the raw impl_ stays valid until the
  // destructor breaks it.
  impl->self = impl;
  impl_ = impl.get();
}

TestUser::~TestUser() {
  std::shared_ptr<Impl> last = std::move(impl_->self);
  // When this runs inside a handler, OnModal still holds the object; with the handler cleared,
  // forms shown from then on run no test code.
  last->shown = nullptr;
}

std::shared_ptr<controls::Platform> TestUser::Platform() const { return impl_->platform_; }
// The manager refuses a change of platform while its window is shown, so this comes before
// Display.
void TestUser::Play(QNDocManager& manager) { manager.UsePlatform(impl_->platform_); }
// Set from inside a running handler, the new one first serves the next form shown, as OnModal runs
// a copy.
void TestUser::OnShown(std::function<void(const std::string& form)> handler) { impl_->shown = std::move(handler); }

void TestUser::LookIn(const std::string& key) {
  Check(Need<ImageCombo>(impl_->Window(), "cbHierarchy", "an image combo").UserChoose(key));
}
// The list takes button before modifiers, the reverse of this signature; both are integers, so the
// compiler would not notice a swap.
void TestUser::ClickRow(const std::string& key, int32_t modifiers, int32_t button) {
  Check(impl_->List().UserClickItem(key, button, modifiers));
}
void TestUser::DoubleClickRow(const std::string& key) { Check(impl_->List().UserDoubleClickItem(key)); }
void TestUser::ClickEmpty(int32_t button) { Check(impl_->List().UserClickEmpty(button)); }
void TestUser::Click(const std::string& name) {
  Check(Need<CommandButton>(impl_->Top(), name, "a button").UserClick());
}
void TestUser::Tool(const std::string& key) {
  Check(Need<Toolbar>(impl_->Window(), "Toolbar1", "a toolbar").UserClickButton(key));
}
// Only queues the choice, so it comes before the click that opens the menu; an empty entry
// dismisses the menu.
void TestUser::NextMenuChoice(const std::string& entry) {
  if (entry.empty()) impl_->platform_->QueueMenuDismiss();
  else impl_->platform_->QueueMenuChoice(entry);
}
void TestUser::NextAnswer(int32_t answer) { impl_->platform_->QueueAnswer(answer); }

void TestUser::StartRename(const std::string& key) {
  // As a person does it: the row is selected first where it is not the
  // list's only selection (a click that also brings the focus in), then a
  // slow click on its label, and the double-click interval lets the edit
  // begin.
  auto& list = impl_->List();
  auto& clock = impl_->platform_->Clock();
  // One millisecond past the interval, so 501 for an interval of 500: the selecting click and the
  // label click do not pair up as a double-click.
  const auto pause = clock.DoubleClickInterval() + std::chrono::milliseconds(1);
  const auto selected = list.SelectedItems();
  // The size is tested first, since front() on an empty selection is undefined.
  const bool only_selection = selected.size() == 1 && selected.front()->Key() == key;
  if (!only_selection || !list.HasFocus()) {
    Check(list.UserClickItem(key));
    clock.Advance(pause);
  }
  Check(list.UserClickLabel(key));
  clock.Advance(pause);
}
void TestUser::EndRename(const std::string& text) { Check(impl_->List().UserEditLabel(text)); }
void TestUser::CancelRename() { Check(impl_->List().UserAbandonEdit()); }
void TestUser::Type(const std::string& name, const std::string& text) { impl_->Type(name, text); }
void TestUser::Choose(const std::string& name, const std::string& entry) { impl_->Choose(name, entry); }
void TestUser::Key(const std::string& name) { impl_->PressKey(name); }

// Returns an empty string when nothing is shown, where the actions would throw.
std::string TestUser::FormName() const { return impl_->shown_.empty() ? std::string() : impl_->shown_.back()->Name(); }
int32_t TestUser::RowCount() const { return static_cast<int32_t>(impl_->List().Items().size()); }
std::string TestUser::RowKey(int32_t i) const { return std::string(impl_->Row(i).Key()); }
std::string TestUser::RowText(int32_t i) const { return std::string(impl_->Row(i).Text()); }
bool TestUser::RowSelected(int32_t i) const { return impl_->Row(i).Selected(); }
std::string TestUser::Level() const {
  const ComboItem* item = Need<ImageCombo>(impl_->Window(), "cbHierarchy", "an image combo").SelectedItem();
  return item ? item->Key() : std::string();
}
std::string TestUser::Value(const std::string& name) const { return impl_->Value(name); }
std::string TestUser::Entries(const std::string& name) const { return impl_->Entries(name); }
// One line per command: "cmdOpen=1" when enabled, "cmdPrint=0" when not.
std::string TestUser::Commands() const {
  std::string text;
  for (const auto& [name, enabled] : impl_->Commands()) text += name + (enabled ? "=1\n" : "=0\n");
  return text;
}
// A toolbar button needs its "tool:" prefix here, though Tool takes the bare key. An unlisted name
// throws rather than reading as disabled.
bool TestUser::Enabled(const std::string& name) const {
  for (const auto& [command, enabled] : impl_->Commands())
    if (command == name) return enabled;
  Refuse("no command " + name);
}
int32_t TestUser::RecordCount() const { return static_cast<int32_t>(impl_->platform_->Records().size()); }
// Counts from 1 up to RecordCount, like the rows.
std::string TestUser::Record(int32_t i) const {
  const auto& records = impl_->platform_->Records();
  if (i < 1 || static_cast<size_t>(i) > records.size()) throw errors::SubscriptOutOfRange();
  return headless::Describe(records[static_cast<size_t>(i) - 1]);
}

}  // namespace qn
