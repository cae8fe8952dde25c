// The test user (qn_test_user.h): a dispatch object that owns a headless
// platform, plays the user on the forms shown modally on it, and tells the
// host of each modal show through its event interface. The module's class
// factory makes it; QNDocManager objects created while one is alive are made
// on its platform (Exports.cpp), and each Display runs on the platform of
// the test user alive then (ServerObjects.cpp asks TestUserPlatform).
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
// Its type library QN380DocManagerTesting 1.0.
const qn_library_desc& TestUserLibrary();

}  // namespace qn::server
