// The dispatch objects of the server: QNDocManager (default interface
// _QNDocManager, events __QNDocManager through a connection point), and the
// public, not creatable QNDocTypes and QNDocType. Each call is forwarded to
// the C++ object it wraps; its failures reach the host as exception records.
#pragma once

#include <memory>

#include "component/QNDocManager.h"
#include "model/QNDocTypes.h"
#include "platform/dispatch/Dispatch.h"

namespace qn::controls {
class Platform;
}

namespace qn::server {

// A new QNDocManager whose window runs on platform (nullptr: the component's
// default), with one reference for the caller.
qn_dispatch* NewDocManager(std::shared_ptr<controls::Platform> platform);
// Faces over existing collections and types (the component itself hands none
// out; hosts of the C++ model and tests use these).
qn_dispatch* NewDocTypes(std::shared_ptr<QNDocTypes> types);
qn_dispatch* NewDocType(std::shared_ptr<QNDocType> type);

// The C++ component behind a QNDocManager dispatch object of this module
// (nullptr for anything else).
QNDocManager* DocManagerOf(qn_dispatch* object);

}  // namespace qn::server
