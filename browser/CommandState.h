// What the selection and the level allow, as a value: the enabled state of
// the two buttons, the thirteen menu entries and the toolbar's tools, and the
// list's label-editing mode. The rules here read only model objects, so they
// run (and are tested) without a window; the window builds the input from its
// list, computes the state and applies it to its controls in one place
// (availability.cpp).
//
// A control that a rule leaves alone keeps the state it had: the "Print..."
// button for an empty or mixed selection and for several documents, and the
// tools when only the selection was looked at. A status that is no number
// stops the rules where they read it: what was decided before stays, the rest
// is disabled, and `failure` holds the error for the caller to report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dialogs/frmPopUpMenus.h"
#include "model/QNDocElement.h"
#include "platform/Error.h"

namespace qn {

// Bits of the selection summary.
inline constexpr int32_t OneItemSelected = 1;
inline constexpr int32_t SeveralItemsSelected = 2;
inline constexpr int32_t DocumentInSelection = 4;
inline constexpr int32_t DocumentSetInSelection = 8;

// The toolbar's tools, in the toolbar's order.
enum class Tool : uint8_t { UpOneLevel, NewDocumentSet, NewDocument, List, Detail, Commands };
inline constexpr size_t kToolCount = 6;
inline constexpr std::array<Tool, kToolCount> kTools = {
    Tool::UpOneLevel, Tool::NewDocumentSet, Tool::NewDocument,
    Tool::List,       Tool::Detail,         Tool::Commands};
// The tool's key on the toolbar ("UpOneLevel").
std::string_view ToolKey(Tool tool);

// A Status text as a whole number: blanks around allowed, halves to even;
// error 13 when it is no number, 6 when out of range.
int32_t StatusNumberOf(std::string_view status);

// One selected row, in display order: a document-set row, or a document row
// with its document (none when its key no longer resolves in the level).
struct SelectedRow {
  bool is_set = false;
  std::shared_ptr<const QNDocElement> document;
};

// What the level tells the tools.
struct LevelState {
  bool has_rows = false;
  bool allow_create = true;
  bool at_workgroup = false;
};

struct CommandState {
  int32_t flags = 0;  // the selection summary
  bool open = false;
  std::optional<bool> print;  // none: "Print..." keeps its state
  bool label_edit_automatic = false;
  std::array<bool, kMenuCommandCount> menu{};
  // none: the tools keep their state. UpOneLevel, List and Detail are always
  // enabled.
  std::optional<std::array<bool, kToolCount>> tools;
  std::optional<Error> failure;

  bool Menu(MenuCommand c) const { return menu[static_cast<size_t>(c)]; }
  bool& Menu(MenuCommand c) { return menu[static_cast<size_t>(c)]; }
  bool ToolEnabled(Tool t) const { return tools && (*tools)[static_cast<size_t>(t)]; }
};

// The selection summary of these rows.
int32_t SelectionSummary(std::span<const SelectedRow> rows);
// What these selected rows allow; `selected` is the selected item (the
// focused row while it is selected, else the first selected one).
CommandState CommandsFor(std::span<const SelectedRow> rows, const SelectedRow* selected);
// The tools' part of the state.
std::array<bool, kToolCount> ToolsFor(const LevelState& level);

}  // namespace qn
