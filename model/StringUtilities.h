// Reading truth values from text.
#pragma once

#include "platform/Variant.h"

namespace qn::StringUtilities {

// True/False in any case and numbers (zero false) by the standard
// conversion; otherwise the value is replaced by its trimmed, lower-cased
// text and "yes", "true" and "1" are true. Null gives false. A value with no
// text form is logged and gives false. Never raises.
bool StringToBoolean(Variant& value);

}  // namespace qn::StringUtilities
