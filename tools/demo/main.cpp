// docmanager-demo: a host of the document manager with a SQLite or PostgreSQL
// store, its window drawn by the Qt platform. Everything but the platform is
// in DemoSession.
#include <csignal>
#include <iostream>

#include "platform/qt/QtPlatform.h"
#include "tools/demo/DemoSession.h"

int main(int argc, char** argv) {
  using namespace qn::demo;
  // A write past the session's file-size limit (ulimit -f) is then a
  // failed write the store explains, instead of a signal that ends the
  // demo without a word.
  std::signal(SIGXFSZ, SIG_IGN);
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
  return RunDemo(*options, platform, std::cout, std::cerr);
}
