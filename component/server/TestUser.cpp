/*
 * Plays the user of the document manager's windows on a headless platform, driven by a host
 * through dispatch calls. When a modal form opens, the platform calls OnModal, which puts the form
 * on a stack and raises Shown; the host acts from inside that event, and the form leaves the stack
 * when the event returns. Members that act on a form find their control on the top form or on the
 * document window, and an action that the control turns down becomes an error with its reason.
 * Menu choices and message box answers are queued in advance instead. The living users are kept in
 * a list, and the latest one supplies the platform on which document managers show their windows.
 */
#include "component/server/TestUser.h"

#include <chrono>
#include <vector>

#include "browser/frmDocManager.h"
#include "component/server/QN380DocumentManager.h"
#include "component/server/qn_test_user.h"
#include "dialogs/frmPopUpMenus.h"
#include "platform/Error.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/Form.h"
#include "platform/controls/ImageCombo.h"
#include "platform/controls/ListView.h"
#include "platform/controls/TextBox.h"
#include "platform/controls/Toolbar.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/headless/HeadlessPlatform.h"

namespace qn::server {

namespace {

using namespace controls;
using binary::Args;
using binary::DispatchObject;
using binary::EventSource;
using binary::MemberTable;

constexpr uint16_t kIn = QN_PARAM_IN;
constexpr uint16_t kOptional = QN_PARAM_IN | QN_PARAM_OPTIONAL | QN_PARAM_HAS_DEFAULT;
constexpr uint16_t kGet = QN_INVOKE_GET, kMethod = QN_INVOKE_METHOD;
constexpr const char* kSource = "QNTestUser";

// Declared ahead of its definition because the list below holds pointers to it. The pointers own
// nothing: the constructor adds one and the destructor takes it out.
class TestUserObject;
// The test users alive, the latest last.
std::vector<TestUserObject*> alive;

// The platform installed process-wide when nothing is installed.
std::shared_ptr<Platform> CurrentlyInstalled() {
  // SetCurrentPlatform hands back what it replaces, so the current platform is read by swapping in
  // null and putting the result straight back. Between the two calls nothing is installed, so no
  // other thread may be using the current platform meanwhile.
  auto installed = SetCurrentPlatform(nullptr);
  SetCurrentPlatform(installed);
  return installed;
}

// What a real user could not do.
[[noreturn]] void Refuse(const std::string& why) { throw Error(errors::kInvalidArgument, why, kSource); }

// Turns a refused user action into an exception, which ends the host's call with the control's own
// reason.
void Check(const UserResult& r) {
  if (!r) Refuse(r.reason);
}

// Looks the control up as a plain Control first, so that a missing name and a control of the wrong
// class give different messages. The kind is a phrase with its article, because it completes the
// sentence: "cmdOpen is not a list".
template <class T>
T& Need(Form& form, const std::string& name, const char* kind) {
  Control* c = form.Find<Control>(name);
  if (!c) Refuse("no control " + name + " on " + form.Name());
  T* t = dynamic_cast<T*>(c);
  if (!t) Refuse(name + " is not " + kind);
  return *t;
}

// Describes the event that hosts receive. The row has no handler because the host's sink
// implements it; the table is used only for its description.
const MemberTable<DispatchObject>& EventTable() {
  static const MemberTable<DispatchObject> table(
      QN_IID___QNTESTUSER, u"__QNTestUser", QN_INTERFACE_HIDDEN | QN_INTERFACE_DISPATCH | QN_INTERFACE_SOURCE,
      {{QN_DISPID_TU_EVENT_SHOWN, u"Shown", kMethod, QN_TYPE_NONE,
        {{u"sFormName", QN_TYPE_TEXT, QN_PARAM_IN | QN_PARAM_OUT | QN_PARAM_BYREF}}, nullptr}});
  return table;
}

class TestUserObject : public DispatchObject {
 public:
  // The platform installed so far must be read before Install puts ours in its place, or replaced_
  // would name our own. The declaration order of the members ensures this.
  TestUserObject()
      : DispatchObject(Table(), TestUserLibrary()),
        events_(EventTable().Desc()),
        platform_(headless::HeadlessPlatform::Create()),
        replaced_(CurrentlyInstalled()),
        installation_(platform_->Install()) {
    // The handler captures a bare this, while the platform is shared and can outlive this object
    // through Played(). The destructor therefore has to take the handler off again.
    platform_->SetModalHandler([this](Form& form) { OnModal(form); });
    alive.push_back(this);
  }
  // Once this user is off the list, the one created before it, if still alive, is the latest
  // again. The members go after this body in reverse order: installation_ first, then replaced_
  // and platform_.
  ~TestUserObject() override {
    platform_->SetModalHandler(nullptr);
    events_.Clear();
    std::erase(alive, this);
  }

