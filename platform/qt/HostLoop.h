// Services of the Qt event loop for a host with work of its own between the
// user's commands: waking up to look for changes made elsewhere, and showing
// the progress of long work. Qt stays behind this header.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qn::qt {

// Calls wake from the event loop every period_ms, and as soon as the socket
// (when one is set) has something to read (at most every 50 ms: a flood of
// notices wakes it a few times a second). The calls stop when the Wakeup
// goes. The Qt application object must exist (QtPlatform::Open).
class Wakeup {
 public:
  Wakeup(int period_ms, std::function<void()> wake);
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;
  // The socket to watch, or -1 for none (a new connection has a new one).
  void SetSocket(int socket);
  int Socket() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Work that must not hold the window's thread (a request to a server):
// Run starts it on a thread of its own and, until it ends, runs the event
// loop without the user's input, so every window keeps painting, timers
// and progress run, and what the user types or clicks meanwhile waits in
// the queue and reaches the window, in order, once the work is done (or,
// when the work ends in a box, as HeldInput says): no second command
// starts while one is under way. Closing a window is refused meanwhile (it
// can be closed again after). Without a display the work runs on the
// caller's thread.
class BackgroundWork {
 public:
  // Runs work as above; returns once it ended, rethrowing what it threw.
  static void Run(const std::function<void()>& work);
};

// The user's input that waits in the queue while the window's thread is at
// work (a request under BackgroundWork, or any long step) when that work
// ends in a box: the box would take it, or its modality throw it away.
// BeforeBox, called as a box is about to show, settles it first:
//   - what was typed into a text box reaches that box: a click into an
//     editable text box (focus and caret), the characters and the editing
//     keys (Backspace, Delete, Left, Right, Home, End) typed there;
//   - anything else (a click on a button, a row or the toolbar, Enter,
//     Escape, a key of the list or a command's key, the wheel) would run the
//     window's commands in the middle of the work that ends in the box, on
//     a window the box is about to change: it is dropped, and the user hears
//     a beep for it.
// Input made once the box shows is the box's, as usual.
class HeldInput {
 public:
  static void BeforeBox();
};

// The busy cursor over every window of the program while the host is at
// work for the user: shown once the work has lasted 100 ms (at the latest
// when the event loop next runs, or at Poll), gone at End, and put away
// while a message box of the host waits for the user (Pause). Nests.
class BusyCursor {
 public:
  static void Begin();
  static void End();
  // Between steps of work that holds the window's thread: shows the
  // cursor now if it is due.
  static void Poll();
  // A box for the user: the normal cursor while it shows (paused = true).
  static void Pause(bool paused);
};

// A progress dialog that appears once the work has lasted half a second,
// painted from its first frame, whether or not the work reports progress
// meanwhile (the event loop runs while the work waits on the server). While
// it shows, windows keep painting and the timers run, but the user's input
// goes to no other window: the work under way is never interrupted by a
// command. Without a display it shows nothing.
class ProgressBox {
 public:
  ProgressBox();
  ~ProgressBox();
  ProgressBox(const ProgressBox&) = delete;
  ProgressBox& operator=(const ProgressBox&) = delete;
  void Begin(const std::string& label);
  void Advance(int percent);
  void End();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qn::qt
