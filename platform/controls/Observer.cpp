/*
 * Maps each ChangeKind to the spelling of its enumerator, for traces and tests. The returned views
 * point at string literals, so they stay valid for the whole run and callers need not copy them.
 */
#include "platform/controls/Observer.h"

namespace qn::controls {

std::string_view ToString(ChangeKind kind) {
  // There is deliberately no default label: with switch warnings on, the compiler can then name an
  // enumerator added to ChangeKind but not handled here.
  switch (kind) {
    case ChangeKind::Enabled: return "Enabled";
    case ChangeKind::Visible: return "Visible";
    case ChangeKind::Place: return "Place";
    case ChangeKind::TabIndex: return "TabIndex";
    case ChangeKind::TabStop: return "TabStop";
    case ChangeKind::Font: return "Font";
    case ChangeKind::Caption: return "Caption";
    case ChangeKind::Reset: return "Reset";
    case ChangeKind::Loaded: return "Loaded";
    case ChangeKind::MousePointer: return "MousePointer";
    case ChangeKind::Focus: return "Focus";
    case ChangeKind::Default: return "Default";
    case ChangeKind::Cancel: return "Cancel";
    case ChangeKind::Checked: return "Checked";
    case ChangeKind::Text: return "Text";
    case ChangeKind::Selection: return "Selection";
    case ChangeKind::Items: return "Items";
    case ChangeKind::ListIndex: return "ListIndex";
    case ChangeKind::SelectedItem: return "SelectedItem";
    case ChangeKind::Images: return "Images";
    case ChangeKind::Buttons: return "Buttons";
    case ChangeKind::Columns: return "Columns";
    case ChangeKind::Rows: return "Rows";
    case ChangeKind::Order: return "Order";
    case ChangeKind::Sort: return "Sort";
    case ChangeKind::View: return "View";
    case ChangeKind::MultiSelect: return "MultiSelect";
    case ChangeKind::LabelEdit: return "LabelEdit";
    case ChangeKind::Editor: return "Editor";
    case ChangeKind::EnsureVisible: return "EnsureVisible";
    case ChangeKind::Refresh: return "Refresh";
    case ChangeKind::Highlight: return "Highlight";
  }
  // Reached only by a value that is no enumerator. The enumerators run from 0 to 31, so a cast
  // from 200 yields "?".
  return "?";
}

}  // namespace qn::controls