  EventSource* Events() override { return &events_; }
  const std::shared_ptr<headless::HeadlessPlatform>& Played() const { return platform_; }
  const std::shared_ptr<controls::Platform>& Replaced() const { return replaced_; }

  static const MemberTable<TestUserObject>& Table();

 private:
  // The most recently opened modal form, the one a real user could reach. Outside a Shown event
  // the stack is empty and the call is refused.
  Form& Top() {
    if (shown_.empty()) Refuse("no form is shown");
    return *shown_.back();
  }
  // Searches from the top down, so the document window is found even with a dialog lying over it.
  // The members for rows, tools and the hierarchy box use this, while Click, Type, Choose and Key
  // go to the top form.
  frmDocManager& Window() {
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
      if (auto* window = dynamic_cast<frmDocManager*>(it->get())) return *window;
    Refuse("the document window is not shown");
  }
  ListView& List() { return Need<ListView>(Window(), "lstElements", "a list"); }
  // Positions count from 1: with three rows, 1 gives rows[0] and 3 gives rows[2], while 0 and 4
  // raise the subscript error. The test for values below 1 comes before the cast, which would turn
  // a negative number into a huge one.
  ListItem& Row(const Variant& position) {
    const auto& rows = List().Items();
    const int32_t i = position.ToInteger();
    if (i < 1 || static_cast<size_t>(i) > rows.size()) throw errors::SubscriptOutOfRange();
    return *rows[static_cast<size_t>(i) - 1];
  }

  // Calls nest here. The document window makes the stack one deep; if the host clicks a button
  // inside Shown and that opens a dialog, this runs again within the first call, the stack is two
  // deep until the dialog's event returns, and then the window is on top again.
  void OnModal(Form& form) {
    binary::Hold hold(this);  // the host may let go of us inside the event
    std::shared_ptr<Form> keep = form.shared_from_this();
    shown_.push_back(keep);
    // Done in a destructor so that the form also leaves the stack when Raise throws; otherwise
    // later calls would act on a form that is finished. The hold above was declared earlier and so
    // ends later, which keeps shown_ in existence while this runs.
    struct Pop {
      std::vector<std::shared_ptr<Form>>& shown;
      ~Pop() { shown.pop_back(); }
    } pop{shown_};
    // The event passes its argument by reference, so it needs a variable. Whatever a sink writes
    // there is dropped.
    Variant name(form.Name());
    events_.Raise(QN_DISPID_TU_EVENT_SHOWN, &name);
  }

  // A list takes the text as a type-ahead search, and a text box takes it as its new content. A
  // missing name matches neither and is reported by Need in the last line.
  void Type(const std::string& name, const std::string& text) {
    Form& form = Top();
    if (auto* list = dynamic_cast<ListView*>(form.Find<Control>(name))) {
      // Each typing comes after a pause: a new type-ahead search.
      typed_at_ += ListView::kTypeAheadPause + std::chrono::milliseconds(1);
      Check(list->UserFocus());
      Check(list->UserTypeAhead(text, typed_at_));
      return;
    }
    Check(Need<TextBox>(form, name, "a text box or a list").UserSetText(text));
  }

