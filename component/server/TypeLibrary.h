// The type library QN380DocManager 1.0 (locale 1033): every interface and
// class of the component with its GUID, members, dispatch ids, kinds and
// argument types, as the dispatch objects serve it and the tools print it.
// The interfaces of the objects are the descriptions of their member tables
// (ServerObjects.cpp, next to the code of each member); the event interface
// is made from the component's list of events.
#pragma once

#include "platform/dispatch/qn_binary.h"

namespace qn::server {

const qn_library_desc& Library();
const qn_interface_desc& DocManagerInterface();  // _QNDocManager
const qn_interface_desc& DocManagerEvents();     // __QNDocManager
const qn_interface_desc& DocTypesInterface();    // _QNDocTypes
const qn_interface_desc& DocTypeInterface();     // _QNDocType
const qn_class_desc& DocManagerClass();          // QNDocManager

}  // namespace qn::server
