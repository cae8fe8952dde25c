// Opening the display: Qt ends the process when its platform plugin cannot
// open one, so the window system is probed first and a refusal is a reason,
// not an exit.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/qt/QtPlatform.h"

namespace qn::qt {

namespace {

bool CanConnect(const sockaddr_un& addr, socklen_t len) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0;
  ::close(fd);
  return ok;
}

bool UnixSocketAnswers(const std::string& path, bool abstract) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  size_t offset = abstract ? 1 : 0;  // an abstract name starts with a zero byte
  if (path.size() + offset >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                    (abstract ? 0 : 1));
  return CanConnect(addr, len);
}

// Whether an X server answers at DISPLAY. Only local displays (":N") are
// probed; a remote one is trusted as given.
bool XDisplayAnswers(const char* display, std::string* why) {
  if (!display || !*display) {
    *why = "DISPLAY is not set";
    return false;
  }
  std::string d(display);
  if (d[0] != ':') return true;
  std::string number = d.substr(1, d.find('.') == std::string::npos ? std::string::npos
                                                                       : d.find('.') - 1);
  std::string path = "/tmp/.X11-unix/X" + number;
  if (UnixSocketAnswers(path, false) || UnixSocketAnswers(path, true)) return true;
  *why = "no X server answers at DISPLAY=" + d;
  return false;
}

bool WaylandAnswers(std::string* why) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!name || !*name) {
    *why = "WAYLAND_DISPLAY is not set";
    return false;
  }
  std::string path = name[0] == '/' ? std::string(name) : std::string(dir ? dir : "") + "/" + name;
  if (UnixSocketAnswers(path, false)) return true;
  *why = "no Wayland compositor answers at " + path;
  return false;
}

// Whether a window system answers for the platform Qt will choose.
bool DisplayAvailable(std::string* why) {
  const char* forced = std::getenv("QT_QPA_PLATFORM");
  std::vector<std::string> choices;
  if (forced && *forced) {
    std::string list(forced);
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      std::string name = list.substr(start, end - start);
      if (auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
      if (!name.empty()) choices.push_back(name);
      start = end + 1;
    }
  } else {
    choices = {"wayland", "xcb"};
  }
  std::string reasons;
  for (const std::string& name : choices) {
    std::string r;
    if (name == "xcb") {
      if (XDisplayAnswers(std::getenv("DISPLAY"), &r)) return true;
    } else if (name == "wayland" || name.rfind("wayland-", 0) == 0) {
      if (WaylandAnswers(&r)) return true;
    } else {
      return true;  // offscreen, minimal, vnc, eglfs...: no display server needed
    }
    reasons += (reasons.empty() ? "" : "; ") + r;
  }
  *why = reasons.empty() ? "no window system" : reasons;
  return false;
}

QApplication* application = nullptr;  // made once, kept for the process

}  // namespace

bool QtPlatform::Open(std::string* error) {
  if (!opened_ && open_error_.empty()) {
    if (QCoreApplication* existing = QCoreApplication::instance()) {
      if (qobject_cast<QApplication*>(existing))
        opened_ = true;
      else
        open_error_ = "the host's Qt application has no widgets";
    } else if (std::string why; !DisplayAvailable(&why)) {
      open_error_ = "no display can be opened (" + why + ")";
    } else {
      static int argc = 1;
      static char name[] = "docmanager";
      static char* argv[] = {name, nullptr};
      application = new QApplication(argc, argv);
      opened_ = true;
    }
  }
  if (!opened_ && error) *error = open_error_;
  return opened_;
}

std::shared_ptr<QtPlatform> CreatePlatform(std::string* error) {
  auto platform = std::make_shared<QtPlatform>();
  std::string why;
  if (!platform->Open(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  return platform;
}

}  // namespace qn::qt