  // A drop-down list's entry by its text; an image combo's (the set in the
  // New Document dialog) by its key or, failing that, by its text.
  void Choose(const std::string& name, const std::string& entry) {
    Form& form = Top();
    Control* c = form.Find<Control>(name);
    if (auto* box = dynamic_cast<ComboBox*>(c)) return Check(box->UserChoose(entry));
    auto* images = dynamic_cast<ImageCombo*>(c);
    if (!images) Refuse(c ? name + " is not a drop-down list" : "no control " + name + " on " + form.Name());
    // All keys are tried before any text, so a key wins over an equal text further up. With the
    // entries (key A, text B) and (key B, text C), asking for "B" chooses the second. Among equal
    // keys or equal texts the first is taken.
    for (int i = 1; i <= images->Count(); ++i)
      if (images->Item(i).Key() == entry) return Check(images->UserChooseIndex(i));
    for (int i = 1; i <= images->Count(); ++i)
      if (images->Item(i).Text() == entry) return Check(images->UserChooseIndex(i));
    Refuse(name + " has no entry \"" + entry + "\"");
  }

  // What a field of the top form shows: a text box its text, a drop-down
  // list its chosen entry's text, an image combo its chosen entry's key.
  std::string Value(const std::string& name) {
    Form& form = Top();
    Control* c = form.Find<Control>(name);
    if (auto* text = dynamic_cast<TextBox*>(c)) return text->Text();
    if (auto* box = dynamic_cast<ComboBox*>(c)) return box->Text();
    if (auto* images = dynamic_cast<ImageCombo*>(c)) {
      // With nothing chosen the answer is the empty string, the same as for an entry whose key is
      // empty.
      const ComboItem* item = images->SelectedItem();
      return item ? item->Key() : std::string();
    }
    Refuse(c ? name + " is not a field" : "no control " + name + " on " + form.Name());
  }

  // A drop-down list's entries, one line each in order; an image combo's
  // lines are "KEY<tab>TEXT".
  std::string Entries(const std::string& name) {
    Form& form = Top();
    Control* c = form.Find<Control>(name);
    std::string lines;
    if (auto* box = dynamic_cast<ComboBox*>(c)) {
      // This box counts its entries from 0, the image combo below from 1. Every line ends in a
      // line feed, the last one too: entries A and B give "A\nB\n", and an empty list gives an
      // empty string.
      for (int i = 0; i < box->ListCount(); ++i) lines += box->List(i) + "\n";
      return lines;
    }
    auto* images = dynamic_cast<ImageCombo*>(c);
    if (!images) Refuse(c ? name + " is not a drop-down list" : "no control " + name + " on " + form.Name());
    for (int i = 1; i <= images->Count(); ++i) lines += images->Item(i).Key() + "\t" + images->Item(i).Text() + "\n";
    return lines;
  }

  // The names are matched exactly, so "Enter" with a capital is refused. Refuse doesn't return, so
  // the key is always set by the time it is sent to the top form.
  void PressKey(const std::string& name) {
    Key key;
    if (name == "enter") key = Key::Enter;
    else if (name == "escape") key = Key::Escape;
    else if (name == "tab") key = Key::Tab;
    else if (name == "shift+tab") key = Key::ShiftTab;
    else if (name == "alt+f4") key = Key::AltF4;
    else Refuse("no key \"" + name + "\" (enter, escape, tab, shift+tab, alt+f4)");
    Check(Top().UserKey(key));
  }

  // Every command of the top form with whether it is enabled: for the
  // document window its buttons, menu entries and tools; for another form
  // (the New Document dialog) its fields and buttons.
  std::vector<std::pair<std::string, bool>> Commands() {
    std::vector<std::pair<std::string, bool>> commands;
    auto* window = dynamic_cast<frmDocManager*>(&Top());
    if (!window) {
      // Only fields and buttons are listed; a list or a label on the form is passed over. The
      // enabled state comes from EffectivelyEnabled here, but from Enabled for the buttons of the
      // document window.
      for (Control* c : Top().Controls())
        if (dynamic_cast<TextBox*>(c) || dynamic_cast<ComboBox*>(c) || dynamic_cast<ImageCombo*>(c) ||
            dynamic_cast<CommandButton*>(c))
          commands.emplace_back(c->Name(), c->EffectivelyEnabled());
      return commands;
    }
    return WindowCommands(*window);
  }
  // Whatever the window lacks is left out rather than refused: a button that isn't found, all menu
  // entries while there are no pop-up menus, all tools without a toolbar.
  std::vector<std::pair<std::string, bool>> WindowCommands(frmDocManager& window) {
    std::vector<std::pair<std::string, bool>> commands;
    for (const char* name : {"cmdOpen", "cmdPrint"})
      if (Control* b = window.Find<Control>(name)) commands.emplace_back(name, b->Enabled());
    if (const auto& menus = window.PopUpMenus())
      for (MenuCommand command : kMenuCommands)
        commands.emplace_back(std::string(MenuCommandName(command)), menus->Entry(command).Enabled());
    // The prefix keeps a tool apart from a button or menu entry of the same name. Enabled expects
    // it, as in "tool:" followed by the key, while the Tool member takes the bare key.
    if (auto* tools = window.Find<Toolbar>("Toolbar1"))
      for (int i = 1; i <= tools->Count(); ++i)
        commands.emplace_back("tool:" + tools->Item(i).Key(), tools->Item(i).Enabled());
    return commands;
  }

