// The search frame: the status and diagram-type boxes, the name pattern,
// whether one document passes, and the window's memory of the focus.
#include <string>

#include "browser/frmDocManager.h"
#include "model/DocumentUtilities.h"
#include "platform/Error.h"
#include "platform/text.h"

namespace qn {

namespace {

constexpr std::string_view kModule = "frmDocManager";
// Both boxes offer this entry and ReadFilter compares their text with it, so the label shown is
// also the value that switches a test off.
constexpr std::string_view kAll = "<All>";

}  // namespace

// Reads the boxes once into criteria that MatchesFilter can apply to one document after another
// without going back to the controls.
frmDocManager::FilterCriteria frmDocManager::ReadFilter() const {
  FilterCriteria f;
  const std::string status = cbDocStatus.Text();
  f.any_status = status == kAll;
  if (!f.any_status) {
    // Status names compare without regard to case. A text that equals no name in the table leaves
    // its flags false, so no document passes.
    const std::string upper = text::ToUpper(status);
    for (size_t i = 0; i < DocumentUtilities::kStatuses.size(); ++i)
      f.status_matches[i] = text::ToUpper(DocumentUtilities::kStatuses[i].name) == upper;
  }

  std::string pattern = text::ToUpper(text::Trim(txtDocName.Text()));
  // A name is matched as a prefix unless it already ends in "*": " plan " becomes "PLAN*", while
  // an empty box becomes "*", which skips the name test.
  if (pattern.empty() || pattern.back() != '*') pattern.push_back('*');
  f.any_name = pattern == "*";
  if (!f.any_name) {
    try {
      f.pattern = NamePattern::Compile(pattern);
    } catch (const Error& e) {
      // Every document then fails the name test, each with its report.
      f.pattern_error = e;
    }
  }

  const std::string diagram = cbDiagramClass.Text();
  f.any_diagram = diagram == kAll;
  if (!f.any_diagram) f.diagram = diagram;
  return f;
}

void frmDocManager::LoadStatusList() {
  EnsureLoaded();
  Trap(kModule, "LoadStatusList", [&] {
    cbDocStatus.Clear();
    // Without this entry, index 0 below is the first real status, so the list starts out filtered
    // by it.
    if (m_AllowAllDocumentStatii) cbDocStatus.AddItem(std::string(kAll));
    for (const DocumentUtilities::StatusInfo& status : DocumentUtilities::kStatuses)
      cbDocStatus.AddItem(std::string(status.name));
    cbDocStatus.SetListIndex(0);  // its click rebuilds the list
  });
}

void frmDocManager::LoadDiagramClassList() {
  EnsureLoaded();
  Trap(kModule, "LoadDiagramClassList", [&] {
    cbDiagramClass.Clear();
    cbDiagramClass.AddItem(std::string(kAll));
    if (templates_) {
      xml::Node root = templates_->DocumentElement();
      if (!root) throw errors::ObjectNotSet();
      for (const xml::Node& child : root.ChildNodes()) {
        // Other nodes, such as white space or comments between the templates, are passed over.
        if (!child.IsElement() || child.TagName() != "Template") continue;
        std::optional<std::string> name = child.GetAttribute("Name");
        if (name && !name->empty()) cbDiagramClass.AddItem(*name);
      }
    }
    cbDiagramClass.SetListIndex(0);
  });
}

// The result turns true only after the last test, so an early return or an error inside the Trap
// leaves the document out.
bool frmDocManager::MatchesFilter(const QNDocElement& doc, const FilterCriteria& criteria) {
  bool passes = false;
  const FilterCriteria* f = &criteria;
  Trap(kModule, "MatchesFilter", [&] {
    if (!f->any_status) {
      // A number outside the table has the name of 1, "Current".
      if (!f->status_matches[DocumentUtilities::StatusIndex(StatusNumber(doc.Status()))]) return;
    }
    if (!f->any_name) {
      // The status test comes first, so a document it turned away never raises the pattern's
      // error.
      if (f->pattern_error) throw *f->pattern_error;
      // The pattern was compiled from upper-case text, so the name must be raised too.
      if (!f->pattern->Matches(text::ToUpper(doc.Name()))) return;
    }
    // Unlike status and name, the diagram class must match exactly, case included.
    if (!f->any_diagram && doc.DiagramClass() != f->diagram) return;
    passes = true;
  });
  return passes;
}

// Gives the text as it stands in the box, without the trimming and the "*" that ReadFilter
// applies.
std::string frmDocManager::DocNameFilter() {
  EnsureLoaded();
  return txtDocName.Text();
}

std::string frmDocManager::DocStatusFilter() {
  EnsureLoaded();
  std::string status = cbDocStatus.Text();
  // Callers see an empty string when no status is singled out.
  if (status == kAll) status.clear();
  return status;
}

void frmDocManager::GotFocus(controls::Control& control) {
  Trap(kModule, "GotFocus", [&] { LastFocusControl_ = &control; });
}

void frmDocManager::cmdFilter_Click() { UpdateElementList(); }

void frmDocManager::cmdClearFilter_Click() {
  // ReadFilter turns the empty box into "*", so any name passes again.
  txtDocName.SetText({});
  // Without "<All>" on offer the status box keeps its choice.
  if (cbDocStatus.FindItem(std::string(kAll)) >= 0) cbDocStatus.SetText(std::string(kAll));
  cmdFilter_Click();
}

void frmDocManager::cbDocStatus_Click() { UpdateElementList(); }

void frmDocManager::cbDiagramClass_Click() { UpdateElementList(); }

void frmDocManager::txtDocName_GotFocus() { GotFocus(txtDocName); }

void frmDocManager::cmdFilter_GotFocus() { GotFocus(cmdFilter); }

// Example: " plan.v2.vsd " becomes "plan", and ".vsd" becomes empty, which lets any name pass.
void frmDocManager::txtDocName_LostFocus() {
  Trap(kModule, "txtDocName_LostFocus", [&] {
    const std::string trimmed(text::Trim(txtDocName.Text()));
    const size_t dot = trimmed.find('.');
    if (dot == std::string::npos) return;  // left as typed
    // A typed extension goes, with everything after the first ".".
    txtDocName.SetText(trimmed.substr(0, dot));
  });
}

}  // namespace qn
