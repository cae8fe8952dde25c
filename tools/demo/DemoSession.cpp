/*
 * Turns the demo's command line into a DemoOptions and runs one session from it. ParseOptions only
 * reads words and checks that they fit together; it opens nothing, so a bad command line is
 * refused before a store is touched. RunDemo then settles the store's path, asking
 * DefaultStorePath when none was given, opens the store and either changes one login's role or
 * builds the manager and its host and runs the window. Expected failures come back as text or as
 * qn::Error and end as a line on err and an exit code. The objects of a session refer to one
 * another, so the order in which RunDemo declares them matters.
 */
#include "tools/demo/DemoSession.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string_view>

#include "platform/Error.h"
#include "platform/MessageBox.h"
#include "platform/controls/Platform.h"

namespace qn::demo {

// The text is written by hand: a change to an option in ParseOptions, to the path in
// DefaultStorePath or to the exit codes has to be repeated here.
std::string Usage() {
  return "Usage: docmanager-demo [--store STORE] [--read-store WORDS] [--role author|checker|issuer|reader]\n"
         "                       [--new] [--screenshot FILE] [--help]\n"
         "       docmanager-demo --store CONNECTION [--create-store] --grant LOGIN ROLE | --revoke LOGIN\n"
         "\n"
         "A host of the document manager keeping its documents in a SQLite file or a\n"
         "PostgreSQL database shared by a team.\n"
         "  --store STORE      a file path, or a PostgreSQL connection string\n"
         "                     (postgresql://..., postgres://..., or key=value words such as\n"
         "                     service=team; passwords come from libpq's password or service\n"
         "                     file, never from the command line). Created with a sample\n"
         "                     workgroup when missing or empty (default:\n"
         "                     $XDG_DATA_HOME/docmanager-demo/store.sqlite, or\n"
         "                     ~/.local/share/docmanager-demo/store.sqlite). Several hosts\n"
         "                     (host=a,b,c ... target_session_attrs=read-write) find the\n"
         "                     primary again after a failover\n"
         "  --read-store WORDS PostgreSQL: read the rows through a second connection (a hot\n"
         "                     standby, or hosts with target_session_attrs=prefer-standby);\n"
         "                     the window still sees its own changes at once\n"
         "  --role ROLE        what the user may do on a file store: author (default),\n"
         "                     checker, issuer, reader. On PostgreSQL the role is the\n"
         "                     login's, kept in the store by its administrator\n"
         "  --grant LOGIN ROLE give a login of a PostgreSQL store its role, then exit\n"
         "  --revoke LOGIN     take a login's role away, then exit\n"
         "  --create-store     make the store in a PostgreSQL database that holds none yet\n"
         "                     (a steward, once; never in the server's maintenance\n"
         "                     databases postgres and template*, nor in a database holding\n"
         "                     other objects). Without it such a database is refused\n"
         "  --new              open in the New Document dialog\n"
         "  --screenshot FILE  draw the window, write it to FILE as PNG and exit\n"
         "  --help             this text\n"
         "Opening a document writes its message to standard output and ends the demo.\n"
         "Exit status: 0 done, 1 the store failed, 2 bad command line or no display.\n";
}

std::optional<DemoOptions> ParseOptions(int argc, const char* const* argv, std::string* error) {
  DemoOptions o;
  // Starts at 1 because argv[0] is the program's own name.
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Takes the word after the option and moves i onto it, so the loop's own ++i steps past both.
    // For "--store a.db --new", i goes from 1 to 2 here and the loop goes on with "--new" at 3.
    auto value = [&](const char* option) -> std::optional<std::string> {
      // An empty word is refused like a missing one. The checks after the loop and RunDemo rely on
      // this: an empty store, grant_login or revoke_login means the option was not given.
      if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
        *error = std::string(option) + " needs a value";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    if (a == "--help" || a == "-h") {
      // Parsing goes on after the flag, so a later bad word still makes the whole command line
      // fail.
      o.help = true;
    } else if (a == "--new") {
      o.new_document = true;
    } else if (a == "--create-store") {
      o.create_store = true;
    } else if (a == "--store") {
      auto v = value("--store");
      if (!v) return std::nullopt;
      o.store = *v;
    } else if (a == "--read-store") {
      auto v = value("--read-store");
      if (!v) return std::nullopt;
      o.read_store = *v;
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
      // The role alone cannot tell "--role author" from no option at all, since Author is the
      // default; RunDemo needs to know the difference.
      o.role_given = true;
    } else if (a == "--grant") {
      auto login = value("--grant");
      if (!login) return std::nullopt;
      // The first call left i on the login, so this one reads the word after it. The longer option
      // name makes the message say "--grant LOGIN needs a value".
      auto v = value("--grant LOGIN");
      if (!v) return std::nullopt;
      auto role = ParseRole(*v);
      if (!role) {
        *error = "unknown role '" + *v + "' (author, checker, issuer or reader)";
        return std::nullopt;
      }
      o.grant_login = *login;
      o.grant_role = *role;
    } else if (a == "--revoke") {
      auto v = value("--revoke");
      if (!v) return std::nullopt;
      o.revoke_login = *v;
    } else {
      *error = "unknown option '" + std::string(a) + "'";
      return std::nullopt;
    }
  }
  // Checked once the loop has seen every word, so the order of the options on the command line
  // makes no difference.
  if (!o.grant_login.empty() && !o.revoke_login.empty()) {
    *error = "--grant and --revoke go one at a time";
    return std::nullopt;
  }
  if ((!o.grant_login.empty() || !o.revoke_login.empty()) && o.store.empty()) {
    *error = "--grant and --revoke need the --store they apply to";
    return std::nullopt;
  }
  return o;
}

std::optional<std::string> DefaultStorePath(std::string* error) {
  namespace fs = std::filesystem;
  // An unset and an empty variable count alike: each is passed over for the next choice.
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
  // The error_code form reports a failure through ec instead of throwing, and a folder that
  // already exists is no error.
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    *error = "cannot make the data folder " + folder.string() + ": " + ec.message();
    return std::nullopt;
  }
  // Only the folder is made here; the file itself is left to DemoStore::Open. With
  // XDG_DATA_HOME=/data the result is /data/docmanager-demo/store.sqlite.
  return (folder / "store.sqlite").string();
}

