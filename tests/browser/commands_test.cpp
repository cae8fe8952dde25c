// The window's commands as the host sees them: open, the selection
// commands, both deletes, Cancel, and the two context menus.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/BrowserFixtures.h"

namespace qn::testing {
namespace {

using controls::kRightButton;
using Strings = std::vector<std::string>;

class CommandsTest : public BrowserHostTest {};

TEST_F(CommandsTest, OpenRaisesOpenDocumentForADocumentAndOpensASetInPlace) {
  Run([&](Ui& ui) {
    // No selected item (an empty level): nothing happens.
    ASSERT_TRUE(ui.lookin.UserChoose("#S2"));
    ASSERT_EQ(ui.list.SelectedItem(), nullptr);
    ui.cmdOpen.SetValue(true);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(ui.Level(), "#S2");
    ASSERT_TRUE(ui.lookin.UserChoose(kWorkgroupName));

    ui.Click("#D1#1");
    ASSERT_TRUE(ui.cmdOpen.UserClick());
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].name, "OpenDocument");
    EXPECT_EQ(Events()[0].id, DocManagerEvent::OpenDocument);
    EXPECT_EQ(Events()[0].Root().TagName(), "Document");
    EXPECT_EQ(Events()[0].Attr("ServerReference"), "D1");
    EXPECT_EQ(Events()[0].Attr("Name"), "Document1");

    // A set opens its level, with no event.
    ui.Click("#S1");
    ASSERT_TRUE(ui.cmdOpen.UserClick());
    EXPECT_EQ(Events().size(), 1u);
    EXPECT_EQ(ui.Level(), "#S1");
    EXPECT_NE(ui.list.FindItem("#D11#1"), nullptr);
  });
}

TEST_F(CommandsTest, DoubleClickOpensEvenWhenOpenIsDisabled) {
  Run([&](Ui& ui) {
    // D4 has neither Author nor Read: "&Open" is disabled for it.
    ui.Click("#D4#1");
    EXPECT_FALSE(ui.cmdOpen.Enabled());
    ASSERT_TRUE(ui.list.UserDoubleClickItem("#D4#1"));
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].name, "OpenDocument");
    EXPECT_EQ(Events()[0].Attr("ServerReference"), "D4");

    ASSERT_TRUE(ui.list.UserDoubleClickItem("#S2"));
    EXPECT_EQ(ui.Level(), "#S2");
    EXPECT_EQ(Events().size(), 1u);
  });
}

TEST_F(CommandsTest, OpenOnARowWhoseElementIsGoneDoesNothing) {
  Run([&](Ui& ui) {
    ui.Click("#D1#1");
    dm_->Workgroup()->Documents()->Remove(Variant("#D1#1"));
    ASSERT_TRUE(ui.cmdOpen.UserClick());
    EXPECT_TRUE(Events().empty());
  });
  EXPECT_TRUE(errors_->logs.empty());
}

// Each selection command: the entry chosen in the document menu, the event
// the host gets, and the selection it is given.
struct SelectionCase {
  const char* entry;
  const char* event;
  Strings keys;  // first plain click, the rest Ctrl+click
};

