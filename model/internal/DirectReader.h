// A workgroup read straight from the text of its message, in the one pass
// of the subset check (xml::detail::SubsetRead), with no tree in between.
//
// It gives what the reading of the message's document gives (the same
// documents and sets, keys, values and order) whenever it gives anything:
// nullptr when the text is outside the subset (or not well-formed), and
// nullptr too when the message holds anything that reading would report (a
// child without "ServerReference", a key twice, a set's child that is not a
// document) or any failure comes up. Nothing has been reported then and
// nothing built is kept: the caller reads the message the general way,
// which reports what it meets.
#pragma once

#include <string_view>

#include "model/QNWorkgroupElement.h"

namespace qn::model_internal {

QNWorkgroupElementPtr ReadDirect(std::string_view text, std::string_view sName);

}  // namespace qn::model_internal
