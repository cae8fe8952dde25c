// The export mark of the library (QN_API), shared with the installed API.
#pragma once

#include <docmanager/Export.h>
