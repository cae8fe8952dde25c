// What the files of the XML DOM share among themselves (not for callers).
#pragma once

#include <cstdint>

#include "platform/Error.h"

namespace qn::xml::detail {

// A failure of the DOM itself (a node in the wrong place, memory run out).
inline Error DomError(const char* description) {
  return Error(static_cast<int32_t>(0x80004005u), description, "DocManagerXml");
}

}  // namespace qn::xml::detail
