// The Look-in box fillers shared by the browser and the New Document dialog.
#include "browser/basDocManager_combos.h"

#include "platform/Error.h"

namespace qn::basDocManager {

namespace {
constexpr std::string_view kModule = "basDocManager";
constexpr int kSetIndentation = 1;
}  // namespace

void RefreshHierarchyCombo(controls::ImageCombo& combo, const QNWorkgroupElementPtr& workgroup) {
  Trap(kModule, "RefreshHierarchyCombo", [&] {
    combo.Clear();
    if (!workgroup) return;
    // The workgroup's entry is keyed by its plain name, each set's by its key.
    combo.Add(workgroup->Name(), workgroup->Name(), "Workgroup", "Workgroup", 0);
    for (const auto& set : *workgroup->DocumentSets())
      combo.Add(std::string(set->Key()), std::string(set->Name()), "DocumentSet", "DocumentSet", kSetIndentation);
  });
}

void LoadHierarchyCombo(controls::ImageCombo& combo, const QNWorkgroupElementPtr& workgroup) {
  Trap(kModule, "LoadHierarchyCombo", [&] {
    RefreshHierarchyCombo(combo, workgroup);
    if (!workgroup) throw errors::ObjectNotSet();
    if (workgroup->Name().empty()) return;
    // Raises the box's change events, which open the workgroup level.
    combo.SetSelectedItem(&combo.Item(workgroup->Name()));
  });
}

controls::ComboItem* FindLevelEntry(const controls::ImageCombo& combo, std::string_view key,
                                    const QNWorkgroupElement& workgroup) {
  if (key.empty() && key == workgroup.Name()) return combo.Count() > 0 ? &combo.Item(1) : nullptr;
  return combo.Find(key);
}

}  // namespace qn::basDocManager
