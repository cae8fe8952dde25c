// The type library QN380DocManager 1.0 (locale 1033): every interface and
// class of the component with its GUID, members, dispatch ids, kinds and
// argument types, as the dispatch objects serve it and the tools print it.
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
