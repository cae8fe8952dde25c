// A form declared as data: its caption, client size, and one row per control
// (kind, name, caption or text, place in twips, tab index, container, flags,
// items). The form creates its controls from this table once, and an unload
// puts every control back to what its row says.
//
//   static const FormDecl kDecl{
//       .name = "frmDocNew", .caption = "New Document", .client_width = 3495,
//       .client_height = 2400,
//       .controls = {
//           {.kind = Kind::TextBox, .name = "txtName", .place = {1320, 120, 2055, 285},
//            .tab_index = 1},
//           {.kind = Kind::CommandButton, .name = "cmdOK", .caption = "OK",
//            .place = {330, 1920, 1215, 375}, .tab_index = 5, .flags = kDefault},
//       }};
//
// Items by kind: ComboBox entries (text, data = item data); ImageCombo entries
// (key, text, image, data = indentation); ImageList images (key); Toolbar
// tools (key, text = tool tip, image, style, enabled). Menus name their parent
// menu in `parent` (empty: a top-level menu); controls inside a frame name the
// frame there and are placed relative to it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qn::controls {

enum class Kind {
  Label,
  Frame,
  CommandButton,
  TextBox,
  ComboBox,
  ImageCombo,
  ImageList,
  ListView,
  Toolbar,
  Menu,
};

// Flags of a control row.
inline constexpr unsigned kDefault = 1u << 0;      // button pressed by Enter
inline constexpr unsigned kCancel = 1u << 1;       // button pressed by Escape
inline constexpr unsigned kDisabled = 1u << 2;
inline constexpr unsigned kHidden = 1u << 3;
inline constexpr unsigned kNoTabStop = 1u << 4;
inline constexpr unsigned kSeparator = 1u << 5;    // menu: a separator line
inline constexpr unsigned kMultiSelect = 1u << 6;  // list view
inline constexpr unsigned kManualLabelEdit = 1u << 7;  // list view
inline constexpr unsigned kChecked = 1u << 8;      // menu
// button: a click leaves the focus in an open in-place editor (a list's
// label editor), so the button's handler decides what becomes of the edit
inline constexpr unsigned kClickKeepsEditor = 1u << 9;

struct Place {
  double left = 0, top = 0, width = 0, height = 0;
};

struct Font {
  std::string Name = "MS Sans Serif";
  double Size = 8.25;
  int Charset = 0;
  bool Bold = false;
  bool Italic = false;
};

struct ItemDecl {
  std::string key{};
  std::string text{};
  std::string image{};
  int style = 0;  // toolbar: 0 button, 3 separator
  bool enabled = true;
  int data = 0;
};

struct ControlDecl {
  Kind kind = Kind::Label;
  std::string name{};
  std::string caption{};  // caption, or a text box's text
  Place place{};
  int tab_index = -1;   // -1: after the declared ones, in row order
  std::string parent{};  // frame, or parent menu
  unsigned flags = 0;
  std::vector<ItemDecl> items{};
  std::optional<Font> font{};  // controls that have a font get the form's unless given
};

// How a form's window is framed: a border the user can drag (Sizable) or a
// fixed dialog border; the control box (the system menu and the close
// button, and with it the minimise and maximise buttons a window may have);
// whether the window has a button in the task bar.
enum class Border { Sizable, FixedDialog };
struct WindowStyle {
  Border border = Border::Sizable;
  bool control_box = true;
  bool min_button = true;
  bool max_button = true;
  bool show_in_taskbar = true;
};

struct FormDecl {
  std::string name{};
  std::string caption{};
  double client_width = 0;   // ScaleWidth, twips
  double client_height = 0;  // ScaleHeight, twips
  std::vector<ControlDecl> controls{};
  Font font{};
  WindowStyle style{};
};

}  // namespace qn::controls
