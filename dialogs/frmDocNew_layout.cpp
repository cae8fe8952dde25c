// The New Document dialog as data: places in twips and the tab order (name,
// document set, Cancel, OK, case, diagram type).
#include "dialogs/frmDocNew.h"

namespace qn {

using namespace controls;

// The constructor of frmDocNew hands this to Form and then binds controls by name and type, so a
// control renamed or given another kind here must be changed there too. The four labels are not
// bound and can be renamed freely.
const FormDecl& frmDocNew::Declaration() {
  // Each place reads left, top, width, height: txtName starts at 1320 and is 2055 wide, so it ends
  // at 3375, inside the client width of 3495. The buttons end at 1920 + 375 = 2295, above the
  // client height of 2400. Cancel comes before OK in the tab order (4 and 5) although OK stands to
  // its left. Designated initialisers must keep the order in which the fields are declared.
  static const FormDecl decl{
      .name = "frmDocNew",
      .caption = "New Document",
      .client_width = 3495,
      .client_height = 2400,
      .controls =
          {
              {.kind = Kind::ImageList,
               .name = "ImageList1",
               .items = {{.key = "DocumentSet"}, {.key = "Document"}, {.key = "Workgroup"}}},
              {.kind = Kind::Label, .name = "lblName", .caption = "Name:", .place = {60, 120, 615, 255}, .tab_index = 0},
              {.kind = Kind::TextBox, .name = "txtName", .place = {1320, 120, 2055, 285}, .tab_index = 1},
              {.kind = Kind::ImageCombo, .name = "cbHierarchy", .place = {1335, 510, 2055, 330}, .tab_index = 2},
              {.kind = Kind::Label,
               .name = "lblIn",
               .caption = "Document Set:",
               .place = {60, 540, 1095, 255},
               .tab_index = 3},
              {.kind = Kind::CommandButton,
               .name = "cmdCancel",
               .caption = "Cancel",
               .place = {1905, 1920, 1215, 375},
               .tab_index = 4,
               .flags = kCancel},
              {.kind = Kind::CommandButton,
               .name = "cmdOK",
               .caption = "OK",
               .place = {330, 1920, 1215, 375},
               .tab_index = 5,
               .flags = kDefault},
              {.kind = Kind::ComboBox, .name = "cbCase", .place = {1320, 960, 2055, 315}, .tab_index = 6},
              {.kind = Kind::Label,
               .name = "Label1",
               .caption = "Document Case:",
               .place = {60, 990, 1215, 255},
               .tab_index = 7},
              {.kind = Kind::ComboBox, .name = "cbDiagram", .place = {1320, 1440, 2055, 315}, .tab_index = 8},
              {.kind = Kind::Label,
               .name = "Label2",
               .caption = "Diagram Type",
               .place = {120, 1440, 1095, 255},
               .tab_index = 9},
          },
      // A fixed dialog border, no control box, no minimise or maximise
      // button, and no button of its own in the task bar.
      .style = {.border = controls::Border::FixedDialog,
                .control_box = false,
                .min_button = false,
                .max_button = false,
                .show_in_taskbar = false},
  };
  // One constant declaration serves every dialog created, so nothing belonging to a single dialog
  // can be kept in it.
  return decl;
}

}  // namespace qn
