// The browser window on the headless platform, with a recording error
// service: a workgroup is loaded from a message, the window is shown
// modelessly (or modally through the platform's modal handler) and the test
// acts as the user through the controls' public actions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/frmDocManager.h"
#include "dialogs/frmPopUpMenus.h"
#include "model/WorkgroupLoader.h"
#include "platform/ErrorService.h"
#include "tests/support/Recording.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/ImageCombo.h"
#include "platform/controls/ListView.h"
#include "platform/controls/TextBox.h"
#include "platform/controls/Toolbar.h"
#include "platform/headless/HeadlessPlatform.h"

namespace qn::browser_testing {

using Strings = std::vector<std::string>;

// Privileges: Author 1, Read 2, Check 128, Issue 256.
// Loose documents: D1 "Pump 01" (Current), D2 "Main pump" (Submitted),
// D3 "Valve" (Checked); sets S1 "Pumps" (two documents) and S2 "Valves".
inline constexpr const char* kWorkgroup = R"(<Workgroup>
  <DocumentSet Name="Pumps" ServerReference="S1" DiagramClass="PID">
    <Document Name="P-101" ServerReference="D11" Status="1" Privileges="3" DiagramClass="PID" Parent="S1"/>
    <Document Name="P-102" ServerReference="D12" Status="4" Privileges="3" DiagramClass="PFD" Parent="S1"/>
  </DocumentSet>
  <DocumentSet Name="Valves" ServerReference="S2" DiagramClass="PFD"/>
  <Document Name="Pump 01" ServerReference="D1" Status="1" Privileges="3" DiagramClass="PID" CaseName="Base" RevisionLevel="10"/>
  <Document Name="Main pump" ServerReference="D2" Status="2" Privileges="3" DiagramClass="PFD" CaseName="Alt" RevisionLevel="9"/>
  <Document Name="Valve" ServerReference="D3" Status="3" Privileges="3" DiagramClass="pid" RevisionLevel="2"/>
</Workgroup>)";

using RecordingErrors = qn::testing::RecordingErrorService;

class BrowserTest : public ::testing::Test {
 protected:
  std::shared_ptr<headless::HeadlessPlatform> platform = headless::HeadlessPlatform::Create();
  headless::HeadlessPlatform::Installation installed = platform->Install();
  std::shared_ptr<RecordingErrors> errors = std::make_shared<RecordingErrors>();
  ScopedErrorService scoped{errors};
  std::shared_ptr<frmDocManager> w = frmDocManager::New();

  static QNWorkgroupElementPtr Workgroup(const std::string& message,
                                         const std::string& name = "Plant") {
    return WorkgroupLoader::Load(Variant(message), name).workgroup;
  }

  // The component's order: settings, then the workgroup, then the show.
  void Open(const std::string& message = kWorkgroup, bool allow_all = true,
            const std::string& name = "Plant") {
    w->AllowAllDocumentStatii(allow_all);
    w->WorkGroup(Workgroup(message, name));
    w->Show();
  }

  controls::ListView& list() { return w->Get<controls::ListView>("lstElements"); }
  controls::ImageCombo& lookin() { return w->Get<controls::ImageCombo>("cbHierarchy"); }
  controls::Toolbar& toolbar() { return w->Get<controls::Toolbar>("Toolbar1"); }
  controls::TextBox& name_box() { return w->Get<controls::TextBox>("txtDocName"); }
  controls::ComboBox& status_box() { return w->Get<controls::ComboBox>("cbDocStatus"); }
  controls::ComboBox& diagram_box() { return w->Get<controls::ComboBox>("cbDiagramClass"); }
  controls::CommandButton& button(const char* name) {
    return w->Get<controls::CommandButton>(name);
  }

  // Row texts in display order.
  Strings Rows() {
    Strings out;
    for (const auto& row : list().Items()) out.push_back(row->Text());
    return out;
  }
  Strings SelectedKeys() {
    Strings out;
    for (controls::ListItem* row : list().SelectedItems()) out.push_back(row->Key());
    return out;
  }
  // "source|procedure|number|description" of every report so far, then
  // forgotten.
  Strings TakeReports() {
    Strings out;
    for (const LogEntry& e : errors->logs)
      out.push_back(e.source + "|" + e.procedure + "|" + std::to_string(e.number) + "|" +
                    e.description);
    errors->logs.clear();
    return out;
  }
};

}  // namespace qn::browser_testing
