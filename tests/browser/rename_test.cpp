// Renaming in place, from the menus and by clicking the selected row's label.
#include <gtest/gtest.h>

#include "model/QNDocElements.h"
#include "tests/support/BrowserFixtures.h"

namespace qn::testing {
namespace {

using Strings = std::vector<std::string>;

// The helpers read the two sides a rename touches besides the list: what the platform recorded and
// what the element in the workgroup holds. Row keys join reference and status, so "#D1#1" is the
// document with ServerReference "D1" and Status "1".
class RenameTest : public BrowserHostTest {
 protected:
  // Picks the debug lines out of the platform's mixed records and keeps their order, so a test can
  // compare the whole trace at once.
  Strings DebugLines() const {
    Strings out;
    for (const auto& r : platform_->Records())
      if (auto* d = std::get_if<headless::DebugRecord>(&r)) out.push_back(d->line);
    return out;
  }
  // Uses the row's key to reach the element behind it, since the row text and the element's name
  // can differ after a rename.
  QNDocElementPtr Loose(const char* key) const {
    return dm_->Workgroup()->Documents()->Item(Variant(key));
  }
};

// The menu choice is queued before the right click because the click itself opens the menu and
// takes the queued answer. By the time RightClick returns, the editor is already open.
TEST_F(RenameTest, DocumentFromTheMenuSetsTheNameAndKeepsTheOldLabel) {
  Run([&](Ui& ui) {
    ui.Click("#D1#1");
    platform_->QueueMenuChoice("mnuDocRename");
    ui.RightClick("#D1#1");
    ASSERT_TRUE(ui.list.IsEditing());
    EXPECT_TRUE(ui.window.LabelEditActive());
    EXPECT_EQ(ui.list.LabelEdit(), controls::kLabelEditManual);
    ASSERT_TRUE(ui.list.UserEditLabel("Pump overview"));
    EXPECT_FALSE(ui.window.LabelEditActive());
    // The typed text reaches the element and the message but not the row, which still reads
    // "Document1" while the element reads "Pump overview".
    EXPECT_EQ(ui.list.Item("#D1#1").Text(), "Document1");
  });
  // The comparison is exact, including the space at the end of the line.
  EXPECT_EQ(DebugLines(), Strings{"Renaming stuff "});
  ASSERT_EQ(EventNames(), Strings{"ModifyDocument"});
  EXPECT_EQ(Events()[0].Root().TagName(), "Document");
  EXPECT_EQ(Events()[0].Attr("Name"), "Pump overview");
  EXPECT_EQ(Events()[0].Attr("ServerReference"), "D1");
  EXPECT_EQ(Loose("#D1#1")->Name(), "Pump overview");
}

TEST_F(RenameTest, NameXmlCannotCarryIsReportedByTheRenameAndSendsNothing) {
  // Three ways to be unfit for XML: a control character, U+FFFE written in UTF-8, and the byte FF,
  // which can't occur in UTF-8 at all.
  for (const char* bad : {"Over\x01view", "Over\xef\xbf\xbeview", "Over\xffview"}) {
    SCOPED_TRACE(bad);
    // Logs and events are emptied on each pass because the counts below are exact: one report for
    // the document and one for the set.
    errors_->logs.clear();
    host_->events.clear();
    Run([&](Ui& ui) {
      ui.Click("#D1#1");
      platform_->QueueMenuChoice("mnuDocRename");
      ui.RightClick("#D1#1");
      // The list itself accepts the text and returns true; the refusal comes from the handler that
      // runs when the edit ends.
      ASSERT_TRUE(ui.list.UserEditLabel(bad));
      platform_->QueueMenuChoice("mnuDocSetRename");
      ui.RightClick("#S1");
      ASSERT_TRUE(ui.list.UserEditLabel(bad));
    });
    EXPECT_TRUE(Events().empty());
    ASSERT_EQ(errors_->logs.size(), 2u);
    for (const auto& log : errors_->logs) {
      EXPECT_EQ(log.procedure, "lstElements_AfterLabelEdit");
      EXPECT_EQ(log.number, 5);
      EXPECT_NE(log.description.find("Name"), std::string::npos) << log.description;
    }
    EXPECT_EQ(Loose("#D1#1")->Name(), "Document1");
    EXPECT_EQ(dm_->Workgroup()->DocumentSets()->Item(Variant("#S1"))->Name(), "DocumentSet1");
  }
  // Tab and line breaks can be carried: they reach the host as they are.
  Run([&](Ui& ui) {
    ui.Click("#D1#1");
    platform_->QueueMenuChoice("mnuDocRename");
    ui.RightClick("#D1#1");
    ASSERT_TRUE(ui.list.UserEditLabel("Over\tview\r\n2"));
  });
  ASSERT_EQ(EventNames(), Strings{"ModifyDocument"});
  // Parsing the message again is the real test. An XML reader turns a raw tab or line break in an
  // attribute into a space, so the name only survives if it was written as character references.
  auto reread = xml::Document::Parse(Events()[0].message->Xml());
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->DocumentElement().GetAttribute("Name"), "Over\tview\r\n2");
}

TEST_F(RenameTest, SetFromTheMenuNeedsNoPrivilegeAndWritesNoDocuments) {
  Run([&](Ui& ui) {
    platform_->QueueMenuChoice("mnuDocSetRename");
    ui.RightClick("#S1");
    ASSERT_TRUE(ui.list.IsEditing());
    ASSERT_TRUE(ui.list.UserEditLabel("Pumps"));
    EXPECT_EQ(ui.list.Item("#S1").Text(), "DocumentSet1");
  });
  EXPECT_TRUE(DebugLines().empty());  // only the document handler traces
  ASSERT_EQ(EventNames(), Strings{"ModifyDocumentSet"});
  EXPECT_EQ(Events()[0].Root().TagName(), "DocumentSet");
  EXPECT_EQ(Events()[0].Attr("Name"), "Pumps");
  // The set goes out with its own attributes only, without the documents it contains.
  EXPECT_TRUE(Events()[0].Root().ChildNodes().empty());
  EXPECT_EQ(dm_->Workgroup()->DocumentSets()->Item(Variant("#S1"))->Name(), "Pumps");
}

TEST_F(RenameTest, ClickingTheSelectedLabelRenamesAndTheSameNameStillAsks) {
  Run([&](Ui& ui) {
    ui.Click("#D3#2");  // Submitted, Author: automatic label editing
    EXPECT_EQ(ui.list.LabelEdit(), controls::kLabelEditAutomatic);
    ui.SlowClickLabel("#D3#2");
    ASSERT_TRUE(ui.list.IsEditing());
    // Document3 is already the name, so this shows that ending an edit raises the event without
    // comparing old and new text.
    ASSERT_TRUE(ui.list.UserEditLabel("Document3"));
  });
  ASSERT_EQ(EventNames(), Strings{"ModifyDocument"});
  EXPECT_EQ(Events()[0].Attr("Name"), "Document3");
}

TEST_F(RenameTest, WithoutAuthorTheEditIsRefusedAtItsStart) {
  Run([&](Ui& ui) {
    ui.Click("#D4#1");  // no privileges
    EXPECT_EQ(ui.list.LabelEdit(), controls::kLabelEditManual);
    // The menu entry and the label mode must agree: the row offers neither way into an edit.
    EXPECT_FALSE(ui.menus.mnuDocRename.Enabled());
    ui.SlowClickLabel("#D4#1");
    EXPECT_FALSE(ui.list.IsEditing());
    // Started all the same from code: refused by the start handler.
    ui.list.StartLabelEdit();
    EXPECT_FALSE(ui.list.IsEditing());
    EXPECT_FALSE(ui.window.LabelEditActive());
  });
  EXPECT_TRUE(Events().empty());
}

TEST_F(RenameTest, APrivilegeLostDuringTheEditDropsTheRequest) {
  Run([&](Ui& ui) {
    ui.Click("#D1#1");
    ui.SlowClickLabel("#D1#1");
    ASSERT_TRUE(ui.list.IsEditing());
    // The element reads itself again, now without Author; the row stays.
    auto doc = xml::Document::Parse(
        R"(<Document Name="Document1" ServerReference="D1" Status="1" Privileges="2"/>)");
    // ReadState changes the privileges while the editor is open, so the check made when the edit
    // began no longer holds and has to be made again when it ends.
    Variant element = xml::ToVariant(doc->DocumentElement());
    ASSERT_TRUE(Loose("#D1#1")->ReadState(element, false));
    ASSERT_TRUE(ui.list.UserEditLabel("Renamed"));
    EXPECT_FALSE(ui.window.LabelEditActive());
  });
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(Loose("#D1#1")->Name(), "Document1");
}

TEST_F(RenameTest, MenuRenameOnTheWrongKindOfRowDoesNothing) {
  Run([&](Ui& ui) {
    // The document entry chosen while a set is selected, and the set entry
    // while a document is: neither starts an edit.
    ui.RightClick("#S1");  // the set menu, dismissed
    // Enabling the entry by hand lets the choice reach its handler, so it is the handler's own
    // look at the selected row that is tested and not the disabled entry.
    ui.menus.mnuDocRename.SetEnabled(true);
    EXPECT_TRUE(ui.menus.mnuDocCommandsPopUp.UserChooseIn("mnuDocRename"));
    EXPECT_FALSE(ui.list.IsEditing());
    ui.RightClick("#D1#1");  // the document menu, dismissed
    ui.menus.mnuDocSetRename.SetEnabled(true);
    EXPECT_TRUE(ui.menus.mnuDocSetCommandsPopUp.UserChooseIn("mnuDocSetRename"));
    EXPECT_FALSE(ui.list.IsEditing());
  });
  EXPECT_TRUE(Events().empty());
}

TEST_F(RenameTest, ADoubleClickOnTheSelectedRowOpensItAndStartsNoEdit) {
  Run([&](Ui& ui) {
    ui.Click("#D1#1");
    // The platform reports the first press as a label click, the second as
    // the double click.
    ASSERT_TRUE(ui.list.UserClickLabel("#D1#1"));
    ASSERT_TRUE(ui.list.UserDoubleClickItem("#D1#1"));
    // An edit begun by a label click opens late, so the wait gives it time to appear; checking at
    // once could pass too early.
    ui.Wait(std::chrono::seconds(2));
    EXPECT_FALSE(ui.list.IsEditing());
  });
  EXPECT_EQ(EventNames(), Strings{"OpenDocument"});
}

TEST_F(RenameTest, CancelDuringARenameEndsItAndTheNextCancelCancels) {
  Run([&](Ui& ui) {
    ui.Click("#D1#1");
    ui.SlowClickLabel("#D1#1");
    ASSERT_TRUE(ui.list.IsEditing());
    ASSERT_TRUE(ui.list.UserTypeInEditor("Typed"));
    // The first Cancel is spent on the edit: the typed text is dropped, the window stays, and no
    // event is raised. Only the second one reaches the host.
    ASSERT_TRUE(ui.cmdCancel.UserClick());
    EXPECT_FALSE(ui.list.IsEditing());
    EXPECT_FALSE(ui.window.LabelEditActive());
    EXPECT_TRUE(ui.window.IsShown());
    EXPECT_TRUE(ui.list.HasFocus());
    EXPECT_TRUE(Events().empty());
    ASSERT_TRUE(ui.cmdCancel.UserClick());
    EXPECT_EQ(EventNames(), Strings{"Cancel"});
    // An edit abandoned with Escape is over: Cancel cancels at once.
    ui.Click("#D1#1");
    ui.SlowClickLabel("#D1#1");
    ASSERT_TRUE(ui.list.UserAbandonEdit());
    ASSERT_TRUE(ui.cmdCancel.UserClick());
    EXPECT_EQ(EventNames(), (Strings{"Cancel", "Cancel"}));
  });
  EXPECT_EQ(Loose("#D1#1")->Name(), "Document1");
}

TEST_F(RenameTest, ClickingAwayOrMovingTheFocusAppliesTheTypedName) {
  Run([&](Ui& ui) {
    ui.Click("#D1#1");
    ui.SlowClickLabel("#D1#1");
    ASSERT_TRUE(ui.list.UserTypeInEditor("By a click"));
    // Clicking another row ends the edit as Enter would, so the typed name is sent. Moving the
    // focus to the text box below does the same.
    ui.Click("#D3#2");
    EXPECT_FALSE(ui.window.LabelEditActive());
    ui.SlowClickLabel("#D3#2");
    ASSERT_TRUE(ui.list.UserTypeInEditor("By the focus"));
    ASSERT_TRUE(ui.window.Get<controls::TextBox>("txtDocName").UserFocus());
    EXPECT_FALSE(ui.list.IsEditing());
  });
  ASSERT_EQ(EventNames(), (Strings{"ModifyDocument", "ModifyDocument"}));
  EXPECT_EQ(Events()[0].Attr("Name"), "By a click");
  EXPECT_EQ(Events()[1].Attr("Name"), "By the focus");
}

TEST_F(RenameTest, F2RenamesWhereTheRenameEntryIsEnabled) {
  struct Case {
    const char* key;
    bool edits;
  };
  // A document with Author, a set (no privilege needed), a document without
  // privileges (its entry is disabled).
  for (const Case c : {Case{"#D1#1", true}, Case{"#S1", true}, Case{"#D4#1", false}}) {
    SCOPED_TRACE(c.key);
    // Each case runs in a window of its own, so no selection or open editor carries over from the
    // one before.
    Run([&](Ui& ui) {
      ui.Click(c.key);
      ASSERT_TRUE(ui.list.UserKeyPress(controls::kKeyF2));
      EXPECT_EQ(ui.list.IsEditing(), c.edits);
      EXPECT_EQ(ui.window.LabelEditActive(), c.edits);
      // Shift+F2 is not F2.
      (void)ui.list.UserAbandonEdit();
      // The edit was abandoned just before, so an open editor here could only come from Shift+F2.
      ASSERT_TRUE(ui.list.UserKeyPress(controls::kKeyF2, controls::kShiftMask));
      EXPECT_FALSE(ui.list.IsEditing());
    });
  }
  EXPECT_TRUE(Events().empty());
}

// The sort may move a renamed row out of sight: the refresh that shows the
// user's own new name scrolls its row into view, a colleague's rename does
// not move the scroll.
TEST_F(RenameTest, TheRowTheUserRenamedIsScrolledIntoViewOnceItsNameShows) {
  auto refresh_with = [&](std::vector<std::pair<std::string, std::string>> names) {
    std::string xml = workgroup_xml_;
    for (const auto& [from, to] : names) xml.replace(xml.find(from), from.size(), to);
    auto doc = xml::Document::Parse(xml);
    dm_->Refresh(doc);
  };
  const std::pair<std::string, std::string> colleague{"Name=\"Document3\"", "Name=\"Zz colleague\""},
      mine{"Name=\"Document1\"", "Name=\"Zz mine\""};
  Run([&](Ui& ui) {
    ui.Click("#D1#1");
    const std::string before = ui.list.LastEnsuredVisible();
    refresh_with({colleague});
    EXPECT_EQ(ui.list.LastEnsuredVisible(), before);
    ASSERT_TRUE(ui.list.UserKeyPress(controls::kKeyF2));
    ASSERT_TRUE(ui.list.UserEditLabel("Zz mine"));
    refresh_with({colleague});  // a refresh before the host has the new name
    EXPECT_EQ(ui.list.LastEnsuredVisible(), before);
    refresh_with({colleague, mine});
    EXPECT_EQ(ui.list.LastEnsuredVisible(), "#D1#1");
    EXPECT_EQ(ui.list.SelectedItem()->Key(), "#D1#1");
  });
}

}  // namespace
}  // namespace qn::testing
