// The test user: what a host's own tests play the user of the window with,
// in C++. The binary interface's test user (qn_test_user.h, the ProgID
// QN380DocManager.QNTestUser) is this one behind a dispatch face: the same
// actions, the same readings, the same refusals.
//
// A test user owns a headless platform (no real window) and, while it
// lives, is the process's message-box service. A manager handed to Play()
// plays on it from its next Display on:
//
//   qn::TestUser user;
//   qn::QNDocManager manager;
//   user.Play(manager);
//   user.OnShown([&](const std::string& form) {
//     if (form != "frmDocManager") return;
//     user.LookIn("#S1");
//     user.ClickRow("#D10#1");
//     if (user.Enabled("cmdOpen")) user.Click("cmdOpen");  // the host's OpenDocument runs
//   });
//   manager.Display();  // returns once the window is closed
//
// The user acts only while a form is shown modally. Each modal show (the
// window, the New Document dialog opened from it, ...) calls the OnShown
// handler with the form's name; inside it the test acts and reads. When
// the handler returns and the form is still shown, it is closed as by the
// system close command, so every modal run ends. Without a handler the
// window closes at once.
//
// An action a real user could not do (a disabled button, a row that is not
// there, no form shown) throws qn::Error numbered 5 with the reason as its
// description and "QNTestUser" as its source; an action that did happen
// returns, whatever the window did about it. Actions act on the form shown
// last (the top one); the reads Row... and Level read the document window,
// Commands, Enabled, Value and Entries the top form. Keys are those of the
// window: a row "#" + ServerReference + "#" + Status ("#D10#1"), a set's row
// and Look-in entry "#" + ServerReference ("#S1"), the workgroup's entry
// its name.
//
// Use a test user only on the thread that made it (the binary face refuses
// other threads).
#pragma once

#include <docmanager/Export.h>

#include <cstdint>
#include <functional>
#include <string>

namespace qn::api {

class QNDocManager;
namespace detail {
struct Access;
}

class QN_API TestUser {
 public:
  // Modifiers and buttons of ClickRow and ClickEmpty.
  static constexpr int32_t kShift = 1, kCtrl = 2;
  static constexpr int32_t kLeftButton = 1, kRightButton = 2;

  TestUser();
  ~TestUser();
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  // Makes manager play on this user from its next Display on.
  void Play(QNDocManager& manager);
  // Called with the form's name at each modal show (see above).
  void OnShown(std::function<void(const std::string& form)> handler);

  // ---- Actions
  // The Look-in entry of that key.
  void LookIn(const std::string& key);
  // Clicks the list's row of that key; a right click pops up the context
  // menu (choose its entry with NextMenuChoice first).
  void ClickRow(const std::string& key, int32_t modifiers = 0, int32_t button = kLeftButton);
  void DoubleClickRow(const std::string& key);
  // Clicks the list where there is no row.
  void ClickEmpty(int32_t button = kLeftButton);
  // Presses the button of that name (cmdOpen, cmdOK, ...).
  void Click(const std::string& name);
  // Presses the toolbar button of that key (UpOneLevel, NewDocument, ...).
  void Tool(const std::string& key);
  // The entry (mnuDocOpen, ...) the next pop-up menu is answered with; ""
  // dismisses it. Queued, in order.
  void NextMenuChoice(const std::string& entry);
  // The button (1 OK, 2 Cancel, 6 Yes, 7 No, ...) the next message box is
  // answered with. Queued, in order; a box with nothing queued takes its
  // first button.
  void NextAnswer(int32_t answer);
  // Renaming in place as a person does it: the row selected, a slow click
  // on its label; then the new text and Enter, or Escape.
  void StartRename(const std::string& key);
  void EndRename(const std::string& text);
  void CancelRename();
  // Sets the text of the text box of that name, or types text ahead in the
  // list of that name.
  void Type(const std::string& name, const std::string& text);
  // Chooses the entry shown as entry in the drop-down list of that name; in
  // an image combo (the set of the New Document dialog) entry is the key of
  // the entry or, failing that, its text.
  void Choose(const std::string& name, const std::string& entry);
  // Presses a key on the top form: "enter", "escape", "tab", "shift+tab" or
  // "alt+f4".
  void Key(const std::string& name);

  // ---- Readings
  // The top form's name ("" when none is shown).
  std::string FormName() const;
  // The list's rows, and the row at position i (from 1) in the order shown.
  int32_t RowCount() const;
  std::string RowKey(int32_t i) const;
  std::string RowText(int32_t i) const;
  bool RowSelected(int32_t i) const;
  // The key of the Look-in entry chosen.
  std::string Level() const;
  // What the field of that name on the top form shows: a text box its text,
  // a drop-down list its chosen entry, an image combo its chosen entry's key.
  std::string Value(const std::string& name) const;
  // The entries of that drop-down list, one line each in order
  // ("KEY<tab>TEXT" for an image combo).
  std::string Entries(const std::string& name) const;
  // One line "NAME=1" (enabled) or "NAME=0" per command of the top form: on
  // the document window cmdOpen, cmdPrint, every menu entry (mnuDocOpen, ...)
  // and "tool:KEY" for every toolbar button; on another form its text
  // boxes, drop-down lists and buttons.
  std::string Commands() const;
  // One of those.
  bool Enabled(const std::string& name) const;
  // What the platform showed, in order (message boxes with their answers,
  // pop-up menus, pointer changes, modal shows and closes), one
  // tab-separated line each, from 1.
  int32_t RecordCount() const;
  std::string Record(int32_t i) const;

 private:
  friend struct detail::Access;
  struct Data;
  Data* d_;
};

}  // namespace qn::api

#ifndef QN_DOCMANAGER_INTERNAL
namespace qn {
using api::TestUser;
}
#endif