int RunDemo(const DemoOptions& options, std::shared_ptr<controls::Platform> platform, std::ostream& out,
            std::ostream& err, const EventLoopHook& loop, std::shared_ptr<RequestRunner> runner) {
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
  // Decided from the text of the path alone, so the user gets the usage exit code without a
  // connection being tried.
  if (options.role_given && DemoStore::IsConnectionString(path)) {
    err << "docmanager-demo: --role does not apply to a PostgreSQL store: your role is the one its"
           " administrator gave your login (docmanager-demo --store ... --grant LOGIN ROLE)\n";
    return kExitUsage;
  }
  // Declared outside the try block so that it outlives the manager and the host made inside, which
  // is given a reference to *store. When an exception unwinds them, the store is still there.
  std::unique_ptr<DemoStore> store;
  // Worked out before the try because the handler reads it too: a grant or revoke that fails
  // reports on err alone, with no message box.
  bool administering = !options.grant_login.empty() || !options.revoke_login.empty();
  try {
    DemoStore::Options store_options;
    store_options.create_store = options.create_store;
    store_options.read_from = options.read_store;
    if (runner) {
      // The lambda fills store by reference, and the next line moves from it, so Run must not
      // return before the lambda has finished.
      runner->Run([&] { store = DemoStore::Open(path, store_options); });
      store = std::make_unique<BackgroundStore>(std::move(store), runner);
    } else {
      store = DemoStore::Open(path, store_options);
    }
    // Administration ends before a manager or host exists, which is why platform may be null for
    // it.
    if (administering) {
      if (!options.grant_login.empty()) {
        store->Grant(options.grant_login, options.grant_role);
        out << "docmanager-demo: " << options.grant_login << " is now " << RoleName(options.grant_role) << "\n";
      } else {
        store->Revoke(options.revoke_login);
        out << "docmanager-demo: " << options.revoke_login << " has no role any more\n";
      }
      return kExitOk;
    }
    // A server store decides the role itself, and LoginRole throws when the login has none, which
    // ends in the handler below. The command line's role counts only on a file store.
    Role role = store->RolesFromServer() ? store->LoginRole() : options.role;
    QNDocManager dm(platform);
    auto host = std::make_shared<DemoHost>(*store, role, platform, out);
    // Declared after host and therefore destroyed before it, so a timer kept here that calls the
    // host is gone before the host is. It is made before Attach so that the hook can prepare the
    // host first.
    std::shared_ptr<void> looping = loop ? loop(*host) : nullptr;
    host->Attach(dm);
    int code = host->Run(options.new_document);
    // The failure is written once the session is over; the exit code stays the one Run gave.
    if (host->StoreFailed()) err << "docmanager-demo: " << host->Failure() << "\n";
    return code;
  } catch (const Error& e) {
    // Handles qn::Error only; another exception passes on to the caller.
    err << "docmanager-demo: " << e.Description() << "\n";
    // A picture taken unattended has nobody to close the box.
    if (platform && !administering && options.screenshot.empty())
      platform->ShowMessageBox(e.Description() + "\n\nThe demo cannot go on.", mb::kOkOnly | mb::kCritical,
                               std::string(kHostTitle));
    return kExitStoreFailed;
  }
}

}  // namespace qn::demo
