// The Look-in box, the current level, and opening a level for the host.
#include "tests/support/BrowserFixtures.h"

namespace qn::browser_testing {
namespace {

// Set entries are keyed by "#" plus the server reference, while the workgroup entry is keyed by
// its plain name. The tests below rely on both forms.
TEST_F(BrowserTest, LookInListsTheWorkgroupThenItsSetsAndOpensTheWorkgroup) {
  Open();
  controls::ImageCombo& box = lookin();
  ASSERT_EQ(box.Count(), 3);
  struct Entry {
    std::string key, text, image;
    int indentation;
  };
  const std::vector<Entry> expected = {{"Plant", "Plant", "Workgroup", 0},
                                       {"#S1", "Pumps", "DocumentSet", 1},
                                       {"#S2", "Valves", "DocumentSet", 1}};
  // Combo items count from 1 and the vector from 0, so item 1 is checked against expected[0] and
  // item 3 against expected[2].
  for (int i = 1; i <= 3; ++i) {
    const Entry& e = expected[static_cast<size_t>(i - 1)];
    EXPECT_EQ(box.Item(i).Key(), e.key);
    EXPECT_EQ(box.Item(i).Text(), e.text);
    EXPECT_EQ(box.Item(i).Image(), e.image);
    EXPECT_EQ(box.Item(i).SelImage(), e.image);
    EXPECT_EQ(box.Item(i).Indentation(), e.indentation);
  }
  // This compares addresses, so the selection must be the box's own first item and not an equal
  // copy.
  EXPECT_EQ(box.SelectedItem(), &box.Item(1));
  EXPECT_EQ(w->CurrentContainer(), w->WorkGroup());
  // Sets come before loose documents: two sets, then three documents. These are the five rows that
  // later tests count.
  EXPECT_EQ(Rows(), (Strings{"Pumps", "Valves", "Main pump", "Pump 01", "Valve"}));
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(BrowserTest, ChoosingASetShowsItsDocumentsAndUpOneLevelReturns) {
  Open();
  ASSERT_TRUE(lookin().UserChoose("#S1"));
  EXPECT_EQ(Rows(), (Strings{"P-101", "P-102"}));
  // A new set can be created only at the workgroup level here; the button comes back after the
  // step up.
  EXPECT_FALSE(toolbar().Item("NewDocumentSet").Enabled());

  ASSERT_TRUE(toolbar().UserClickButton("UpOneLevel"));
  EXPECT_EQ(lookin().SelectedItem()->Key(), "Plant");
  EXPECT_EQ(w->CurrentContainer(), w->WorkGroup());
  EXPECT_EQ(Rows().size(), 5u);
  EXPECT_TRUE(toolbar().Item("NewDocumentSet").Enabled());

  // Already at the top: nothing changes and nothing is reported.
  ASSERT_TRUE(toolbar().UserClickButton("UpOneLevel"));
  EXPECT_EQ(Rows().size(), 5u);
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(BrowserTest, AWorkgroupWithAnEmptyNameOpensNoLevel) {
  // The last argument is the workgroup's name, which also becomes the key of its combo entry. The
  // box is still filled, but nothing gets selected.
  Open(kWorkgroup, true, "");
  EXPECT_EQ(lookin().Count(), 3);
  EXPECT_EQ(lookin().SelectedItem(), nullptr);
  EXPECT_EQ(w->CurrentContainer(), nullptr);
  EXPECT_EQ(list().ItemCount(), 0);
  EXPECT_FALSE(toolbar().Item("Commands").Enabled());
  EXPECT_EQ(TakeReports(), Strings{});
  // With the empty name as its key the workgroup entry still opens the top.
  ASSERT_TRUE(lookin().UserChooseIndex(1));
  EXPECT_EQ(w->CurrentContainer(), w->WorkGroup());
}

TEST_F(BrowserTest, NoWorkgroupLeavesEverythingEmptyWithOneReport) {
  // The window is set up by hand here, since it has to be shown with a null workgroup.
  w->AllowAllDocumentStatii(true);
  w->WorkGroup(nullptr);
  w->Show();
  EXPECT_EQ(lookin().Count(), 0);
  EXPECT_EQ(list().ItemCount(), 0);
  // A report reads source, procedure, number and description, joined by bars. Taking it here also
  // clears it, so the next check sees only the button's own report.
  EXPECT_EQ(TakeReports(),
            Strings{"projDocManager.basDocManager|LoadHierarchyCombo|91|"
                    "Object variable or With block variable not set"});
  // Up one level on the empty box fails and reports.
  ASSERT_TRUE(toolbar().UserClickButton("UpOneLevel"));
  ASSERT_EQ(TakeReports(), Strings{"projDocManager.frmDocManager|ButtonUpOneLevel|35600|"
                                   "Index out of bounds"});
}

TEST_F(BrowserTest, SetDocContainerOpensLevelsAndReportsAnUnknownOne) {
  Open();
  // The caller passes the bare server reference and the "#" is added inside: "S2" selects "#S2",
  // and "S9" is reported as "#S9".
  w->SetDocContainer("S2");
  EXPECT_EQ(lookin().SelectedItem()->Key(), "#S2");
  EXPECT_EQ(std::dynamic_pointer_cast<QNDocSetElement>(w->CurrentContainer())->Name(), "Valves");
  EXPECT_EQ(list().ItemCount(), 0);

  // An empty reference means the workgroup itself.
  w->SetDocContainer("");
  EXPECT_EQ(w->CurrentContainer(), w->WorkGroup());
  EXPECT_EQ(list().ItemCount(), 5);
  EXPECT_EQ(TakeReports(), Strings{});

  w->SetDocContainer("S9");
  // This has to be an ASSERT, because logs[0] is read next and must exist.
  ASSERT_EQ(errors->logs.size(), 1u);
  const LogEntry& e = errors->logs[0];
  EXPECT_EQ(e.source, "frmDocManager");
  EXPECT_EQ(e.description, "Item #S9 not found");
  EXPECT_EQ(e.procedure, "SetDocContainer");
  EXPECT_EQ(e.number, 0);
  EXPECT_EQ(e.style, 48);
  // A failed lookup leaves the level and its rows as they were.
  EXPECT_EQ(w->CurrentContainer(), w->WorkGroup());
  EXPECT_EQ(list().ItemCount(), 5);
}

TEST_F(BrowserTest, FindObjectInContainerLooksOnlyAtTheCurrentLevel) {
  Open();
  EXPECT_TRUE(std::dynamic_pointer_cast<QNDocSetElement>(w->FindObjectInContainer("#S1")));
  // A document key joins reference and status, so D1 with status 1 is "#D1#1".
  EXPECT_TRUE(std::dynamic_pointer_cast<QNDocElement>(w->FindObjectInContainer("#D1#1")));
  // D11 lies inside set S1, so it is found only once that level is open.
  EXPECT_EQ(w->FindObjectInContainer("#D11#1"), nullptr);
  EXPECT_EQ(w->FindObjectInContainer("#D1#2"), nullptr);  // the status is part of the key
  w->SetDocContainer("S1");
  EXPECT_TRUE(w->FindObjectInContainer("#D11#1"));
  EXPECT_EQ(w->FindObjectInContainer("#S1"), nullptr);
  EXPECT_EQ(w->FindObjectInContainer("#D1#1"), nullptr);
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(BrowserTest, ASetKeyEqualToTheWorkgroupNameIsTakenForTheWorkgroup) {
  // The set's key "#X" is the workgroup's name: the entry cannot be added
  // twice, and the name means the workgroup.
  Open(R"(<Workgroup><DocumentSet Name="Odd" ServerReference="X"/>
          <Document Name="Loose" ServerReference="L" Status="1"/></Workgroup>)",
       true, "#X");
  EXPECT_EQ(w->CurrentContainer(), w->WorkGroup());
  // The set is still listed as a row although its combo entry was refused, so the duplicate key
  // costs one report and not the contents of the level.
  EXPECT_EQ(Rows(), (Strings{"Odd", "Loose"}));
  EXPECT_EQ(TakeReports(), Strings{"projDocManager.basDocManager|RefreshHierarchyCombo|35602|"
                                   "Key is not unique in collection"});
}

}  // namespace
}  // namespace qn::browser_testing
