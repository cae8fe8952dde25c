// Finds every control of the window once, by name, and connects each of its
// events to the handler of the same name. Handlers run with the window kept
// alive by the control that raised the event, so the lambdas hold `this`.
#include "browser/frmDocManager.h"

namespace qn {

using namespace controls;

std::shared_ptr<frmDocManager> frmDocManager::New() { return Form::Create<frmDocManager>(); }

frmDocManager::frmDocManager()
    : Form(Declaration()),
      ImageList1(Bind<ImageList>("ImageList1")),
      ImagesToolbar(Bind<ImageList>("ImagesToolbar")),
      ImagesToolbarDisabled(Bind<ImageList>("ImagesToolbarDisabled")),
      cbHierarchy(Bind<ImageCombo>("cbHierarchy")),
      lstElements(Bind<ListView>("lstElements")),
      cmdCancel(Bind<CommandButton>("cmdCancel")),
      cmdOpen(Bind<CommandButton>("cmdOpen")),
      cmdPrint(Bind<CommandButton>("cmdPrint")),
      Toolbar1(Bind<Toolbar>("Toolbar1")),
      frameSearch(Bind<Control>("frameSearch")),
      txtDocName(Bind<TextBox>("txtDocName")),
      cbDocStatus(Bind<ComboBox>("cbDocStatus")),
      cbDiagramClass(Bind<ComboBox>("cbDiagramClass")),
      cmdFilter(Bind<CommandButton>("cmdFilter")),
      cmdClearFilter(Bind<CommandButton>("cmdClearFilter")) {
  Wire();
}

frmDocManager::~frmDocManager() = default;

void frmDocManager::Wire() {
  OnInitialize = [this] { Form_Initialize(); };
  OnLoad = [this] { Form_Load(); };
  OnActivate = [this] { Form_Activate(); };
  OnResize = [this] { Form_Resize(); };
  OnQueryUnload = [this](bool& cancel, int mode) { Form_QueryUnload(cancel, mode); };
  OnTerminate = [this] { Form_Terminate(); };

  // The pictures of the Look-in box and the toolbar. The list takes its own
  // when its columns are built at load.
  cbHierarchy.SetImageList(&ImageList1);
  Toolbar1.SetImageList(&ImagesToolbar);
  Toolbar1.SetDisabledImageList(&ImagesToolbarDisabled);

  // The Look-in box (it has no Validate event here: a focus change is
  // always accepted, which is all its Validate handler does).
  cbHierarchy.OnClick = [this] { cbHierarchy_Click(); };
  cbHierarchy.OnChange = [this] { cbHierarchy_Change(); };
  cbHierarchy.OnGotFocus = [this] { cbHierarchy_GotFocus(); };

  // The element list.
  lstElements.OnColumnClick = [this](ColumnHeader& h) { lstElements_ColumnClick(h); };
  lstElements.OnItemClick = [this](ListItem& item) { lstElements_ItemClick(item); };
  lstElements.OnDblClick = [this] { lstElements_DblClick(); };
  lstElements.OnMouseDown = [this](int b, int s, double x, double y) {
    lstElements_MouseDown(b, s, x, y);
  };
  lstElements.OnMouseUp = [this](int b, int s, double x, double y) {
    lstElements_MouseUp(b, s, x, y);
  };
  lstElements.OnKeyDown = [this](int key, int s) { lstElements_KeyDown(key, s); };
  lstElements.OnKeyUp = [this](int key, int s) { lstElements_KeyUp(key, s); };
  lstElements.OnGotFocus = [this] { lstElements_GotFocus(); };
  lstElements.OnLostFocus = [this] { lstElements_LostFocus(); };
  lstElements.OnBeforeLabelEdit = [this](bool& cancel) { lstElements_BeforeLabelEdit(cancel); };
  lstElements.OnAfterLabelEdit = [this](bool& cancel, std::string& text) {
    lstElements_AfterLabelEdit(cancel, text);
  };

  // Buttons and the toolbar.
  cmdOpen.OnClick = [this] { cmdOpen_Click(); };
  cmdOpen.OnGotFocus = [this] { cmdOpen_GotFocus(); };
  cmdPrint.OnClick = [this] { cmdPrint_Click(); };
  cmdCancel.OnClick = [this] { cmdCancel_Click(); };
  cmdCancel.OnGotFocus = [this] { cmdCancel_GotFocus(); };
  Toolbar1.OnButtonClick = [this](ToolButton& tool) { Toolbar1_ButtonClick(tool); };

  // The search frame.
  txtDocName.OnGotFocus = [this] { txtDocName_GotFocus(); };
  txtDocName.OnLostFocus = [this] { txtDocName_LostFocus(); };
  cbDocStatus.OnClick = [this] { cbDocStatus_Click(); };
  cbDiagramClass.OnClick = [this] { cbDiagramClass_Click(); };
  cmdFilter.OnClick = [this] { cmdFilter_Click(); };
  cmdFilter.OnGotFocus = [this] { cmdFilter_GotFocus(); };
  cmdClearFilter.OnClick = [this] { cmdClearFilter_Click(); };
}

bool frmDocManager::AtWorkgroupLevel() const {
  return CurrentContainer_ && dynamic_cast<const QNWorkgroupElement*>(CurrentContainer_.get());
}

QNDocSetElementPtr frmDocManager::CurrentSet() const {
  return std::dynamic_pointer_cast<QNDocSetElement>(CurrentContainer_);
}

QNWorkgroupElement& frmDocManager::RequireWorkgroup() const {
  if (!workgroup_) throw errors::ObjectNotSet();
  return *workgroup_;
}

}  // namespace qn