  EventSource events_;
  std::shared_ptr<headless::HeadlessPlatform> platform_;
  std::shared_ptr<controls::Platform> replaced_;  // installed before us
  headless::HeadlessPlatform::Installation installation_;
  std::vector<std::shared_ptr<Form>> shown_;  // the modal forms, the top one last
  // A made-up clock, not real time. It starts at zero and moves on by the type-ahead pause plus
  // one millisecond for each text typed into a list, so two typings count as separate searches
  // without any waiting.
  std::chrono::milliseconds typed_at_{};
};

const MemberTable<TestUserObject>& TestUserObject::Table() {
  using U = TestUserObject;
  // FormName answers with an empty string when no form is shown, where the members that go through
  // Top are refused, so a host can use it to ask whether a form is open.
  static const MemberTable<U> table(
      QN_IID__QNTESTUSER, u"_QNTestUser", QN_INTERFACE_DISPATCH,
      {{QN_DISPID_TU_FORMNAME, u"FormName", kGet, QN_TYPE_TEXT, {},
        [](U& u, Args&) { return Variant(u.shown_.empty() ? std::string() : u.shown_.back()->Name()); }},
       {QN_DISPID_TU_LOOKIN, u"LookIn", kMethod, QN_TYPE_NONE, {{u"sKey", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          Check(Need<ImageCombo>(u.Window(), "cbHierarchy", "an image combo").UserChoose(a[0].ToText()));
          return Variant();
        }},
       {QN_DISPID_TU_CLICKROW, u"ClickRow", kMethod, QN_TYPE_NONE,
        {{u"sKey", QN_TYPE_TEXT, kIn},
         {u"nModifiers", QN_TYPE_I4, kOptional, nullptr, u"0"},
         {u"nButton", QN_TYPE_I4, kOptional, nullptr, u"1"}},
        [](U& u, Args& a) {
          // The host gives the modifiers before the button, but the list wants the button first,
          // hence a[2] before a[1]. With only a key given, the defaults are button 1 and no
          // modifiers.
          Check(u.List().UserClickItem(a[0].ToText(), a[2].ToInteger(), a[1].ToInteger()));
          return Variant();
        }},
       {QN_DISPID_TU_DOUBLECLICKROW, u"DoubleClickRow", kMethod, QN_TYPE_NONE, {{u"sKey", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          Check(u.List().UserDoubleClickItem(a[0].ToText()));
          return Variant();
        }},
       {QN_DISPID_TU_CLICKEMPTY, u"ClickEmpty", kMethod, QN_TYPE_NONE,
        {{u"nButton", QN_TYPE_I4, kOptional, nullptr, u"1"}},
        [](U& u, Args& a) {
          Check(u.List().UserClickEmpty(a[0].ToInteger()));
          return Variant();
        }},
       {QN_DISPID_TU_CLICK, u"Click", kMethod, QN_TYPE_NONE, {{u"sName", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          Check(Need<CommandButton>(u.Top(), a[0].ToText(), "a button").UserClick());
          return Variant();
        }},
       {QN_DISPID_TU_TOOL, u"Tool", kMethod, QN_TYPE_NONE, {{u"sKey", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          Check(Need<Toolbar>(u.Window(), "Toolbar1", "a toolbar").UserClickButton(a[0].ToText()));
          return Variant();
        }},
       {QN_DISPID_TU_NEXTMENUCHOICE, u"NextMenuChoice", kMethod, QN_TYPE_NONE, {{u"sEntry", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          const std::string entry = a[0].ToText();
          // An empty entry stands for closing the menu without a choice. Nothing is checked here,
          // since the entry is only queued: a host calls this before the click that brings up the
          // menu.
          if (entry.empty()) u.platform_->QueueMenuDismiss();
          else u.platform_->QueueMenuChoice(entry);
          return Variant();
        }},
       {QN_DISPID_TU_NEXTANSWER, u"NextAnswer", kMethod, QN_TYPE_NONE, {{u"nAnswer", QN_TYPE_I4, kIn}},
        [](U& u, Args& a) {
          // Queued like a menu choice, so it has to be given before the action that asks the
          // question. No form needs to be shown for it.
          u.platform_->QueueAnswer(a[0].ToInteger());
          return Variant();
        }},
       {QN_DISPID_TU_STARTRENAME, u"StartRename", kMethod, QN_TYPE_NONE, {{u"sKey", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          // Opens the label for editing; EndRename or CancelRename then finishes it. Those two
          // name no row, because the list knows which label is being edited.
          Check(u.List().UserClickLabel(a[0].ToText()));
          return Variant();
        }},
       {QN_DISPID_TU_ENDRENAME, u"EndRename", kMethod, QN_TYPE_NONE, {{u"sText", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          Check(u.List().UserEditLabel(a[0].ToText()));
          return Variant();
        }},
       {QN_DISPID_TU_CANCELRENAME, u"CancelRename", kMethod, QN_TYPE_NONE, {},
        [](U& u, Args&) {
          Check(u.List().UserAbandonEdit());
          return Variant();
        }},
       {QN_DISPID_TU_TYPE, u"Type", kMethod, QN_TYPE_NONE,
        {{u"sName", QN_TYPE_TEXT, kIn}, {u"sText", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          u.Type(a[0].ToText(), a[1].ToText());
          return Variant();
        }},
       {QN_DISPID_TU_CHOOSE, u"Choose", kMethod, QN_TYPE_NONE,
        {{u"sName", QN_TYPE_TEXT, kIn}, {u"sEntry", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          u.Choose(a[0].ToText(), a[1].ToText());
          return Variant();
        }},
       {QN_DISPID_TU_KEY, u"Key", kMethod, QN_TYPE_NONE, {{u"sKey", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          u.PressKey(a[0].ToText());
          return Variant();
        }},
       {QN_DISPID_TU_ROWCOUNT, u"RowCount", kGet, QN_TYPE_I4, {},
        [](U& u, Args&) { return Variant(static_cast<int32_t>(u.List().Items().size())); }},
       {QN_DISPID_TU_ROWKEY, u"RowKey", kGet, QN_TYPE_TEXT, {{u"nIndex", QN_TYPE_I4, kIn}},
        [](U& u, Args& a) { return Variant(u.Row(a[0]).Key()); }},
       {QN_DISPID_TU_ROWTEXT, u"RowText", kGet, QN_TYPE_TEXT, {{u"nIndex", QN_TYPE_I4, kIn}},
        [](U& u, Args& a) { return Variant(u.Row(a[0]).Text()); }},
       {QN_DISPID_TU_ROWSELECTED, u"RowSelected", kGet, QN_TYPE_BOOL, {{u"nIndex", QN_TYPE_I4, kIn}},
        [](U& u, Args& a) { return Variant(u.Row(a[0]).Selected()); }},
       {QN_DISPID_TU_LEVEL, u"Level", kGet, QN_TYPE_TEXT, {},
        [](U& u, Args&) {
          const ComboItem* item = Need<ImageCombo>(u.Window(), "cbHierarchy", "an image combo").SelectedItem();
          return Variant(item ? item->Key() : std::string());
        }},
       {QN_DISPID_TU_COMMANDS, u"Commands", kGet, QN_TYPE_TEXT, {},
        [](U& u, Args&) {
          std::string text;
          // One line for each command, for example "cmdOpen=1\ncmdPrint=0\n", in the order in
          // which Commands collects them.
          for (const auto& [name, enabled] : u.Commands()) text += name + (enabled ? "=1\n" : "=0\n");
          return Variant(text);
        }},
       {QN_DISPID_TU_ENABLED, u"Enabled", kGet, QN_TYPE_BOOL, {{u"sName", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          const std::string name = a[0].ToText();
          // The commands are collected afresh on each call, so the answer is the state at this
          // moment. An unknown name is refused rather than reported as disabled, so a misspelt one
          // can't pass for a disabled command.
          for (const auto& [command, enabled] : u.Commands())
            if (command == name) return Variant(enabled);
          Refuse("no command " + name);
        }},
       {QN_DISPID_TU_VALUE, u"Value", kGet, QN_TYPE_TEXT, {{u"sName", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) { return Variant(u.Value(a[0].ToText())); }},
       {QN_DISPID_TU_ENTRIES, u"Entries", kGet, QN_TYPE_TEXT, {{u"sName", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) { return Variant(u.Entries(a[0].ToText())); }},
       {QN_DISPID_TU_RECORDCOUNT, u"RecordCount", kGet, QN_TYPE_I4, {},
        [](U& u, Args&) { return Variant(static_cast<int32_t>(u.platform_->Records().size())); }},
       {QN_DISPID_TU_RECORD, u"Record", kGet, QN_TYPE_TEXT, {{u"nIndex", QN_TYPE_I4, kIn}},
        [](U& u, Args& a) {
          const auto& records = u.platform_->Records();
          const int32_t i = a[0].ToInteger();
          // Positions run from 1 to RecordCount, with the same bounds as for rows: anything
          // outside raises the subscript error.
          if (i < 1 || static_cast<size_t>(i) > records.size()) throw errors::SubscriptOutOfRange();
          return Variant(headless::Describe(records[static_cast<size_t>(i) - 1]));
        }}});
  return table;
}

}  // namespace

// Creating the object is enough to take over: its constructor installs the headless platform and
// enters it in the list. The caller holds the reference that keeps it alive.
qn_dispatch* NewTestUser() { return (new TestUserObject())->AsDispatch(); }

// The latest living user wins, and null means that there is none. Document managers ask this when
// they are created and at each Display.
std::shared_ptr<controls::Platform> TestUserPlatform() {
  return alive.empty() ? nullptr : alive.back()->Played();
}

std::shared_ptr<controls::Platform> InstalledBeneathTestUsers() {
  std::shared_ptr<controls::Platform> installed = CurrentlyInstalled();
  // Steps down through what each user replaced until a pass over the list finds no match or
  // nothing is left. With P installed first, then user A and then user B, it goes from B's
  // platform to A's and from there to P. The scan starts again after each step, so it doesn't
  // depend on the order of the list.
  for (bool found = true; installed && found;) {
    found = false;
    for (const TestUserObject* user : alive)
      if (installed == user->Played()) {
        installed = user->Replaced();
        found = true;
        break;
      }
  }
  return installed;
}

const qn_library_desc& TestUserLibrary() {
  // The descriptions point at one another inside this struct, so the order of its members matters:
  // the interfaces come before the class, and the class before the library. A copy would still
  // point into the original, so the one static instance is handed out by reference. The 2 and the
  // 1 before interfaces and classes are the array lengths and must change with them.
  struct Tables {
    const qn_interface_desc* interfaces[2] = {&TestUserObject::Table().Desc(), &EventTable().Desc()};
    qn_class_desc user_class{QN_CLSID_QNTESTUSER, binary::Name(u"QNTestUser"), QN_CLASS_CREATABLE, interfaces[0],
                             interfaces[1]};
    const qn_class_desc* classes[1] = {&user_class};
    qn_library_desc library{QN_LIBID_QNTESTUSER,
                            binary::Name(u"QN380DocManagerTesting"),
                            binary::Name(u"The test user of the document manager"),
                            1,
                            0,
                            1033,
                            2,
                            interfaces,
                            1,
                            classes};
  };
  // Built on the first call, which also builds both member tables. Neither table may call this
  // function while being built, because entering a static's initialization again from within
  // itself is undefined.
  static const Tables tables;
  return tables.library;
}

}  // namespace qn::server
