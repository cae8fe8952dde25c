// The browser on the headless platform, two ways, with a recording error
// service; the test acts as the user through the controls' public actions.
//   qn::browser_testing::BrowserTest: the window alone. A workgroup is loaded
//     from a message, the window shown modelessly.
//   qn::testing::BrowserHostTest: the whole component, with a RecordingHost
//     as its sink, a case catalog and a scripted user run inside Display.
// Each has its own sample workgroup (kWorkgroup in its namespace), which its
// tests' tables are written against.
#pragma once

#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/frmDocManager.h"
#include "component/QNDocManager.h"
#include "dialogs/frmDocNew.h"
#include "dialogs/frmPopUpMenus.h"
#include "model/WorkgroupLoader.h"
#include "platform/CaseCatalog.h"
#include "platform/ErrorService.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/ImageCombo.h"
#include "platform/controls/ListView.h"
#include "platform/controls/TextBox.h"
#include "platform/controls/Toolbar.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/xml.h"
#include "tests/support/Recording.h"
#include "tests/support/RecordingHost.h"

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
    for (const auto& row : list().Items()) out.emplace_back(row->Text());
    return out;
  }
  Strings SelectedKeys() {
    Strings out;
    for (controls::ListItem* row : list().SelectedItems()) out.emplace_back(row->Key());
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

namespace qn::testing {

// Loose documents D1, D3, D4, D5 and two sets; privileges: Author 1,
// Read 2, Print 8, Check 128, Issue 256.
inline constexpr const char* kWorkgroup = R"(<Workgroup>
  <DocumentSet Name="DocumentSet1" ServerReference="S1">
    <Document Name="P-101" ServerReference="D11" Status="1" Privileges="3" DiagramClass="PFD"/>
    <Document Name="P-102" ServerReference="D12" Status="1" Privileges="3" DiagramClass="PID"/>
  </DocumentSet>
  <DocumentSet Name="DocumentSet2" ServerReference="S2"/>
  <Document Name="Document1" ServerReference="D1" Status="1" Privileges="11" DiagramClass="PID"/>
  <Document Name="Document3" ServerReference="D3" Status="2" Privileges="131" DiagramClass="PID"/>
  <Document Name="document2" ServerReference="D4" Status="1" Privileges="0" DiagramClass="PID"/>
  <Document Name="Checked one" ServerReference="D5" Status="3" Privileges="259" DiagramClass="PID"/>
</Workgroup>)";

inline constexpr const char* kWorkgroupName = "Plant";

// Diagram types offered: PID, PFD, PFD (nameless and foreign elements are
// skipped); the first PFD has no sheet size.
inline constexpr const char* kTemplates = R"(<Templates>
  <Template Name="PID" SheetSize="isoa4tall"/>
  <Template Name=""/>
  <Template SheetSize="IsoA0Wide"/>
  <Template Name="PFD"/>
  <Other Name="Foreign"/>
  <Template Name="PFD" SheetSize="IsoA1Wide"/>
</Templates>)";

using RecordingErrors = qn::testing::RecordingErrorService;

using Host = RecordingHost;

class TestCatalog : public CaseCatalog {
 public:
  struct Case {
    std::string name;
    int32_t id;
  };
  explicit TestCatalog(std::vector<Case> cases, ObjectPtr* attached)
      : cases_(std::move(cases)), attached_(attached) {}
  void AttachWorkspace(const ObjectPtr& workspace) override {
    *attached_ = workspace;
    attached = true;
  }
  int32_t Count() override { return Attached(), static_cast<int32_t>(cases_.size()); }
  std::string CaseName(int32_t i) override { return Attached(), cases_.at(i - 1).name; }
  int32_t CaseId(int32_t i) override { return Attached(), cases_.at(i - 1).id; }
  bool attached = false;

 private:
  void Attached() const {
    if (!attached) throw Error(91, "catalog used before its workspace was attached");
  }
  std::vector<Case> cases_;
  ObjectPtr* attached_;
};

// The window's controls as a user meets them.
struct Ui {
  explicit Ui(frmDocManager& w)
      : window(w),
        list(w.Get<controls::ListView>("lstElements")),
        lookin(w.Get<controls::ImageCombo>("cbHierarchy")),
        toolbar(w.Get<controls::Toolbar>("Toolbar1")),
        cmdOpen(w.Get<controls::CommandButton>("cmdOpen")),
        cmdPrint(w.Get<controls::CommandButton>("cmdPrint")),
        cmdCancel(w.Get<controls::CommandButton>("cmdCancel")),
        menus(*w.PopUpMenus()) {}
  frmDocManager& window;
  controls::ListView& list;
  controls::ImageCombo& lookin;
  controls::Toolbar& toolbar;
  controls::CommandButton& cmdOpen;
  controls::CommandButton& cmdPrint;
  controls::CommandButton& cmdCancel;
  frmPopUpMenus& menus;

