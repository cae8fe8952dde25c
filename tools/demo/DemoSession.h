// The demo's command line and its whole session apart from the choice of
// platform, so that the executable only picks the window's platform and the
// rest runs (and is tested) on any platform.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "tools/demo/BackgroundStore.h"
#include "tools/demo/DemoHost.h"

namespace qn::controls {
class Platform;
}

namespace qn::demo {

struct DemoOptions {
  std::string store;  // empty: the default store
  std::string read_store;  // PostgreSQL: where the rows are read (a standby)
  Role role = Role::Author;
  bool role_given = false;  // refused on a store that knows its logins
  // Administration instead of a window: give grant_login the role
  // grant_role, or take revoke_login's role away.
  std::string grant_login;
  Role grant_role = Role::Reader;
  std::string revoke_login;
  // Make the store in a PostgreSQL database that holds none (never in the
  // server's maintenance databases or one holding other objects).
  bool create_store = false;
  bool new_document = false;
  std::string screenshot;
  bool help = false;
};

// Exit codes of the demo.
inline constexpr int kExitOk = 0;
inline constexpr int kExitStoreFailed = 1;
inline constexpr int kExitUsage = 2;

std::string Usage();
// nullopt with *error set on a bad command line.
std::optional<DemoOptions> ParseOptions(int argc, const char* const* argv, std::string* error);
// The store in the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share), its folder created when missing; nullopt with *error set
// when there is no such folder and it cannot be made.
std::optional<std::string> DefaultStorePath(std::string* error);

// What the platform's event loop does for the host: called before the
// workgroup is first read (to set the host's progress, say) and what it
// returns is kept until the window has closed (a timer that calls
// CheckForChanges, say).
using EventLoopHook = std::function<std::shared_ptr<void>(DemoHost& host)>;

// Opens the store, shows the window on platform and handles the session
// (or only grants or revokes a role, when platform may be null). Open's output goes to out, failures
// to err and, when the store cannot be used, to a message box too. Returns
// the exit code. With a runner, opening the store and every request and
// read of the session run through it (BackgroundStore).
int RunDemo(const DemoOptions& options, std::shared_ptr<controls::Platform> platform, std::ostream& out,
            std::ostream& err, const EventLoopHook& loop = nullptr,
            std::shared_ptr<RequestRunner> runner = nullptr);

}  // namespace qn::demo
