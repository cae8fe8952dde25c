#include "tools/demo/DemoSession.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string_view>

#include "platform/Error.h"
#include "platform/controls/Platform.h"

namespace qn::demo {

std::string Usage() {
  return "Usage: docmanager-demo [--store PATH] [--role author|checker|issuer|reader] [--new]\n"
         "                       [--screenshot FILE] [--help]\n"
         "\n"
         "A host of the document manager keeping its documents in a SQLite store.\n"
         "  --store PATH       the store to use; created with a sample workgroup when missing\n"
         "                     (default: $XDG_DATA_HOME/docmanager-demo/store.sqlite, or\n"
         "                     ~/.local/share/docmanager-demo/store.sqlite)\n"
         "  --role ROLE        what the user may do: author (default), checker, issuer, reader\n"
         "  --new              open in the New Document dialog\n"
         "  --screenshot FILE  draw the window, write it to FILE as PNG and exit\n"
         "  --help             this text\n"
         "Opening a document writes its message to standard output and ends the demo.\n"
         "Exit status: 0 done, 1 the store failed, 2 bad command line or no display.\n";
}

std::optional<DemoOptions> ParseOptions(int argc, const char* const* argv, std::string* error) {
  DemoOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&](const char* option) -> std::optional<std::string> {
      if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
        *error = std::string(option) + " needs a value";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--new") {
      o.new_document = true;
    } else if (a == "--store") {
      auto v = value("--store");
      if (!v) return std::nullopt;
      o.store = *v;
    } else if (a == "--screenshot") {
      auto v = value("--screenshot");
      if (!v) return std::nullopt;
      o.screenshot = *v;
    } else if (a == "--role") {
      auto v = value("--role");
      if (!v) return std::nullopt;
      auto role = ParseRole(*v);
      if (!role) {
        *error = "unknown role '" + *v + "' (author, checker, issuer or reader)";
        return std::nullopt;
      }
      o.role = *role;
    } else {
      *error = "unknown option '" + std::string(a) + "'";
      return std::nullopt;
    }
  }
  return o;
}

std::optional<std::string> DefaultStorePath(std::string* error) {
  namespace fs = std::filesystem;
  fs::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // An XDG path that is not absolute is to be ignored.
  if (xdg && *xdg && fs::path(xdg).is_absolute())
    base = xdg;
  else if (home && *home)
    base = fs::path(home) / ".local" / "share";
  else {
    *error = "no data folder: neither XDG_DATA_HOME nor HOME is set (give --store PATH)";
    return std::nullopt;
  }
  fs::path folder = base / "docmanager-demo";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    *error = "cannot make the data folder " + folder.string() + ": " + ec.message();
    return std::nullopt;
  }
  return (folder / "store.sqlite").string();
}

int RunDemo(const DemoOptions& options, std::shared_ptr<controls::Platform> platform, std::ostream& out,
            std::ostream& err, const EventLoopHook& loop) {
  std::string path = options.store;
  if (path.empty()) {
    std::string why;
    auto p = DefaultStorePath(&why);
    if (!p) {
      err << "docmanager-demo: " << why << "\n";
      return kExitStoreFailed;
    }
    path = *p;
  }
  std::unique_ptr<DemoStore> store;
  try {
    store = DemoStore::Open(path);
    QNDocManager dm(platform);
    auto host = std::make_shared<DemoHost>(*store, options.role, platform, out);
    std::shared_ptr<void> looping = loop ? loop(*host) : nullptr;
    host->Attach(dm);
    int code = host->Run(options.new_document);
    if (host->StoreFailed()) err << "docmanager-demo: " << host->Failure() << "\n";
    return code;
  } catch (const Error& e) {
    err << "docmanager-demo: " << e.Description() << "\n";
    return kExitStoreFailed;
  }
}

}  // namespace qn::demo
