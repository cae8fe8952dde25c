// The answer of a user action: done, or refused with the reason a real user
// would have met (a disabled button, a hidden window, a key that is not there).
// A refused action changed nothing.
#pragma once

#include <string>
#include <utility>

namespace qn::controls {

struct UserResult {
  bool ok = true;
  std::string reason;

  explicit operator bool() const { return ok; }
  static UserResult Done() { return {}; }
  static UserResult Refused(std::string why) { return {false, std::move(why)}; }
};

}  // namespace qn::controls