  void Click(const char* key) { Expect(list.UserClickItem(key), key); }
  void CtrlClick(const char* key) {
    Expect(list.UserClickItem(key, controls::kLeftButton, controls::kCtrlMask), key);
  }
  void RightClick(const char* key) { Expect(list.UserClickItem(key, controls::kRightButton), key); }
  // Time passing on the headless platform's clock.
  void Wait(std::chrono::milliseconds ms) {
    dynamic_cast<controls::ManualTimers&>(window.GetPlatform().Timers()).Advance(ms);
  }
  // A click on the label, and no second click within the double-click interval.
  void SlowClickLabel(const char* key) {
    Expect(list.UserClickLabel(key), key);
    Wait(window.GetPlatform().Timers().DoubleClickInterval());
  }
  static void Expect(const controls::UserResult& r, const char* key) {
    EXPECT_TRUE(r.ok) << key << ": " << r.reason;
  }
  // The selected rows in the list's display order, written as the selection
  // message names them ("Document:D1", "DocumentSet:S1").
  std::vector<std::string> SelectedInListOrder() const {
    std::vector<std::string> out;
    for (controls::ListItem* item : list.SelectedItems()) {
      const std::string key(item->Key());
      size_t second = key.find('#', 1);
      out.push_back(second == std::string::npos ? "DocumentSet:" + key.substr(1)
                                                : "Document:" + key.substr(1, second - 1));
    }
    return out;
  }
  std::string Level() const { return lookin.SelectedItem() ? lookin.SelectedItem()->Key() : ""; }
};

class BrowserHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = headless::HeadlessPlatform::Create();
    install_ = std::make_unique<headless::HeadlessPlatform::Installation>(platform_->Install());
    errors_ = std::make_shared<RecordingErrors>();
    scoped_errors_ = std::make_unique<ScopedErrorService>(errors_);
    host_ = std::make_shared<Host>();
    Reset(kWorkgroup);
  }
  void TearDown() override {
    dm_.reset();
    InstallCaseCatalogFactory(nullptr);
    scoped_errors_.reset();
    install_.reset();
  }

  // A fresh component holding workgroup_xml, with templates, a workspace and
  // the given cases.
  void Reset(const std::string& workgroup_xml, std::vector<TestCatalog::Case> cases = {{"Case A", 7},
                                                                                     {"Case B", 9}},
             bool with_workspace = true, const char* templates = kTemplates) {
    dm_.reset();
    host_->events.clear();
    dm_ = std::make_unique<QNDocManager>(platform_);
    dm_->AddEventSink(host_);
    std::string name = kWorkgroupName;
    dm_->Name(name);
    dm_->AllowAllDocumentStatii(true);  // every status listed
    if (with_workspace) {
      workspace_ = std::make_shared<Object>();
      ObjectPtr ws = workspace_;
      dm_->WorkSpace(ws);
    }
    if (templates) {
      auto doc = xml::Document::Parse(templates);
      ASSERT_TRUE(doc);
      dm_->DrawingTemplates(doc);
    }
    dm_->SetCaseCatalogFactory([cases, this] {
      return std::make_shared<TestCatalog>(cases, &attached_workspace_);
    });
    workgroup_xml_ = workgroup_xml;
    Variant message(workgroup_xml);
    dm_->LoadWorkgroup(message);
  }

  // Displays the window and runs user on it; dialog (if set) plays the user
  // of the New Document dialog.
  void Run(const std::function<void(Ui&)>& user, bool bNewDoc = false) {
    platform_->SetModalHandler([&](controls::Form& form) {
      if (form.Name() == "frmDocManager") {
        auto& window = static_cast<frmDocManager&>(form);
        host_->window = &window;
        Ui ui(window);
        user(ui);
      } else if (form.Name() == "frmDocNew") {
        ++dialogs_shown_;
        if (dialog) dialog(static_cast<frmDocNew&>(form));
      }
    });
    dm_->Display(bNewDoc);
    host_->window = nullptr;
    platform_->SetModalHandler(nullptr);
  }

  // The host's answer to a command: the same workgroup again.
  void HostRefresh() {
    auto doc = xml::Document::Parse(workgroup_xml_);
    dm_->Refresh(doc);
  }

  std::vector<headless::PopupRecord> Popups() const {
    std::vector<headless::PopupRecord> out;
    for (const auto& r : platform_->Records())
      if (auto* p = std::get_if<headless::PopupRecord>(&r)) out.push_back(*p);
    return out;
  }
  std::vector<headless::MessageBoxRecord> Boxes() const {
    std::vector<headless::MessageBoxRecord> out;
    for (const auto& r : platform_->Records())
      if (auto* p = std::get_if<headless::MessageBoxRecord>(&r)) out.push_back(*p);
    return out;
  }
  std::vector<std::string> Procedures() const {
    std::vector<std::string> out;
    for (const auto& e : errors_->logs) out.push_back(e.procedure);
    return out;
  }
  const std::vector<Received>& Events() const { return host_->events; }
  std::vector<std::string> EventNames() const {
    std::vector<std::string> out;
    for (const auto& e : host_->events) out.push_back(e.name);
    return out;
  }

  std::shared_ptr<headless::HeadlessPlatform> platform_;
  std::unique_ptr<headless::HeadlessPlatform::Installation> install_;
  std::shared_ptr<RecordingErrors> errors_;
  std::unique_ptr<ScopedErrorService> scoped_errors_;
  std::shared_ptr<Host> host_;
  std::unique_ptr<QNDocManager> dm_;
  ObjectPtr workspace_;
  ObjectPtr attached_workspace_;
  std::string workgroup_xml_;
  std::function<void(frmDocNew&)> dialog;
  int dialogs_shown_ = 0;
};

}  // namespace qn::testing
