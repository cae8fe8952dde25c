// docmanager-demo: a host of the document manager with a SQLite or PostgreSQL
// store, its window drawn by the Qt platform. Everything but the platform is
// in DemoSession.
#include <csignal>
#include <iostream>
#include <string_view>

#include "platform/qt/HostLoop.h"
#include "platform/qt/QtPlatform.h"
#include "tools/demo/DemoSession.h"

namespace {

// How often the store is asked for changes made elsewhere (a notice socket
// wakes the host sooner).
constexpr int kChangeCheckMs = 200;

class BoxProgress : public qn::demo::Progress {
 public:
  void Begin(const std::string& label) override { box_.Begin(label); }
  void Advance(int percent) override { box_.Advance(percent); }
  void End() override { box_.End(); }

 private:
  qn::qt::ProgressBox box_;
};

class CursorBusy : public qn::demo::BusyIndicator {
 public:
  void Begin() override { qn::qt::BusyCursor::Begin(); }
  void End() override { qn::qt::BusyCursor::End(); }
  void Pause(bool paused) override { qn::qt::BusyCursor::Pause(paused); }
};

// Requests and reads on a thread of their own while the window paints.
class ThreadRunner : public qn::demo::RequestRunner {
 public:
  void Run(const std::function<void()>& work) override { qn::qt::BackgroundWork::Run(work); }
};

// Progress in a dialog, the busy cursor, and the window kept up to date
// with the store.
std::shared_ptr<void> WatchStore(qn::demo::DemoHost& host) {
  host.SetProgress(std::make_shared<BoxProgress>());
  host.SetBusyIndicator(std::make_shared<CursorBusy>());
  struct Watch {
    std::unique_ptr<qn::qt::Wakeup> wakeup;
  };
  auto watch = std::make_shared<Watch>();
  Watch* w = watch.get();
  watch->wakeup = std::make_unique<qn::qt::Wakeup>(kChangeCheckMs, [&host, w] {
    host.CheckForChanges();
    // A store that connected again has a new socket.
    w->wakeup->SetSocket(host.NoticeSocket());
  });
  w->wakeup->SetSocket(host.NoticeSocket());
  return watch;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qn::demo;
  // A write past the session's file-size limit (ulimit -f) is then a
  // failed write the store explains, instead of a signal that ends the
  // demo without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "docmanager-demo (docmanager) " << QN_TOOL_VERSION << "\n";
    return kExitOk;
  }
  std::string error;
  auto options = ParseOptions(argc, argv, &error);
  if (!options) {
    std::cerr << "docmanager-demo: " << error << "\n\n" << Usage();
    return kExitUsage;
  }
  if (options->help) {
    std::cout << Usage();
    return kExitOk;
  }
  // Granting and revoking roles shows no window.
  if (!options->grant_login.empty() || !options->revoke_login.empty())
    return RunDemo(*options, nullptr, std::cout, std::cerr);
  auto platform = qn::qt::CreatePlatform(&error);
  if (!platform) {
    std::cerr << "docmanager-demo: cannot show a window: " << error << "\n";
    return kExitUsage;
  }
  platform->SetScreenshotPath(options->screenshot);
  return RunDemo(*options, platform, std::cout, std::cerr, WatchStore, std::make_shared<ThreadRunner>());
}
