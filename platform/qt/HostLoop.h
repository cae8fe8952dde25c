// Services of the Qt event loop for a host with work of its own between the
// user's commands: waking up to look for changes made elsewhere, and showing
// the progress of long work. Qt stays behind this header.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qn::qt {

// Calls wake from the event loop every period_ms, and as soon as the socket
// (when one is set) has something to read. The calls stop when the Wakeup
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

// A progress dialog that appears only once the work has lasted half a
// second. While it shows, windows keep painting and the timers run, but the
// user's input goes to no other window: the work under way is never
// interrupted by a command. Without a display it shows nothing.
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
