// The modal "New Document" dialog. The caller fills the boxes, proposes a
// name, shows the dialog modally and, once the modal show returns, reads
// m_bOk and the chosen entries. OK and Cancel only set m_bOk and hide the
// dialog; it never unloads itself, so its controls keep their values for the
// caller. Closing it with the system close command leaves m_bOk false.
//
// Once filled, FitBoxesToEntries widens the column of boxes (and the dialog
// with it) until the longest entry of each box reads whole while closed;
// the designed layout stands when every entry fits it.
#pragma once

#include <memory>

#include "platform/controls/ComboBox.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/Form.h"
#include "platform/controls/ImageCombo.h"
#include "platform/controls/ImageList.h"
#include "platform/controls/TextBox.h"

namespace qn {

class frmDocNew : public controls::Form {
 public:
  static std::shared_ptr<frmDocNew> New();
  static const controls::FormDecl& Declaration();

  bool m_bOk = false;

  // The boxes as wide as their longest entries need on platform (never
  // narrower than designed, at most three times it); the buttons stay
  // centred under them. Call before showing the dialog.
  void FitBoxesToEntries(controls::Platform& platform);

  controls::ImageList& ImageList1;
  controls::TextBox& txtName;
  controls::ImageCombo& cbHierarchy;
  controls::ComboBox& cbCase;
  controls::ComboBox& cbDiagram;
  controls::CommandButton& cmdOK;
  controls::CommandButton& cmdCancel;

 private:
  friend class controls::Form;
  frmDocNew();
  void Form_Load();
  void txtName_GotFocus();
  void cmdOK_Click();
  void cmdCancel_Click();
};

}  // namespace qn