TEST_F(CommandsTest, MenuSelectionCommandsCarryEverySelectedRowInListOrder) {
  const std::vector<SelectionCase> cases = {
      {"mnuDocSubmit", "SubmitDocument", {"#D4#1", "#D1#1"}},
      {"mnuDocChecked", "CheckDocument", {"#D3#2"}},
      {"mnuDocIssue", "IssueDocument", {"#D5#3"}},
      {"mnuDocWithdraw", "WithdrawDocument", {"#D5#3", "#D3#2"}},
      {"mnuDocPublish", "PublishDocument", {"#D1#1", "#D3#2", "#D4#1"}},
      {"mnuDocPrint", "PrintDocument", {"#D5#3", "#D1#1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    Reset(kWorkgroup);
    Strings expected;
    Run([&](Ui& ui) {
      ui.Click(c.keys[0].c_str());
      for (size_t i = 1; i < c.keys.size(); ++i) ui.CtrlClick(c.keys[i].c_str());
      expected = ui.SelectedInListOrder();
      ASSERT_EQ(expected.size(), c.keys.size());
      platform_->QueueMenuChoice(c.entry);
      ui.RightClick(c.keys.back().c_str());
    });
    ASSERT_EQ(EventNames(), Strings{c.event});
    const Received& e = Events()[0];
    EXPECT_EQ(e.Root().TagName(), "Selection");
    EXPECT_EQ(e.SelectionRefs(), expected);
    // The hourglass shows while the host works, and goes afterwards.
    EXPECT_EQ(e.pointer, controls::kPointerHourglass);
    EXPECT_TRUE(errors_->logs.empty()) << errors_->logs[0].procedure;
  }
}

TEST_F(CommandsTest, PrintButtonWithNothingSelectedSendsAnEmptySelection) {
  Run([&](Ui& ui) {
    // A document enables "Print..."; an empty level keeps it so.
    ui.Click("#D1#1");
    ASSERT_TRUE(ui.lookin.UserChoose("#S2"));
    ASSERT_EQ(ui.list.SelectedCount(), 0);
    platform_->ClearRecords();
    ASSERT_TRUE(ui.cmdPrint.UserClick());
    EXPECT_EQ(ui.window.MousePointer(), controls::kPointerDefault);
  });
  ASSERT_EQ(EventNames(), Strings{"PrintDocument"});
  EXPECT_EQ(Events()[0].Root().TagName(), "Selection");
  EXPECT_TRUE(Events()[0].SelectionRefs().empty());
  Strings pointers;
  for (const auto& r : platform_->Records())
    if (auto* p = std::get_if<headless::PointerRecord>(&r)) pointers.push_back(std::to_string(p->pointer));
  EXPECT_EQ(pointers, (Strings{"11", "0"}));
}

// Both deletes ask once and send on Yes only: the document one carries every
// selected document, the set one the set alone (without its documents).
struct DeleteCase {
  const char* entry;
  Strings keys;  // first plain click, the rest Ctrl+click; the last is right-clicked
  const char* prompt;
  const char* title;
  const char* event;
  const char* root;
};

TEST_F(CommandsTest, DeletesAskOnceAndSendOnYes) {
  const std::vector<DeleteCase> cases = {
      {"mnuDocDelete", {"#D1#1", "#D3#2", "#D4#1"},
       "Are you sure you want to delete this diagram?", "Confirm Delete the Diagram",
       "DeleteDocument", "Selection"},
      {"mnuDocSetDelete", {"#S1"}, "Are you sure you want to delete this document set?",
       "Confirm Delete the Document Set", "DeleteDocumentSet", "DocumentSet"},
  };
  for (const auto& c : cases) {
    for (int32_t answer : {mb::kNo, mb::kYes}) {
      SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(answer));
      Reset(kWorkgroup);
      platform_->ClearRecords();
      Strings selected;
      Run([&](Ui& ui) {
        ui.Click(c.keys[0].c_str());
        for (size_t i = 1; i < c.keys.size(); ++i) ui.CtrlClick(c.keys[i].c_str());
        selected = ui.SelectedInListOrder();
        platform_->QueueAnswer(answer);
        platform_->QueueMenuChoice(c.entry);
        ui.RightClick(c.keys.back().c_str());
      });
      auto boxes = Boxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].prompt, c.prompt);
      EXPECT_EQ(boxes[0].title, c.title);
      EXPECT_EQ(boxes[0].buttons, mb::kYesNo | mb::kExclamation);
      if (answer == mb::kNo) {
        EXPECT_TRUE(Events().empty());
        continue;
      }
      ASSERT_EQ(EventNames(), Strings{c.event});
      const Received& e = Events()[0];
      EXPECT_EQ(e.Root().TagName(), c.root);
      if (std::string(c.root) == "Selection") {
        EXPECT_EQ(e.SelectionRefs(), selected);
        EXPECT_EQ(selected.size(), c.keys.size());
      } else {
        EXPECT_EQ("DocumentSet:" + e.Attr("ServerReference"), selected.at(0));
        EXPECT_TRUE(e.Root().ChildNodes().empty());
      }
    }
  }
}

// A row the user deselected keeps the focus, but it is no longer what the
// commands act on: the selected item is the focused row only while it is
// selected, else the first selected row.
constexpr const char* kIssuedAndSubmitted = R"(<Workgroup>
  <Document Name="Issued one" ServerReference="D9" Status="4" Privileges="3"/>
  <Document Name="Submitted one" ServerReference="D3" Status="2" Privileges="131"/>
</Workgroup>)";

