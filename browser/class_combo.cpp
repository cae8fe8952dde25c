// The process-case box of the New Document dialog, filled from the host
// product's case catalog.
#include "browser/basDocManager_combos.h"

#include "platform/CaseCatalog.h"
#include "platform/Error.h"

namespace qn::basDocManager {

void RefreshClassCombo(controls::ComboBox& combo, const ObjectPtr& workspace) {
  Trap("basDocManager", "RefreshClassCombo", [&] {
    combo.Clear();
    if (!workspace) return;
    auto catalog = CreateCaseCatalog();
    catalog->AttachWorkspace(workspace);
    const int32_t count = catalog->Count();
    for (int32_t i = 1; i <= count; ++i) {
      combo.AddItem(catalog->CaseName(i));
      combo.SetItemData(combo.NewIndex(), catalog->CaseId(i));
    }
    // Fails on an empty box: no case is chosen then, and the caller requests
    // the document without one.
    combo.SetListIndex(0);
  });
}

}  // namespace qn::basDocManager
