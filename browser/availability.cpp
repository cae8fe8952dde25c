// What the selection allows, applied to the window: the selection summary,
// the state of the buttons, the label editing, the menu entries and the
// toolbar's tools. The rules themselves are in CommandState.cpp; this file
// gathers their input from the list and the level, and applies their answer
// to the controls in one place.
//
// UpdateCommands traps nothing of the selection's part: a failure (a status
// that is no number, a row whose key no longer resolves) is applied as far as
// the rules got, then thrown for the caller to report under its own name.
#include <typeinfo>
#include <vector>

#include "browser/CommandState.h"
#include "browser/frmDocManager.h"
#include "dialogs/frmPopUpMenus.h"
#include "platform/Error.h"

namespace qn {

namespace {

constexpr std::string_view kModule = "frmDocManager";
constexpr std::string_view kSetMarker = "Document-Set";
constexpr int kTypeColumn = 5;

// The object as a document, or none: most are documents exactly, which a
// comparison of types tells without a search of the class hierarchy.
std::shared_ptr<const QNDocElement> AsDocument(ObjectPtr object) {
  if (!object) return nullptr;
  const Object& o = *object;
  if (typeid(o) == typeid(QNDocElement))
    return std::static_pointer_cast<const QNDocElement>(std::move(object));
  return std::dynamic_pointer_cast<const QNDocElement>(std::move(object));
}

}  // namespace

bool frmDocManager::IsDocumentSetItem(const controls::ListItem* item) const {
  return item && item->SubItems(kTypeColumn) == kSetMarker;
}


CommandState frmDocManager::CommandStateNow(bool with_tools) {
  const std::vector<controls::ListItem*> items = lstElements.SelectedItems();
  const controls::ListItem* selected = lstElements.SelectedItem();
  std::vector<SelectedRow> rows;
  rows.reserve(items.size());
  size_t selected_index = items.size();
  // Each row knows its element; a selection may be thousands of rows.
  std::vector<RowElement> elements = RowElements(items);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == selected) selected_index = rows.size();
    RowElement& element = elements[i];
    rows.push_back({element.is_set, element.is_set ? nullptr : AsDocument(std::move(element.element))});
  }
  CommandState state =
      CommandsFor(rows, selected_index < rows.size() ? &rows[selected_index] : nullptr);
  if (with_tools)
    state.tools = ToolsFor({lstElements.ItemCount() > 0, m_AllowCreate, AtWorkgroupLevel()});
  return state;
}

void frmDocManager::ApplyCommandState(const CommandState& state) {
  if (state.tools) {
    Trap(kModule, "EnableToolBars", [&] {
      for (Tool tool : kTools) Toolbar1.Item(ToolKey(tool)).SetEnabled(state.ToolEnabled(tool));
    });
  }
  if (!m_frmPopUpMenus) throw errors::ObjectNotSet();
  cmdOpen.SetEnabled(state.open);
  if (state.print) cmdPrint.SetEnabled(*state.print);
  lstElements.SetLabelEdit(state.label_edit_automatic ? controls::kLabelEditAutomatic
                                                      : controls::kLabelEditManual);
  for (MenuCommand command : kMenuCommands)
    m_frmPopUpMenus->Entry(command).SetEnabled(state.Menu(command));
  if (state.failure) throw *state.failure;
}

int32_t frmDocManager::UpdateCommands(bool with_tools) {
  const CommandState state = CommandStateNow(with_tools);
  ApplyCommandState(state);
  return state.flags;
}

}  // namespace qn