TEST_F(CommandsTest, ADeselectedFocusedRowIsNeverTheSelectedItem) {
  Reset(kIssuedAndSubmitted);
  Run([&](Ui& ui) {
    ui.Click("#D9#4");
    ui.CtrlClick("#D3#2");
    ui.CtrlClick("#D3#2");  // deselected again; the focus stays on it
    ASSERT_EQ(ui.list.FocusedItem()->Key(), "#D3#2");
    ASSERT_EQ(ui.SelectedInListOrder(), Strings{"Document:D9"});
    // What the Issued document allows, not the Submitted one.
    EXPECT_FALSE(ui.menus.mnuDocDelete.Enabled());
    EXPECT_FALSE(ui.menus.mnuDocWithdraw.Enabled());
    EXPECT_FALSE(ui.menus.mnuDocChecked.Enabled());
    EXPECT_TRUE(ui.menus.mnuDocOpen.Enabled());
    ASSERT_TRUE(ui.cmdOpen.UserClick());
    ASSERT_EQ(EventNames(), Strings{"OpenDocument"});
    EXPECT_EQ(Events()[0].Attr("ServerReference"), "D9");
    Variant got = dm_->CurrentSelectionXML();
    auto doc = got.ObjectAs<xml::Document>();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->DocumentElement().GetAttribute("ServerReference").value_or(""), "D9");

    // Rename from the menu edits the selected row, not the focused one.
    platform_->QueueMenuChoice("mnuDocRename");
    ui.RightClick("#D9#4");
    ASSERT_TRUE(ui.list.IsEditing());
    EXPECT_EQ(ui.list.EditItem()->Key(), "#D9#4");
    ASSERT_TRUE(ui.list.UserEditLabel("Issued renamed"));
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[1].name, "ModifyDocument");
    EXPECT_EQ(Events()[1].Attr("ServerReference"), "D9");

    // Nothing selected: the get answers no document, Open does nothing and
    // Print sends an empty selection.
    ASSERT_TRUE(ui.list.UserClickEmpty());
    EXPECT_FALSE(dm_->CurrentSelectionXML().ObjectAs<xml::Document>());
    EXPECT_FALSE(ui.cmdOpen.Enabled());
    ui.cmdOpen.SetValue(true);  // the default button from code: still nothing
    ASSERT_TRUE(ui.cmdPrint.UserClick());
    ASSERT_EQ(Events().size(), 3u);
    EXPECT_EQ(Events()[2].name, "PrintDocument");
    EXPECT_TRUE(Events()[2].SelectionRefs().empty());
  });
  EXPECT_TRUE(errors_->logs.empty());
}

// The host's refresh rebuilds the list (whose first row is then weighed)
// and selects the user's rows again: the commands follow the rows selected
// in the end, never the first row the rebuild picked on the way.
TEST_F(CommandsTest, AfterARefreshTheCommandsFollowTheRestoredSelection) {
  Reset(R"(<Workgroup>
  <Document Name="A submitted" ServerReference="D3" Status="2" Privileges="131"/>
  <Document Name="B issued" ServerReference="D9" Status="4" Privileges="3"/>
</Workgroup>)");
  Run([&](Ui& ui) {
    ui.Click("#D9#4");
    ASSERT_FALSE(ui.menus.mnuDocDelete.Enabled());
    HostRefresh();
    ASSERT_EQ(ui.SelectedInListOrder(), Strings{"Document:D9"});
    EXPECT_FALSE(ui.menus.mnuDocDelete.Enabled());
    EXPECT_FALSE(ui.menus.mnuDocWithdraw.Enabled());
    EXPECT_TRUE(ui.menus.mnuDocOpen.Enabled());
    EXPECT_TRUE(ui.cmdOpen.Enabled());
  });
  EXPECT_TRUE(errors_->logs.empty());
}

// With an unnamed workgroup its Look-in entry has an empty key. Handing over
// a new workgroup must never leave the old one's rows or level behind.
constexpr const char* kFirst = R"(<Workgroup>
  <Document Name="Old" ServerReference="OLD" Status="1" Privileges="3"/></Workgroup>)";
constexpr const char* kSecond = R"(<Workgroup>
  <Document Name="New" ServerReference="NEW" Status="1" Privileges="3"/></Workgroup>)";

