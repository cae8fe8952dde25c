// The host product's outside services when the host speaks only the binary
// interface: its error service as a dispatch object, and a class factory
// that creates its case catalogs.
//
// Both are late bound: members are found by name through the object's own
// name lookup and called by dispatch with positional arguments.
//   error service  Log(source, description, help file: text, help context,
//                  number: 32-bit integer, procedure: text, style, value:
//                  32-bit integer, flag: 16-bit Boolean), Trace(text).
//   case catalog   AttachWorkspace(workspace: object), Count -> integer,
//                  CaseName(position from 1) -> text, CaseId(position) ->
//                  integer.
// Text crosses as UTF-16 (invalid sequences become U+FFFD either way).
//
// A failure of the host's object (a failed call, a result of the wrong kind,
// a name it does not know) is thrown as a qn::Error: the host's own number,
// description and source when it filled an exception record, else its
// result code as the number. Nothing of the host's is called from a thread
// other than the one that handed the object over; such a call fails with
// QN_E_WRONG_THREAD as the error number.
#pragma once

#include <memory>

#include "platform/CaseCatalog.h"
#include "platform/ErrorService.h"
#include "platform/dispatch/qn_binary.h"

namespace qn::binary {

// An error service forwarding to service (which must know Log and Trace;
// else a qn::Error naming the missing member). Holds its own reference.
std::shared_ptr<ErrorService> NewHostErrorService(qn_dispatch* service);

// A factory creating one catalog from factory per call (a creation failure
// is error 429 with the host's reason). Holds its own reference to factory.
CaseCatalogFactory NewHostCaseCatalogFactory(qn_class_factory* factory);

// How many references to host objects these adapters hold now (the module
// must not be unloaded while any is held: it could never release them).
long HostReferences();

}  // namespace qn::binary
