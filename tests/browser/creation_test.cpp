// The New Document dialog on its own, and creating documents and document
// sets through it and the toolbar.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/controls/Form.h"
#include "platform/controls/TextBox.h"
#include "tests/support/BrowserFixtures.h"

namespace qn::testing {
namespace {

using Strings = std::vector<std::string>;

// ---- The dialog

class DocNewDialogTest : public ::testing::Test {
 protected:
  // Both objects live in members so the installation outlasts SetUp. Members are destroyed in
  // reverse order of declaration, so install_ goes first, while platform_ still holds the
  // platform.
  void SetUp() override {
    platform_ = headless::HeadlessPlatform::Create();
    install_ = std::make_unique<headless::HeadlessPlatform::Installation>(platform_->Install());
  }
  // Shows a fresh dialog modally and lets user act on it.
  std::shared_ptr<frmDocNew> ShowWith(const std::function<void(frmDocNew&)>& user) {
    // The default text goes in after loading and before showing, so the dialog opens with it. The
    // returned pointer keeps the dialog alive, and callers can read its flag and state after the
    // modal show has ended.
    auto dialog = frmDocNew::New();
    dialog->EnsureLoaded();
    dialog->txtName.SetText("Document4");
    // The handler is set before Show(true) because it is the test's only turn while the dialog is
    // modal. The cast is unchecked, so user must not bring up a modal form of another type.
    platform_->SetModalHandler([&](controls::Form& form) { user(static_cast<frmDocNew&>(form)); });
    dialog->Show(true);
    // The handler refers to user, which ends with this call, so it must not stay registered.
    platform_->SetModalHandler(nullptr);
    return dialog;
  }
  std::shared_ptr<headless::HeadlessPlatform> platform_;
  std::unique_ptr<headless::HeadlessPlatform::Installation> install_;
};

// Each way of leaving gets a fresh dialog, and m_bOk is what tells acceptance from the rest: true
// for Enter and OK, false for Escape, Cancel and closing the window.
TEST_F(DocNewDialogTest, KeysAndButtonsSetTheFlagAndOnlyHide) {
  struct Case {
    const char* what;
    std::function<void(frmDocNew&)> act;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"Enter", [](frmDocNew& d) { EXPECT_TRUE(d.UserKey(controls::Key::Enter)); }, true},
      {"Escape", [](frmDocNew& d) { EXPECT_TRUE(d.UserKey(controls::Key::Escape)); }, false},
      {"OK", [](frmDocNew& d) { EXPECT_TRUE(d.cmdOK.UserClick()); }, true},
      {"Cancel", [](frmDocNew& d) { EXPECT_TRUE(d.cmdCancel.UserClick()); }, false},
      {"Alt+F4", [](frmDocNew& d) { EXPECT_TRUE(d.UserClose()); }, false},
      {"OK with an empty name",
       [](frmDocNew& d) {
         // The dialog does not check the name itself: OK with an empty box still sets the flag and
         // hides the form.
         EXPECT_TRUE(d.txtName.UserSetText(""));
         EXPECT_TRUE(d.cmdOK.UserClick());
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto dialog = ShowWith(c.act);
    EXPECT_EQ(dialog->m_bOk, c.ok);
    EXPECT_FALSE(dialog->IsShown());
    // The row's label doubles as the condition here, so renaming the "Alt+F4" row would make it
    // subject to the loaded check as well.
    if (std::string(c.what) != "Alt+F4") {
      // Hidden, not unloaded: the caller still reads the boxes.
      EXPECT_TRUE(dialog->IsLoaded());
    }
  }
}

TEST_F(DocNewDialogTest, TheNameBoxHasTheFocusAndSelectsItsWholeTextOnEveryVisit) {
  ShowWith([](frmDocNew& d) {
    EXPECT_TRUE(d.txtName.HasFocus());
    EXPECT_EQ(d.txtName.SelStart(), 0);
    // Nine is the length of "Document4", the text ShowWith puts in the box.
    EXPECT_EQ(d.txtName.SelLength(), 9);
    // Tab away, type elsewhere, come back with Shift+Tab: selected again.
    d.txtName.SetSelLength(0);
    // The selection was just cleared, so the full selection found after Shift+Tab can only come
    // from the box getting the focus again.
    EXPECT_TRUE(d.UserKey(controls::Key::Tab));
    EXPECT_FALSE(d.txtName.HasFocus());
    EXPECT_TRUE(d.UserKey(controls::Key::ShiftTab));
    ASSERT_TRUE(d.txtName.HasFocus());
    EXPECT_EQ(d.txtName.SelLength(), 9);
    // Typing replaces the selected text, which is why the box holds "Pump" alone and nothing of
    // "Document4".
    EXPECT_TRUE(d.txtName.UserType("Pump"));
    EXPECT_EQ(d.txtName.Text(), "Pump");
  });
}

TEST_F(DocNewDialogTest, TabOrderIsNameSetCancelOkCaseDiagram) {
  ShowWith([](frmDocNew& d) {
    Strings order;
    // The active control is noted before each Tab. Six names are collected, and the sixth Tab
    // wraps round to the name box, which the last check confirms.
    for (int i = 0; i < 6; ++i) {
      order.push_back(d.ActiveControl()->Name());
      EXPECT_TRUE(d.UserKey(controls::Key::Tab));
    }
    EXPECT_EQ(order, (Strings{"txtName", "cbHierarchy", "cmdCancel", "cmdOK", "cbCase", "cbDiagram"}));
    EXPECT_EQ(d.ActiveControl()->Name(), "txtName");
  });
}

// ---- Creating

class CreationTest : public BrowserHostTest {
 protected:
  // The dialog's state when it opened.
  struct Opened {
    std::string name, level, diagram, case_text;
    bool diagram_enabled = false;
    // Each entry of cases joins the text and the item data, as in "Case A=7", so one comparison
    // covers both.
    Strings diagrams, cases;
    std::string owner;
  };
  // Plays the dialog: records what it shows, then optionally picks a level
  // and a diagram type and presses OK or Cancel.
  void Answer(bool ok, std::string level = {}, std::string diagram = {}) {
    // The arguments are captured by value because the handler runs after Answer has returned. It
    // stays in place for later dialogs too, so one Answer can serve several in the same run.
    dialog = [this, ok, level, diagram](frmDocNew& d) {
      Opened o;
      o.name = d.txtName.Text();
      o.level = d.cbHierarchy.SelectedItem() ? d.cbHierarchy.SelectedItem()->Key() : "";
      o.diagram = d.cbDiagram.Text();
      o.diagram_enabled = d.cbDiagram.Enabled();
      o.case_text = d.cbCase.Text();
      for (int i = 0; i < d.cbDiagram.ListCount(); ++i) o.diagrams.push_back(d.cbDiagram.List(i));
      for (int i = 0; i < d.cbCase.ListCount(); ++i)
        o.cases.push_back(d.cbCase.List(i) + "=" + std::to_string(d.cbCase.ItemData(i)));
      o.owner = d.Owner() ? d.Owner()->Name() : "";
      opened.push_back(o);
      // The record is complete before anything is chosen, so opened holds what the dialog
      // proposed, not what the test picked. An empty level or diagram leaves the proposal as it
      // is.
      if (!level.empty()) {
        EXPECT_TRUE(d.cbHierarchy.UserChoose(level));
      }
      if (!diagram.empty()) {
        EXPECT_TRUE(d.cbDiagram.UserChoose(diagram));
      }
      EXPECT_TRUE(ok ? d.cmdOK.UserClick() : d.cmdCancel.UserClick());
    };
  }
  // One entry per dialog shown, in order. It grows until cleared, so a test that loops must empty
  // it before counting again.
  std::vector<Opened> opened;
};

TEST_F(CreationTest, NewDocumentAtTheWorkgroupLevelProposesDefaultsAndSendsTheChoice) {
  Answer(true);
  Run([&](Ui& ui) { ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocument")); });
  ASSERT_EQ(opened.size(), 1u);
  // Document1 and Document3 exist; "document2" differs in case.
  EXPECT_EQ(opened[0].name, "Document2");
  EXPECT_EQ(opened[0].level, kWorkgroupName);
  // The two PFD entries both stay in the list: equal names are not merged.
  EXPECT_EQ(opened[0].diagrams, (Strings{"PID", "PFD", "PFD"}));
  EXPECT_EQ(opened[0].diagram, "PID");
  EXPECT_TRUE(opened[0].diagram_enabled);
  EXPECT_EQ(opened[0].cases, (Strings{"Case A=7", "Case B=9"}));
  EXPECT_EQ(opened[0].case_text, "Case A");
  EXPECT_EQ(opened[0].owner, "frmDocManager");
  EXPECT_EQ(attached_workspace_, workspace_);

  ASSERT_EQ(EventNames(), Strings{"CreateDocument"});
  const Received& e = Events()[0];
  EXPECT_EQ(e.Root().TagName(), "Document");
  EXPECT_EQ(e.Attr("Name"), "Document2");
  EXPECT_EQ(e.Attr("DiagramClass"), "PID");
  EXPECT_EQ(e.Attr("SheetSizeOption"), "IsoA4Tall");  // "isoa4tall" in the template
  // This is the item data of the preselected "Case A", not its text.
  EXPECT_EQ(e.Attr("Case"), "7");
  EXPECT_EQ(e.Attr("Parent"), "<none>");
  EXPECT_TRUE(errors_->logs.empty());
}

TEST_F(CreationTest, LeavingTheDialogWithoutOkRequestsNothing) {
  struct Case {
    const char* what;
    std::function<void(frmDocNew&)> leave;
  };
  const std::vector<Case> cases = {
      {"Cancel", [](frmDocNew& d) { EXPECT_TRUE(d.cmdCancel.UserClick()); }},
      {"Escape", [](frmDocNew& d) { EXPECT_TRUE(d.UserKey(controls::Key::Escape)); }},
      {"Alt+F4", [](frmDocNew& d) { EXPECT_TRUE(d.UserClose()); }},
      {"left open", [](frmDocNew&) {}},  // the platform closes it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset(kWorkgroup);
    // Another set is picked before leaving, so a browser that followed the box at once, without
    // waiting for OK, would fail the level check below.
    dialog = [&](frmDocNew& d) {
      EXPECT_TRUE(d.cbHierarchy.UserChoose("#S1"));
      c.leave(d);
    };
    Run([&](Ui& ui) {
      ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocument"));
      EXPECT_EQ(ui.Level(), kWorkgroupName);  // the level is only moved on OK
      EXPECT_TRUE(ui.window.IsShown());
    });
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(errors_->logs.empty());
  }
}

TEST_F(CreationTest, ChoosingAnotherSetMovesTheBrowserThereBeforeTheRequest) {
  Answer(true, "#S2", "PFD");
  std::string level_at_event;
  // The level is sampled while the event is being raised. The check after the click would pass
  // even if the browser moved only after the request. The box is looked up through the host's
  // window because no Ui exists yet at this point.
  host_->on_event = [&](DocManagerEvent) {
    level_at_event = host_->window->Get<controls::ImageCombo>("cbHierarchy").SelectedItem()->Key();
  };
  Run([&](Ui& ui) {
    ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocument"));
    EXPECT_EQ(ui.Level(), "#S2");
  });
  ASSERT_EQ(EventNames(), Strings{"CreateDocument"});
  EXPECT_EQ(level_at_event, "#S2");
  const Received& e = Events()[0];
  // The parent is the set's reference without the "#" that its key in the combo carries.
  EXPECT_EQ(e.Attr("Parent"), "S2");
  EXPECT_EQ(e.Attr("DiagramClass"), "PFD");
  // The first PFD template has no sheet size; the search stops there.
  EXPECT_EQ(e.Attr("SheetSizeOption"), "IsoA3Wide");
}

TEST_F(CreationTest, InsideASetItsDiagramTypeIsPreselectedAndFixed) {
  Answer(false);
  Run([&](Ui& ui) {
    ui.lookin.UserChoose("#S1");  // first document: PFD
    ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocument"));
    ui.lookin.UserChoose("#S2");  // empty set
    ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocument"));
  });
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].level, "#S1");
  EXPECT_EQ(opened[0].diagram, "PFD");
  EXPECT_FALSE(opened[0].diagram_enabled);
  EXPECT_EQ(opened[0].name, "Document1");  // the set's own names count
  EXPECT_EQ(opened[1].level, "#S2");
  // An empty set has no document to take a type from, so the first type in the list is proposed
  // and the box stays open to choice, as at the workgroup level.
  EXPECT_EQ(opened[1].diagram, "PID");
  EXPECT_TRUE(opened[1].diagram_enabled);
  EXPECT_TRUE(Events().empty());  // both cancelled
}

TEST_F(CreationTest, ChoosingTheWorkgroupFromASetGivesNoParent) {
  Answer(true, kWorkgroupName);
  Run([&](Ui& ui) {
    ui.lookin.UserChoose("#S1");
    ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocument"));
    EXPECT_EQ(ui.Level(), kWorkgroupName);
  });
  ASSERT_EQ(EventNames(), Strings{"CreateDocument"});
  // The parent follows the level chosen in the dialog, not the set it was opened from.
  EXPECT_EQ(Events()[0].Attr("Parent"), "<none>");
  EXPECT_EQ(Events()[0].Attr("DiagramClass"), "PFD");  // kept from the set, box disabled
}

TEST_F(CreationTest, AnEmptyCaseBoxRequestsTheDocumentWithoutACase) {
  struct Case {
    const char* what;
    bool workspace;
    Strings reports;
  };
  // Both rows end with an empty case box and the same request. They differ in the reports: a
  // missing workspace is passed over silently, while a workspace with no cases logs one error.
  for (const Case& c : {Case{"no workspace", false, {}},
                        Case{"no cases", true, {"RefreshClassCombo"}}}) {
    SCOPED_TRACE(c.what);
    Reset(kWorkgroup, {}, c.workspace);
    // Earlier logs and records are dropped so that the counts below cover this pass alone.
    errors_->logs.clear();
    opened.clear();
    Answer(true);
    Run([&](Ui& ui) { ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocument")); });
    EXPECT_EQ(Procedures(), c.reports);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].cases.empty());
    ASSERT_EQ(EventNames(), Strings{"CreateDocument"});
    EXPECT_EQ(Events()[0].Attr("Case"), "NIL");
    EXPECT_EQ(Events()[0].Attr("CaseName"), "<none>");
  }
}

TEST_F(CreationTest, TheCaseBoxListsMoreCasesThanASixteenBitCounterReaches) {
  std::vector<TestCatalog::Case> cases;
  // A signed sixteen-bit counter ends at 32767, so 40000 entries go well past it. The item data is
  // 100000 plus the number, which keeps it distinct from the index: index 39999 holds "Case 40000"
  // and 140000.
  for (int32_t i = 1; i <= 40000; ++i) cases.push_back({"Case " + std::to_string(i), 100000 + i});
  Reset(kWorkgroup, cases);
  errors_->logs.clear();
  dialog = [](frmDocNew& d) {
    ASSERT_EQ(d.cbCase.ListCount(), 40000);
    EXPECT_EQ(d.cbCase.ListIndex(), 0);
    EXPECT_EQ(d.cbCase.List(39999), "Case 40000");
    EXPECT_EQ(d.cbCase.ItemData(39999), 140000);
    EXPECT_TRUE(d.cbCase.UserChoose("Case 32768"));
    EXPECT_TRUE(d.cmdOK.UserClick());
  };
  Run([&](Ui& ui) { ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocument")); });
  // The message is evaluated only when the check fails, so logs[0] is not read from an empty list.
  EXPECT_TRUE(errors_->logs.empty()) << errors_->logs[0].procedure << ": " << errors_->logs[0].description;
  ASSERT_EQ(EventNames(), Strings{"CreateDocument"});
  // "Case 32768" was chosen, the first past the sixteen-bit limit: 100000 + 32768 = 132768.
  EXPECT_EQ(Events()[0].Attr("Case"), "132768");
}

TEST_F(CreationTest, WithoutDiagramTypesTheDialogIsNotShown) {
  // No templates at all and a template without a type must end alike. The cast gives both list
  // elements the type const char*; a bare nullptr would leave the loop's type undeducible.
  for (const char* templates : {static_cast<const char*>(nullptr), "<Templates><Template/></Templates>"}) {
    Reset(kWorkgroup, {{"Case A", 7}}, true, templates);
    errors_->logs.clear();
    // OK is scripted although no dialog is expected: one shown by mistake would then be likely to
    // send a request as well as raise the count.
    Answer(true);
    Run([&](Ui& ui) { ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocument")); });
    EXPECT_EQ(dialogs_shown_, 0);
    EXPECT_TRUE(Events().empty());
    ASSERT_EQ(errors_->logs.size(), 1u);
    EXPECT_EQ(errors_->logs[0].source + "/" + errors_->logs[0].procedure,
              "projDocManager.frmDocManager/NewDocument");
  }
}

TEST_F(CreationTest, DisplayWithNewDocOpensTheDialogOnTheFirstActivationOnly) {
  Answer(false);
  Run([&](Ui& ui) {
    // The dialog has already been shown and cancelled when this callback starts, with no click
    // from the test.
    EXPECT_EQ(dialogs_shown_, 1);
    // Another modal show over the window activates it again.
    ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocument"));
    // The second one belongs to the button. Had the renewed activation opened the dialog again,
    // the count would be 3.
    EXPECT_EQ(dialogs_shown_, 2);
    EXPECT_EQ(ui.window.StartUpMode(), 0);
  }, /*bNewDoc=*/true);
  EXPECT_EQ(dialogs_shown_, 2);
}

TEST_F(CreationTest, ProposedNamesSkipOnlyExactMatches) {
  // Document1..Document3000 except Document1234, plus near misses.
  std::string xml = "<Workgroup>";
  // 1234 is the only gap, so the search has to pass 1233 taken names to reach it.
  for (int i = 1; i <= 3000; ++i) {
    if (i == 1234) continue;
    xml += "<Document Name=\"Document" + std::to_string(i) + "\" ServerReference=\"R" +
           std::to_string(i) + "\" Status=\"1\"/>";
  }
  // If a near miss such as "Document01234" or "document1234" counted as taken, the proposal would
  // be 3001. The last name's twenty digits do not fit in 64 bits, so it also covers a number too
  // large to convert.
  for (const char* near : {"Document01234", "Document1234 ", "document1234", "Document+1234",
                           "Document", "Document99999999999999999999"})
    xml += std::string("<Document Name=\"") + near + "\" ServerReference=\"N" + near + "\" Status=\"1\"/>";
  // Only 1 and 2 are really taken. "Documentset3" differs in case, so 3 is still free; ignoring
  // case would give 4.
  for (const char* set : {"DocumentSet1", "DocumentSet2", "DocumentSet02", "Documentset3"})
    xml += std::string("<DocumentSet Name=\"") + set + "\" ServerReference=\"" + set + "\"/>";
  xml += "</Workgroup>";
  Reset(xml);
  Answer(false);
  Run([&](Ui& ui) {
    ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocument"));
    ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocumentSet"));
  });
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].name, "Document1234");
  ASSERT_EQ(EventNames(), Strings{"CreateDocumentSet"});
  EXPECT_EQ(Events()[0].Root().TagName(), "DocumentSet");
  EXPECT_EQ(Events()[0].Attr("Name"), "DocumentSet3");
  EXPECT_EQ(Events()[0].Attr("Parent"), kWorkgroupName);
}

TEST_F(CreationTest, ANameNoMessageCanCarryIsReportedAndNothingIsSent) {
  dialog = [](frmDocNew& d) {
    // The control character U+0001 is not allowed in XML 1.0. The hex escape ends at the "v"; a
    // following letter from a to f would be taken as part of it.
    EXPECT_TRUE(d.txtName.UserSetText("Over\x01view"));
    EXPECT_TRUE(d.cmdOK.UserClick());
  };
  Run([&](Ui& ui) { ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocument")); });
  EXPECT_TRUE(Events().empty());
  ASSERT_EQ(errors_->logs.size(), 1u);
  // The report comes from writing the element's state, not from the toolbar command, and the
  // description has to mention the attribute that failed.
  EXPECT_EQ(errors_->logs[0].source + "/" + errors_->logs[0].procedure, "projDocManager.QNDocElement/WriteState");
  EXPECT_EQ(errors_->logs[0].number, 5);
  EXPECT_NE(errors_->logs[0].description.find("Name"), std::string::npos) << errors_->logs[0].description;
}

TEST_F(CreationTest, NewDocumentSetIsRequestedWithTheNextFreeName) {
  // No dialog is scripted here, because the button requests a set directly under the proposed
  // name.
  Run([&](Ui& ui) { ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocumentSet")); });
  ASSERT_EQ(EventNames(), Strings{"CreateDocumentSet"});
  EXPECT_EQ(Events()[0].Attr("Name"), "DocumentSet3");
  EXPECT_EQ(Events()[0].Attr("Parent"), kWorkgroupName);
  EXPECT_TRUE(Events()[0].Root().ChildNodes().empty());
}

}  // namespace
}  // namespace qn::testing
