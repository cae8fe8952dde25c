#include "dialogs/frmDocNew.h"

#include "model/CharSetUtils.h"
#include "platform/ErrorService.h"

namespace qn {

using namespace controls;

std::shared_ptr<frmDocNew> frmDocNew::New() { return Form::Create<frmDocNew>(); }

frmDocNew::frmDocNew()
    : Form(Declaration()),
      ImageList1(Bind<ImageList>("ImageList1")),
      txtName(Bind<TextBox>("txtName")),
      cbHierarchy(Bind<ImageCombo>("cbHierarchy")),
      cbCase(Bind<ComboBox>("cbCase")),
      cbDiagram(Bind<ComboBox>("cbDiagram")),
      cmdOK(Bind<CommandButton>("cmdOK")),
      cmdCancel(Bind<CommandButton>("cmdCancel")) {
  cbHierarchy.SetImageList(&ImageList1);
  OnLoad = [this] { Form_Load(); };
  txtName.OnGotFocus = [this] { txtName_GotFocus(); };
  cmdOK.OnClick = [this] { cmdOK_Click(); };
  cmdCancel.OnClick = [this] { cmdCancel_Click(); };
}

void frmDocNew::Form_Load() { CharSetUtils::SetControlsCharset(Controls()); }

// Coming back into the name box selects the whole name, so typing replaces it.
void frmDocNew::txtName_GotFocus() {
  TrapWith(
      [&] {
        txtName.SetSelStart(0);
        txtName.SetSelLength(txtName.Length());
      },
      [](const Error& e) {
        LogDirect(e.Source(), e.Description(), "frmNewDoc::txtName_GotFocus", e.Number());
      });
}

// OK and Cancel only hide the dialog: the caller reads the boxes afterwards.
void frmDocNew::cmdOK_Click() {
  m_bOk = true;
  Hide();
}

void frmDocNew::cmdCancel_Click() {
  m_bOk = false;
  Hide();
}

}  // namespace qn
