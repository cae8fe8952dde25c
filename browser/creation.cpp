// New documents (through the New Document dialog) and new document sets.
// Neither is added to the model here: the new element only carries its
// message to the host, which answers with a refreshed workgroup.
#include <charconv>
#include <vector>

#include "browser/basDocManager_combos.h"
#include "browser/frmDocManager.h"
#include "dialogs/frmDocNew.h"
#include "model/DocumentUtilities.h"
#include "model/internal/ModelAccess.h"
#include "platform/Error.h"
#include "platform/controls/Errors.h"

namespace qn {

namespace {

constexpr std::string_view kModule = "frmDocManager";
constexpr std::string_view kDefaultSheetSizeName = "IsoA3Wide";

// prefix + the lowest n = 1, 2, ... that no name has exactly. The lowest
// free n is at most count + 1, so one pass marking the numbers in that range
// is enough: linear in the number of names.
template <class Names>
std::string UniqueName(std::string_view prefix, const Names& names, size_t count) {
  std::vector<bool> used(count + 2, false);
  for (const std::string& name : names) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string_view digits = std::string_view(name).substr(prefix.size());
    if (digits.front() == '0') continue;  // "Document01" is not "Document1"
    size_t n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size()) continue;
    if (n < used.size()) used[n] = true;
  }
  size_t n = 1;
  while (used[n]) ++n;
  return std::string(prefix) + std::to_string(n);
}

// The names of a collection's elements, as a range of texts.
template <class Collection>
auto NamesOf(const Collection& items) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(items.Count()));
  for (const auto& item : items) names.emplace_back(item->Name());
  return names;
}

// The "Template" children of the templates' document element, in order.
std::vector<xml::Node> Templates(const xml::DocumentPtr& templates) {
  std::vector<xml::Node> out;
  if (!templates) return out;
  xml::Node root = templates->DocumentElement();
  if (!root) return out;
  for (xml::Node& child : root.ChildNodes())
    if (child.IsElement() && child.TagName() == "Template") out.push_back(child);
  return out;
}

// The entry of a Look-in or "Document Set:" box for a level's key.
controls::ComboItem& LevelEntry(const controls::ImageCombo& box, const std::string& key,
                                const QNWorkgroupElement& workgroup) {
  controls::ComboItem* entry = basDocManager::FindLevelEntry(box, key, workgroup);
  if (!entry) throw controls::errors::ElementNotFound();
  return *entry;
}

}  // namespace

std::string frmDocManager::DefaultDiagramClass(const QNDocSetElement& container) const {
  const auto& documents = container.Documents();
  if (!documents || documents->Count() == 0) return {};
  return std::string(documents->Item(Variant(int32_t{1}))->DiagramClass());
}

std::string frmDocManager::UniqueDocumentName(const QNDocElements& documents) const {
  return UniqueName("Document", NamesOf(documents), static_cast<size_t>(documents.Count()));
}

std::string frmDocManager::UniqueDocumentSetName(const QNWorkgroupElement& workgroup) const {
  const QNDocSetElements& sets = *workgroup.DocumentSets();
  return UniqueName("DocumentSet", NamesOf(sets), static_cast<size_t>(sets.Count()));
}