TEST_F(CommandsTest, AReplacedUnnamedWorkgroupLeavesNoRowsBehind) {
  Reset(kFirst);
  std::string empty;
  dm_->Name(empty);
  Variant first(std::string{kFirst}), second(std::string{kSecond});
  dm_->LoadWorkgroup(first);
  Run([&](Ui& ui) {
    EXPECT_EQ(ui.list.ItemCount(), 0);  // nothing current until the user chooses
    ASSERT_TRUE(ui.lookin.UserChooseIndex(1));
    ASSERT_NE(ui.list.FindItem("#OLD#1"), nullptr);
    // The host refreshes from inside a handler: the workgroup's level stays
    // open and shows the new rows.
    auto doc = xml::Document::Parse(kSecond);
    dm_->Refresh(doc);
    EXPECT_EQ(ui.list.FindItem("#OLD#1"), nullptr);
    ASSERT_NE(ui.list.FindItem("#NEW#1"), nullptr);
    EXPECT_EQ(ui.window.CurrentContainer(), std::static_pointer_cast<Object>(dm_->Workgroup()));
    ASSERT_TRUE(ui.list.UserDoubleClickItem("#NEW#1"));
    ASSERT_TRUE(ui.cmdCancel.UserClick());
  });
  ASSERT_EQ(EventNames(), (Strings{"OpenDocument", "Cancel"}));
  EXPECT_EQ(Events()[0].Attr("ServerReference"), "NEW");

  // Loaded again and displayed: no level, no rows, until the user chooses.
  dm_->LoadWorkgroup(first);
  Run([&](Ui& ui) {
    EXPECT_EQ(ui.window.CurrentContainer(), nullptr);
    EXPECT_EQ(ui.list.ItemCount(), 0);
    EXPECT_FALSE(dm_->CurrentSelectionXML().ObjectAs<xml::Document>());
    ASSERT_TRUE(ui.lookin.UserChooseIndex(1));
    EXPECT_NE(ui.list.FindItem("#OLD#1"), nullptr);
  });
  // Nothing failed; each Display said the workgroup has no name.
  ASSERT_EQ(errors_->logs.size(), 2u);
  for (const auto& log : errors_->logs) {
    EXPECT_EQ(log.procedure, "QNDocManager::Display");
    EXPECT_EQ(log.number, QNDocManager::kCallOrder);
  }
}

TEST_F(CommandsTest, CancelRaisesCancelUnlessARenameIsUnderWay) {
  Run([&](Ui& ui) {
    ASSERT_TRUE(ui.cmdCancel.UserClick());
    ASSERT_EQ(EventNames(), Strings{"Cancel"});
    EXPECT_FALSE(Events()[0].has_argument);
    EXPECT_TRUE(ui.window.IsShown());  // Cancel does not close the window

    // A rename from the menu, then Cancel pressed without taking the focus
    // from the list: it only ends the edit.
    ui.Click("#D1#1");
    platform_->QueueMenuChoice("mnuDocRename");
    ui.RightClick("#D1#1");
    ASSERT_TRUE(ui.list.IsEditing());
    ASSERT_TRUE(ui.window.LabelEditActive());
    int pending_runs = platform_->DoEventsCount();
    ASSERT_TRUE(ui.cmdCancel.UserPressByKey());
    EXPECT_EQ(EventNames(), Strings{"Cancel"});
    EXPECT_FALSE(ui.window.LabelEditActive());
    EXPECT_FALSE(ui.list.IsEditing());
    EXPECT_EQ(platform_->DoEventsCount(), pending_runs + 1);
    EXPECT_TRUE(ui.list.Enabled());
    EXPECT_TRUE(ui.list.HasFocus());
  });
}

// ---- Context menus

TEST_F(CommandsTest, RightClickPopsUpTheMenuOfTheSelection) {
  Run([&](Ui& ui) {
    // Empty space: the commands are refreshed, no menu.
    ui.Click("#D1#1");
    ASSERT_TRUE(ui.list.UserClickEmpty(kRightButton));
    EXPECT_FALSE(ui.cmdOpen.Enabled());
    EXPECT_TRUE(Popups().empty());

    // A left click refreshes the commands too, with no menu.
    ui.Click("#D1#1");
    EXPECT_TRUE(ui.cmdOpen.Enabled());
    EXPECT_TRUE(Popups().empty());

    ui.RightClick("#D1#1");
    ui.RightClick("#S1");
    ui.Click("#S1");
    ui.CtrlClick("#D3#2");
    ui.RightClick("#D3#2");  // a selected row: the mixed selection stays
  });
  auto popups = Popups();
  ASSERT_EQ(popups.size(), 3u);
  EXPECT_EQ(popups[0].menu, "mnuDocCommandsPopUp");
  EXPECT_TRUE(popups[0].at_mouse);
  EXPECT_EQ(popups[0].over, "frmDocManager");
  // Document1: Current, Author + Read + Print, writable.
  EXPECT_EQ(popups[0].enabled, (Strings{"mnuDocOpen", "mnuDocPublish", "mnuDocPrint", "mnuDocDelete",
                                        "mnuDocRename", "mnuDocStatus", "mnuDocSubmit"}));
  EXPECT_EQ(popups[1].menu, "mnuDocSetCommandsPopUp");
  EXPECT_EQ(popups[1].enabled, (Strings{"mnuDocSetOpen", "mnuDocSetDelete", "mnuDocSetRename"}));
  EXPECT_EQ(popups[2].menu, "mnuDocCommandsPopUp");
  EXPECT_EQ(popups[2].enabled, Strings{"mnuDocStatus"});
}

