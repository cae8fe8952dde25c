// The combo fillers shared by the browser and the New Document dialog.
#pragma once

#include <string_view>

#include "model/QNWorkgroupElement.h"
#include "platform/Variant.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/ImageCombo.h"

namespace qn::basDocManager {

// Empties the box and, given a workgroup, lists it and then its document
// sets in order. Selects nothing.
void RefreshHierarchyCombo(controls::ImageCombo& combo, const QNWorkgroupElementPtr& workgroup);
// RefreshHierarchyCombo, then selects the workgroup's entry unless its name
// is empty.
void LoadHierarchyCombo(controls::ImageCombo& combo, const QNWorkgroupElementPtr& workgroup);
// Fills the box with the process cases of the workspace, through a case
// catalog; the item data of each entry is the case's id. Selects the first.
void RefreshClassCombo(controls::ComboBox& combo, const ObjectPtr& workspace);
// The entry of a box filled by RefreshHierarchyCombo for a level's key, or
// none. The workgroup's entry is the first, keyed by the workgroup's name; an
// unnamed workgroup's entry has no key and is found by its place.
controls::ComboItem* FindLevelEntry(const controls::ImageCombo& combo, std::string_view key,
                                    const QNWorkgroupElement& workgroup);

}  // namespace qn::basDocManager