void frmDocManager::NewDocument() {
  Trap(kModule, "NewDocument", [&] {
    auto keep = weak_from_this().lock();
    // A fresh dialog every time; it goes when this call ends.
    std::shared_ptr<frmDocNew> dialog = frmDocNew::New();
    dialog->EnsureLoaded();
    basDocManager::RefreshHierarchyCombo(dialog->cbHierarchy, workgroup_);
    basDocManager::RefreshClassCombo(dialog->cbCase, workspace_);
    for (const xml::Node& entry : Templates(templates_)) {
      auto name = entry.GetAttribute("Name");
      if (name && !name->empty()) dialog->cbDiagram.AddItem(*name);
    }
    // Without any diagram type this fails and the dialog is not shown.
    dialog->cbDiagram.SetListIndex(0);

    controls::ComboItem* level = cbHierarchy.SelectedItem();
    if (!level) throw errors::ObjectNotSet();
    const std::string level_key = level->Key();
    if (!workgroup_) throw errors::ObjectNotSet();
    dialog->cbHierarchy.SetSelectedItem(&LevelEntry(dialog->cbHierarchy, level_key, *workgroup_));

    std::string proposed;
    if (level_key != workgroup_->Name()) {
      QNDocSetElementPtr set = workgroup_->DocumentSets()->Item(Variant(level_key));
      if (!set) throw errors::ObjectNotSet();
      // Inside a set new documents take the set's diagram type.
      std::string diagram_class = DefaultDiagramClass(*set);
      if (!diagram_class.empty()) {
        int index = dialog->cbDiagram.FindItem(diagram_class);
        if (index >= 0) dialog->cbDiagram.SetListIndex(index);
        dialog->cbDiagram.SetEnabled(false);
      }
      proposed = UniqueDocumentName(*set->Documents());
    } else {
      proposed = UniqueDocumentName(*workgroup_->Documents());
    }
    dialog->txtName.SetText(proposed);

    dialog->FitBoxesToEntries(GetPlatform());
    dialog->Show(true, this);

    if (dialog->m_bOk) {
      // The browser moves to the level chosen in the dialog first.
      controls::ComboItem* chosen = dialog->cbHierarchy.SelectedItem();
      if (!chosen) throw errors::ObjectNotSet();
      const std::string chosen_key = chosen->Key();
      if (!workgroup_) throw errors::ObjectNotSet();
      controls::ComboItem& entry = LevelEntry(cbHierarchy, chosen_key, *workgroup_);
      if (cbHierarchy.SelectedItem() == &entry)
        cbHierarchy_Change();
      else
        cbHierarchy.SetSelectedItem(&entry);  // raises the level change itself
      if (!workgroup_) throw errors::ObjectNotSet();

      auto doc = std::make_shared<QNDocElement>();
      if (chosen_key != workgroup_->Name()) {
        QNDocSetElementPtr set = CurrentSet();
        if (!set) throw errors::ObjectNotSet();
        model_internal::ModelAccess::SetParent(*doc, std::string(set->ServerReference()));
      }
      doc->SetName(dialog->txtName.Text());
      const std::string diagram = dialog->cbDiagram.Text();

      std::string sheet_size(kDefaultSheetSizeName);
      for (const xml::Node& entry : Templates(templates_)) {
        if (entry.GetAttribute("Name").value_or(std::string()) != diagram) continue;
        auto size = entry.GetAttribute("SheetSize");
        if (size && !size->empty()) sheet_size = *size;
        break;
      }
      doc->SetSheetSizeOption(DocumentUtilities::SheetSizeFromName(sheet_size));

      // No case chosen (an empty case box): the document is requested
      // without a case.
      const int case_index = dialog->cbCase.ListIndex();
      if (case_index >= 0) {
        doc->SetCaseName(dialog->cbCase.List(case_index));
        doc->SetProcessCase(dialog->cbCase.ItemData(case_index));
      } else {
        doc->SetCaseName({});
        doc->SetProcessCase(-1);
      }
      doc->SetDiagramClass(diagram);
      DocumentCreate(*doc);
      RestoreFocus();
    }
    RestoreFocus();
  });
}

void frmDocManager::ButtonNewDocumentSet() {
  Trap(kModule, "ButtonNewDocumentSet", [&] {
    auto keep = weak_from_this().lock();
    controls::ComboItem* level = cbHierarchy.SelectedItem();
    if (!level) throw errors::ObjectNotSet();
    const std::string key = level->Key();
    if (!workgroup_) throw errors::ObjectNotSet();
    CurrentContainer_ = workgroup_;
    auto set = std::make_shared<QNDocSetElement>();
    model_internal::ModelAccess::SetParent(*set, key);
    set->SetName(UniqueDocumentSetName(*workgroup_));
    DocumentSetCreate(*set);
    RestoreFocus();
  });
}

}  // namespace qn
