// Every event, answered by a host that calls back into the component from
// its handler: Refresh, UnloadForm, Display or CurrentSelectionXML. The
// window that raised the event, and whatever it was doing, must survive
// (the sanitizer build proves no use after free).
#include <gtest/gtest.h>

#include "tests/support/BrowserFixtures.h"

namespace qn::testing {
namespace {

struct Trigger {
  DocManagerEvent event;
  std::function<void(BrowserHostTest&, Ui&, headless::HeadlessPlatform&)> act;
  // The procedure whose trap catches a failure of the host's handler.
  const char* procedure;
};

// How a user makes each of the 14 events happen.
std::vector<Trigger> Triggers() {
  using P = headless::HeadlessPlatform;
  auto menu = [](const char* key, const char* entry) {
    return [key, entry](BrowserHostTest&, Ui& ui, P& p) {
      ui.Click(key);
      p.QueueMenuChoice(entry);
      ui.RightClick(key);
    };
  };
  auto yes_menu = [menu](const char* key, const char* entry) {
    return [m = menu(key, entry)](BrowserHostTest& t, Ui& ui, P& p) {
      p.QueueAnswer(mb::kYes);
      m(t, ui, p);
    };
  };
  auto rename = [menu](const char* key, const char* entry) {
    return [m = menu(key, entry)](BrowserHostTest& t, Ui& ui, P& p) {
      m(t, ui, p);
      ASSERT_TRUE(ui.list.IsEditing());
      ASSERT_TRUE(ui.list.UserEditLabel("New name"));
    };
  };
  return {
      {DocManagerEvent::CreateDocumentSet,
       [](BrowserHostTest&, Ui& ui, P&) { ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocumentSet")); },
       "DocumentSetCreate"},
      {DocManagerEvent::ModifyDocumentSet, rename("#S1", "mnuDocSetRename"), "DocumentSetModify"},
      {DocManagerEvent::DeleteDocumentSet, yes_menu("#S1", "mnuDocSetDelete"), "DocumentSetDelete"},
      {DocManagerEvent::CreateDocument,
       [](BrowserHostTest&, Ui& ui, P&) { ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocument")); },
       "DocumentCreate"},
      {DocManagerEvent::ModifyDocument, rename("#D1#1", "mnuDocRename"), "DocumentModify"},
      {DocManagerEvent::DeleteDocument, yes_menu("#D1#1", "mnuDocDelete"), "m_frmPopUpMenus_DocDelete"},
      {DocManagerEvent::OpenDocument,
       [](BrowserHostTest&, Ui& ui, P&) { ASSERT_TRUE(ui.list.UserDoubleClickItem("#D1#1")); },
       "DocumentOpen"},
      {DocManagerEvent::SubmitDocument, menu("#D1#1", "mnuDocSubmit"), "m_frmPopUpMenus_DocSubmit"},
      {DocManagerEvent::CheckDocument, menu("#D3#2", "mnuDocChecked"), "m_frmPopUpMenus_DocCheck"},
      {DocManagerEvent::IssueDocument, menu("#D5#3", "mnuDocIssue"), "m_frmPopUpMenus_DocIssue"},
      {DocManagerEvent::WithdrawDocument, menu("#D3#2", "mnuDocWithdraw"), "m_frmPopUpMenus_DocWithdraw"},
      {DocManagerEvent::PublishDocument, menu("#D1#1", "mnuDocPublish"), "m_frmPopUpMenus_DocPublish"},
      {DocManagerEvent::PrintDocument,
       [](BrowserHostTest&, Ui& ui, P&) {
         ui.Click("#D1#1");
         ASSERT_TRUE(ui.cmdPrint.UserClick());
       },
       "cmdPrint_Click"},
      {DocManagerEvent::Cancel, [](BrowserHostTest&, Ui& ui, P&) { ASSERT_TRUE(ui.cmdCancel.UserClick()); },
       "cmdCancel_Click"},
  };
}

enum class Answer { Refresh, UnloadForm, Display, CurrentSelectionXML };

class ReentrancyTest : public BrowserHostTest {};

TEST_F(ReentrancyTest, EveryEventSurvivesAHostThatCallsBack) {
  const std::vector<std::pair<Answer, const char*>> answers = {
      {Answer::Refresh, "Refresh"},
      {Answer::UnloadForm, "UnloadForm"},
      {Answer::Display, "Display"},
      {Answer::CurrentSelectionXML, "CurrentSelectionXML"},
  };
  auto triggers = Triggers();
  ASSERT_EQ(triggers.size(), 14u);
  for (const auto& trigger : triggers) {
    for (const auto& [answer, answer_name] : answers) {
      SCOPED_TRACE(std::string(EventName(trigger.event)) + " answered by " + answer_name);
      Reset(kWorkgroup);
      errors_->logs.clear();
      dialog = [](frmDocNew& d) { EXPECT_TRUE(d.cmdOK.UserClick()); };
      int calls = 0;
      host_->on_event = [&, answer = answer](DocManagerEvent) {
        ++calls;
        switch (answer) {
          case Answer::Refresh: HostRefresh(); break;
          case Answer::UnloadForm: dm_->UnloadForm(); break;
          case Answer::Display: dm_->Display(); break;
          case Answer::CurrentSelectionXML: (void)dm_->CurrentSelectionXML(); break;
        }
      };
      bool shown_after = false;
      Run([&](Ui& ui) {
        trigger.act(*this, ui, *platform_);
        shown_after = ui.window.IsShown();
      });
      host_->on_event = nullptr;
      ASSERT_EQ(Events().size(), 1u);
      EXPECT_EQ(Events()[0].id, trigger.event);
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(shown_after, answer != Answer::UnloadForm);
      EXPECT_EQ(dm_->Window() != nullptr, answer != Answer::UnloadForm);
      // Only the nested Display reports anything: the window is shown already.
      for (const LogEntry& e : errors_->logs) {
        EXPECT_EQ(answer, Answer::Display) << e.source << "/" << e.procedure << ": " << e.description;
        EXPECT_EQ(e.procedure, "Display");
      }
    }
  }
}

TEST_F(ReentrancyTest, ARefreshDuringAMultiRowCommandKeepsTheSelection) {
  host_->on_event = [&](DocManagerEvent) { HostRefresh(); };
  std::vector<std::string> before, after;
  Run([&](Ui& ui) {
    ui.Click("#D1#1");
    ui.CtrlClick("#D4#1");
    before = ui.SelectedInListOrder();
    platform_->QueueMenuChoice("mnuDocSubmit");
    ui.RightClick("#D4#1");
    after = ui.SelectedInListOrder();
    // The window goes on working after the refresh.
    ASSERT_TRUE(ui.cmdCancel.UserClick());
  });
  EXPECT_EQ(before, after);
  ASSERT_EQ(EventNames(), (std::vector<std::string>{"SubmitDocument", "Cancel"}));
}

// A host handler that fails: the failure is the host's, reported once as the
// event sink's (as the binary interface reports a failing sink), and the
// window goes on, whichever procedure raised the event.
TEST_F(ReentrancyTest, AFailingHostHandlerIsReportedAsTheHostsAndTheWindowGoesOn) {
  auto triggers = Triggers();
  // The document menu's "Print..." raises the same event as the button,
  // from a handler of its own.
  triggers.push_back({DocManagerEvent::PrintDocument,
                      [](BrowserHostTest&, Ui& ui, headless::HeadlessPlatform& p) {
                        ui.Click("#D1#1");
                        p.QueueMenuChoice("mnuDocPrint");
                        ui.RightClick("#D1#1");
                      },
                      "m_frmPopUpMenus_DocPrint"});
  for (const auto& trigger : triggers) {
    SCOPED_TRACE(trigger.procedure);
    Reset(kWorkgroup);
    errors_->logs.clear();
    dialog = [](frmDocNew& d) { EXPECT_TRUE(d.cmdOK.UserClick()); };
    host_->on_event = [](DocManagerEvent) { throw Error(1234, "the host's store is offline"); };
    bool shown_after = false;
    Run([&](Ui& ui) {
      trigger.act(*this, ui, *platform_);
      shown_after = ui.window.IsShown();
      // The window still answers the user.
      host_->on_event = nullptr;
      ASSERT_TRUE(ui.cmdCancel.UserClick());
    });
    host_->on_event = nullptr;
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[0].id, trigger.event);
    EXPECT_EQ(Events()[1].id, DocManagerEvent::Cancel);
    EXPECT_TRUE(shown_after);
    ASSERT_EQ(errors_->logs.size(), 1u);
    const LogEntry& e = errors_->logs[0];
    EXPECT_EQ(e.procedure, "QNDocManagerEvents." + std::string(EventName(trigger.event)));
    EXPECT_EQ(e.source, "event sink");
    EXPECT_EQ(e.number, 1234);
    EXPECT_EQ(e.description, "the host's store is offline");
  }
}

}  // namespace
}  // namespace qn::testing
