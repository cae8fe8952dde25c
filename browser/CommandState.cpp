#include "browser/CommandState.h"

#include "model/DocumentUtilities.h"
#include "platform/Variant.h"

namespace qn {

using namespace DocumentUtilities;

// The views point at string literals, so they stay valid for the whole run; a value without a case
// gives an empty view.
std::string_view ToolKey(Tool tool) {
  switch (tool) {
    case Tool::UpOneLevel: return "UpOneLevel";
    case Tool::NewDocumentSet: return "NewDocumentSet";
    case Tool::NewDocument: return "NewDocument";
    case Tool::List: return "List";
    case Tool::Detail: return "Detail";
    case Tool::Commands: return "Commands";
  }
  return {};
}

int32_t StatusNumberOf(std::string_view status) {
  // Nearly every status is one digit; that needs no number parsing.
  if (status.size() == 1 && status[0] >= '0' && status[0] <= '9') return status[0] - '0';
  return Variant(status).ToInteger();
}

// Two documents and a set give both kind bits plus SeveralItemsSelected; no rows give 0, which
// matches no branch in CommandsFor.
int32_t SelectionSummary(std::span<const SelectedRow> rows) {
  int32_t flags = 0;
  for (const SelectedRow& row : rows) flags |= row.is_set ? DocumentSetInSelection : DocumentInSelection;
  if (rows.size() == 1) flags |= OneItemSelected;
  if (rows.size() > 1) flags |= SeveralItemsSelected;
  return flags;
}

namespace {

// The document of a document row; error 91 when its key resolves to none.
const QNDocElement& DocumentOf(const SelectedRow* row) {
  if (!row || row->is_set || !row->document) throw errors::ObjectNotSet();
  return *row->document;
}

// The status all selected documents share, or 0.
int32_t CommonStatus(std::span<const SelectedRow> rows) {
  int32_t common = 0;
  for (const SelectedRow& row : rows) {
    if (row.is_set) continue;
    const int32_t status = StatusNumberOf(DocumentOf(&row).Status());
    if (common == 0) common = status;
    // Statuses 2, 2, 3 set common to 2, keep it, then return 0 at the 3 without looking at later
    // rows.
    if (status != common) return 0;
  }
  return common;
}

// Whether every selected document's status is one the step starts from.
bool AllMayTake(std::span<const SelectedRow> rows, StatusStep step) {
  for (const SelectedRow& row : rows) {
    if (row.is_set) continue;
    const int32_t status = StatusNumberOf(DocumentOf(&row).Status());
    if (StepTarget(step, status) == 0) return false;
  }
  return true;
}

bool Allows(const QNDocElement& doc, Permission who) {
  switch (who) {
    case Permission::Anyone: return true;
    case Permission::Author: return doc.CanAuthor();
    case Permission::AuthorAndWrite: return doc.CanAuthor() && doc.CanWrite();
    case Permission::Checker: return doc.CanCheck();
    case Permission::Issuer: return doc.CanIssue();
    case Permission::Nobody: return false;
  }
  return false;
}

// The "Status" sub-menu's entry of each status step, in kStatusSteps' order.
struct StepEntry {
  StatusStep step;
  MenuCommand entry;
};
constexpr std::array<StepEntry, kStatusSteps.size()> kStepEntries = {{
    {StatusStep::Submit, MenuCommand::DocSubmit},
    {StatusStep::Check, MenuCommand::DocChecked},
    {StatusStep::Issue, MenuCommand::DocIssue},
    {StatusStep::Withdraw, MenuCommand::DocWithdraw},
}};
static_assert([] {
  for (size_t i = 0; i < kStatusSteps.size(); ++i)
    if (kStepEntries[i].step != kStatusSteps[i].step) return false;
  return true;
}(), "kStepEntries must give every step of kStatusSteps its menu entry, in the same order");

void OneDocument(CommandState& s, const QNDocElement& doc) {
  using enum MenuCommand;
  s.Menu(DocOpen) = doc.CanAuthor() || doc.CanRead();
  s.open = s.Menu(DocOpen);
  s.Menu(DocPublish) = doc.CanRead();
  s.Menu(DocPrint) = true;
  s.print = true;
  // The status is read only now: a status that is no number leaves the
  // open and print entries set and everything after them disabled.
  const int32_t code = StatusNumberOf(doc.Status());
  const StatusInfo& status = StatusOf(code);
  if (Allows(doc, status.rename)) {
    s.label_edit_automatic = true;
    s.Menu(DocRename) = true;
  }
  s.Menu(DocDelete) = Allows(doc, status.remove);
  for (size_t i = 0; i < kStatusSteps.size(); ++i)
    if (StepTarget(kStatusSteps[i].step, code) != 0) s.Menu(kStepEntries[i].entry) = Allows(doc, kStatusSteps[i].who);
}

void SeveralDocuments(CommandState& s, std::span<const SelectedRow> rows) {
  using enum MenuCommand;
  // No privilege is consulted; the host decides.
  s.Menu(DocPublish) = true;
  s.Menu(DocDelete) = true;
  s.Menu(DocPrint) = true;
  // A step is offered when every selected document may take it: a step from
  // one status when that is the status they all share, a step from several
  // when each document's status is one of them, shared or not.
  const int32_t common = CommonStatus(rows);
  if (StatusOf(common).remove == Permission::Nobody) s.Menu(DocDelete) = false;
  for (size_t i = 0; i < kStatusSteps.size(); ++i)
    if (StepTarget(kStatusSteps[i].step, common) != 0) s.Menu(kStepEntries[i].entry) = true;
  for (size_t i = 0; i < kStatusSteps.size(); ++i)
    if (kStatusSteps[i].from[1] != 0 && AllMayTake(rows, kStatusSteps[i].step)) s.Menu(kStepEntries[i].entry) = true;
}

}  // namespace

CommandState CommandsFor(std::span<const SelectedRow> rows, const SelectedRow* selected) {
  CommandState s;
  s.flags = SelectionSummary(rows);
  const bool one = s.flags & OneItemSelected;
  const bool documents = s.flags & DocumentInSelection;
  const bool sets = s.flags & DocumentSetInSelection;
  try {
    if (one && documents) {
      // The rows choose this branch but selected supplies the document, so a null selected, or one
      // that is a set, ends as a stored failure.
      OneDocument(s, DocumentOf(selected));
    } else if (one && sets) {
      using enum MenuCommand;
      s.open = true;
      s.print = false;
      s.label_edit_automatic = true;
      s.Menu(DocSetOpen) = true;
      s.Menu(DocSetRename) = true;
      s.Menu(DocSetDelete) = true;
    } else if (documents && sets) {
      // A mixed selection allows nothing.
    } else if (documents) {
      SeveralDocuments(s, rows);
    } else if (sets) {
      s.print = false;
    }
  } catch (const Error& e) {
    s.failure = e;
  }
  return s;
}

std::array<bool, kToolCount> ToolsFor(const LevelState& level) {
  std::array<bool, kToolCount> tools{};
  // Everything starts enabled and the lines below narrow it, so a tool not named there stays on at
  // every level.
  tools.fill(true);
  tools[static_cast<size_t>(Tool::Commands)] = level.has_rows;
  tools[static_cast<size_t>(Tool::NewDocument)] = level.allow_create;
  // Sets exist only directly under the workgroup.
  tools[static_cast<size_t>(Tool::NewDocumentSet)] = level.allow_create && level.at_workgroup;
  return tools;
}

}  // namespace qn