TEST_F(CommandsTest, CommandsToolPopsUpRightAlignedBelowTheTool) {
  Run([&](Ui& ui) {
    ui.list.UserClickEmpty();
    ASSERT_TRUE(ui.toolbar.UserClickButton("Commands"));
    EXPECT_TRUE(Popups().empty());

    controls::ToolButton& tool = ui.toolbar.Item("Commands");
    const double x = std::nearbyint(ui.toolbar.Left() + tool.Left() + tool.Width());
    const double y = std::nearbyint(ui.toolbar.Top() + tool.Top() + tool.Height());
    ui.Click("#D5#3");
    platform_->QueueMenuChoice("mnuDocIssue");
    ASSERT_TRUE(ui.toolbar.UserClickButton("Commands"));
    auto popups = Popups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].menu, "mnuDocCommandsPopUp");
    EXPECT_EQ(popups[0].align, "right");
    EXPECT_FALSE(popups[0].at_mouse);
    EXPECT_EQ(popups[0].point.x, x);
    EXPECT_EQ(popups[0].point.y, y);

    ui.Click("#S2");
    platform_->QueueMenuChoice("mnuDocSetOpen");
    ASSERT_TRUE(ui.toolbar.UserClickButton("Commands"));
    EXPECT_EQ(Popups().back().menu, "mnuDocSetCommandsPopUp");
    EXPECT_EQ(ui.Level(), "#S2");
  });
  ASSERT_EQ(EventNames(), Strings{"IssueDocument"});
  EXPECT_EQ(Events()[0].SelectionRefs(), Strings{"Document:D5"});
}

// The anchor is rounded to whole twips, halves to even, as any measure the
// window turns into a whole number.
TEST_F(CommandsTest, CommandsToolAnchorIsRoundedHalvesToEven) {
  Run([&](Ui& ui) {
    controls::ToolButton& tool = ui.toolbar.Item("Commands");
    const double right = tool.Left() + tool.Width();
    const double bottom = tool.Top() + tool.Height();
    ASSERT_EQ(right, std::floor(right));
    ASSERT_EQ(bottom, std::floor(bottom));
    // Place the toolbar so that the corner falls on .5 in x and y; with an
    // odd whole part in x and an even one in y, the two round apart.
    const double left = 4680.5 - (std::fmod(4680 + right, 2) == 0 ? 1 : 0);
    const double top = 80.5 - (std::fmod(80 + bottom, 2) == 1 ? 1 : 0);
    ui.toolbar.Move(left, top, ui.toolbar.Width(), ui.toolbar.Height());
    const double x = left + right, y = top + bottom;
    ASSERT_EQ(std::fmod(x - 0.5, 2), 1);  // odd + .5: rounds up
    ASSERT_EQ(std::fmod(y - 0.5, 2), 0);  // even + .5: rounds down
    ui.Click("#D1#1");
    ASSERT_TRUE(ui.toolbar.UserClickButton("Commands"));
    auto popups = Popups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].point.x, x + 0.5);
    EXPECT_EQ(popups[0].point.y, y - 0.5);
  });
}

TEST_F(CommandsTest, SetMenuPrintNeverActsAndDocumentMenuOpenOpens) {
  Run([&](Ui& ui) {
    platform_->QueueMenuChoice("mnuDocSetPrint");
    ui.RightClick("#S1");
    EXPECT_NE(Popups().back().note, "");  // refused: disabled
    // Even chosen directly, the entry does nothing.
    ui.menus.mnuDocSetPrint.SetEnabled(true);
    EXPECT_TRUE(ui.menus.mnuDocSetCommandsPopUp.UserChooseIn("mnuDocSetPrint"));
    EXPECT_EQ(ui.Level(), kWorkgroupName);

    platform_->QueueMenuChoice("mnuDocOpen");
    ui.RightClick("#D3#2");
  });
  ASSERT_EQ(EventNames(), Strings{"OpenDocument"});
  EXPECT_EQ(Events()[0].Attr("ServerReference"), "D3");
  EXPECT_TRUE(errors_->logs.empty());
}

}  // namespace
}  // namespace qn::testing
