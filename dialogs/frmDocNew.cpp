/*
 * Wires a small modal form and sizes it to its contents. The constructor binds the control
 * references by name and routes their events to the private handlers. The caller fills the boxes,
 * then runs FitBoxesToEntries before showing the form, and the button handlers leave the outcome
 * in m_bOk.
 */
#include "dialogs/frmDocNew.h"

#include <algorithm>
#include <cmath>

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

void frmDocNew::FitBoxesToEntries(Platform& platform) {
  EnsureLoaded();
  // The current width of cbHierarchy stands for the whole column; txtName grows with the others
  // but is not measured.
  const double designed = cbHierarchy.Width();
  double wanted = designed;
  for (Control* box : {static_cast<Control*>(&cbHierarchy), static_cast<Control*>(&cbCase),
                       static_cast<Control*>(&cbDiagram)})
    wanted = std::max(wanted, platform.ContentWidth(*box));
  wanted = std::min(wanted, 3 * designed);
  // Whole pixels, so the column keeps its edge.
  const double grow = std::ceil((wanted - designed) / 15) * 15;
  if (grow <= 0) return;
  for (Control* c : {static_cast<Control*>(&txtName), static_cast<Control*>(&cbHierarchy),
                     static_cast<Control*>(&cbCase), static_cast<Control*>(&cbDiagram)})
    c->SetWidth(c->Width() + grow);
  // Half the growth, in whole steps of 15: with 3000 designed and 3100 wanted, grow is 105, and
  // 105 / 30 = 3.5 rounds to 4, a shift of 60.
  const double shift = std::round(grow / 30) * 15;
  for (CommandButton* b : {&cmdOK, &cmdCancel}) b->SetLeft(b->Left() + shift);
  SetWidth(Width() + grow);
}

// OK and Cancel only hide the dialog: the caller reads the boxes afterwards.
void frmDocNew::cmdOK_Click() {
  m_bOk = true;
  Hide();
}

void frmDocNew::cmdCancel_Click() {
  // Written even though false is the initial value, so an earlier OK on the same form does not
  // linger.
  m_bOk = false;
  Hide();
}

}  // namespace qn
