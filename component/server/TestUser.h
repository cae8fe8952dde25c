// The test user (qn_test_user.h): a dispatch object that owns a headless
// platform, plays the user on the forms shown modally on it, and tells the
// host of each modal show through its event interface. The module's class
// factory makes it. A QNDocManager object runs on the platform of the test
// user alive when it is created and at each Display (ServerObjects.cpp asks
// TestUserPlatform), and on its own platform again once none is alive.
#pragma once

#include <memory>

#include "platform/dispatch/qn_binary.h"

namespace qn::controls {
class Platform;
}

namespace qn::server {

// A new test user with one reference for the caller.
qn_dispatch* NewTestUser();
// The platform of the latest test user alive, or nullptr.
std::shared_ptr<controls::Platform> TestUserPlatform();
// The platform installed process-wide, looking through the test users'
// own installations: what will be installed once they are gone.
std::shared_ptr<controls::Platform> InstalledBeneathTestUsers();
// Its type library QN380DocManagerTesting 1.0.
const qn_library_desc& TestUserLibrary();

}  // namespace qn::server
