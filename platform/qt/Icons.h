// The project's own pictures (scalable images in the Qt resources), found by
// the keys the forms give their image lists: "Workgroup", "DocumentSet",
// "Document" and the tools ("UpOneLevel", "List", "Detail", "Commands"). A
// key without a picture gives a null icon.
#pragma once

#include <QIcon>
#include <string_view>

namespace qn::qt {

// The normal picture.
QIcon IconFor(std::string_view key);
// The picture drawn for a disabled tool (its own image, not a greyed copy).
QIcon DisabledIconFor(std::string_view key);
// A tool's icon from its image lists: normal and disabled modes; on a dark
// palette the light version of the normal picture where there is one.
QIcon ToolIcon(std::string_view normal_key, std::string_view disabled_key);

}  // namespace qn::qt
