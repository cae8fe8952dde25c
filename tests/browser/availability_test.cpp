// Which buttons, menu entries and tools the selection allows.
#include "tests/browser/browser_fixture.h"

namespace qn::browser_testing {
namespace {

class AvailabilityTest : public BrowserTest {
 protected:
  // Everything EnableCommands sets that is enabled now, by name
  // ("LabelEdit" for automatic label editing).
  Strings Enabled() {
    Strings out;
    if (button("cmdOpen").Enabled()) out.push_back("cmdOpen");
    if (button("cmdPrint").Enabled()) out.push_back("cmdPrint");
    if (list().LabelEdit() == controls::kLabelEditAutomatic) out.push_back("LabelEdit");
    frmPopUpMenus& m = *w->PopUpMenus();
    for (controls::Menu* entry :
         {&m.mnuDocOpen, &m.mnuDocPublish, &m.mnuDocPrint, &m.mnuDocDelete, &m.mnuDocRename,
          &m.mnuDocSubmit, &m.mnuDocChecked, &m.mnuDocIssue, &m.mnuDocWithdraw,
          &m.mnuDocSetOpen, &m.mnuDocSetPrint, &m.mnuDocSetDelete, &m.mnuDocSetRename})
      if (entry->Enabled()) out.push_back(entry->Name());
    return out;
  }
};

// Privileges: Author 1, Read 2, Check 128, Issue 256.
struct OneDocument {
  const char* status;
  int privileges;
  bool read_only;
  Strings enabled;
  bool fails = false;  // the status step fails and is reported
};

TEST_F(AvailabilityTest, OneDocumentByStatusAndPrivileges) {
  const OneDocument cases[] = {
      {"1", 3, false,
       {"cmdOpen", "cmdPrint", "LabelEdit", "mnuDocOpen", "mnuDocPublish", "mnuDocPrint",
        "mnuDocDelete", "mnuDocRename", "mnuDocSubmit"}},
      {"1", 1, true, {"cmdOpen", "cmdPrint", "mnuDocOpen", "mnuDocPrint"}},
      {"1", 0, false, {"cmdPrint", "mnuDocPrint"}},
      {"2", 1 | 128, true,
       {"cmdOpen", "cmdPrint", "LabelEdit", "mnuDocOpen", "mnuDocPrint", "mnuDocDelete",
        "mnuDocRename", "mnuDocChecked", "mnuDocWithdraw"}},
      {"2", 2, false,
       {"cmdOpen", "cmdPrint", "mnuDocOpen", "mnuDocPublish", "mnuDocPrint", "mnuDocWithdraw"}},
      {"3", 1 | 256, false,
       {"cmdOpen", "cmdPrint", "LabelEdit", "mnuDocOpen", "mnuDocPrint", "mnuDocDelete",
        "mnuDocRename", "mnuDocIssue", "mnuDocWithdraw"}},
      {"3", 1, false,
       {"cmdOpen", "cmdPrint", "LabelEdit", "mnuDocOpen", "mnuDocPrint", "mnuDocDelete",
        "mnuDocRename", "mnuDocWithdraw"}},
      {"4", 3, false,
       {"cmdOpen", "cmdPrint", "LabelEdit", "mnuDocOpen", "mnuDocPublish", "mnuDocPrint",
        "mnuDocRename"}},
      {"0", 1, false,
       {"cmdOpen", "cmdPrint", "LabelEdit", "mnuDocOpen", "mnuDocPrint", "mnuDocDelete",
        "mnuDocRename"}},
      {" 2 ", 1, false,
       {"cmdOpen", "cmdPrint", "LabelEdit", "mnuDocOpen", "mnuDocPrint", "mnuDocDelete",
        "mnuDocRename", "mnuDocWithdraw"}},
      {"", 3, false,
       {"cmdOpen", "cmdPrint", "mnuDocOpen", "mnuDocPublish", "mnuDocPrint"}, /*fails=*/true},
  };
  for (const OneDocument& c : cases) {
    SCOPED_TRACE(std::string("status '") + c.status + "' privileges " +
                 std::to_string(c.privileges) + (c.read_only ? " read-only" : ""));
    w = frmDocManager::New();
    Open(std::string("<Workgroup><Document Name=\"D\" ServerReference=\"D\" Status=\"") + c.status +
         "\" Privileges=\"" + std::to_string(c.privileges) + "\"" +
         (c.read_only ? " ReadOnly=\"True\"" : "") + "/></Workgroup>");
    TakeReports();
    ASSERT_TRUE(list().UserClickItem(std::string("#D#") + c.status));
    EXPECT_EQ(Enabled(), c.enabled);
    if (c.fails)
      EXPECT_EQ(TakeReports(),
                Strings{"projDocManager.frmDocManager|lstElements_MouseUp|13|Type mismatch"});
    else
      EXPECT_EQ(TakeReports(), Strings{});
  }
}

constexpr const char* kMixed = R"(<Workgroup>
  <DocumentSet Name="Set A" ServerReference="SA"/>
  <DocumentSet Name="Set B" ServerReference="SB"/>
  <Document Name="C1" ServerReference="C1" Status="1" Privileges="0"/>
  <Document Name="C2" ServerReference="C2" Status="1" Privileges="0"/>
  <Document Name="S1" ServerReference="S1" Status="2" Privileges="0"/>
  <Document Name="S2" ServerReference="S2" Status="2" Privileges="0"/>
  <Document Name="K1" ServerReference="K1" Status="3" Privileges="0"/>
  <Document Name="I1" ServerReference="I1" Status="4" Privileges="0"/>
  <Document Name="I2" ServerReference="I2" Status="4" Privileges="0"/>
</Workgroup>)";

TEST_F(AvailabilityTest, EverySelectionCase) {
  Open(kMixed);
  const struct {
    const char* what;
    Strings rows;  // clicked, then Ctrl+clicked; none: a click on empty space
    Strings enabled;
  } cases[] = {
      {"nothing", {}, {"cmdPrint"}},  // Print keeps its state
      {"one set", {"#SA"},
       {"cmdOpen", "LabelEdit", "mnuDocSetOpen", "mnuDocSetDelete", "mnuDocSetRename"}},
      {"several sets", {"#SA", "#SB"}, {}},
      {"document and set", {"#C1#1", "#SA"}, {"cmdPrint"}},
      {"current documents, no privilege", {"#C1#1", "#C2#1"},
       {"cmdPrint", "mnuDocPublish", "mnuDocPrint", "mnuDocDelete", "mnuDocSubmit"}},
      {"submitted documents", {"#S1#2", "#S2#2"},
       {"cmdPrint", "mnuDocPublish", "mnuDocPrint", "mnuDocDelete", "mnuDocChecked",
        "mnuDocWithdraw"}},
      {"submitted and checked", {"#S1#2", "#K1#3"},
       {"cmdPrint", "mnuDocPublish", "mnuDocPrint", "mnuDocDelete", "mnuDocWithdraw"}},
      {"issued documents", {"#I1#4", "#I2#4"}, {"cmdPrint", "mnuDocPublish", "mnuDocPrint"}},
      {"current and submitted", {"#C1#1", "#S1#2"},
       {"cmdPrint", "mnuDocPublish", "mnuDocPrint", "mnuDocDelete"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A single document first leaves Print enabled.
    ASSERT_TRUE(list().UserClickItem("#K1#3"));
    if (c.rows.empty()) {
      ASSERT_TRUE(list().UserClickEmpty());
    }
    for (size_t i = 0; i < c.rows.size(); ++i)
      ASSERT_TRUE(list().UserClickItem(c.rows[i], controls::kLeftButton,
                                       i ? controls::kCtrlMask : 0));
    EXPECT_EQ(Enabled(), c.enabled);
  }
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(AvailabilityTest, ToolsFollowTheListAllowCreateAndTheLevel) {
  Open();
  EXPECT_TRUE(toolbar().Item("Commands").Enabled());
  EXPECT_TRUE(toolbar().Item("NewDocument").Enabled());
  EXPECT_TRUE(toolbar().Item("NewDocumentSet").Enabled());

  ASSERT_TRUE(lookin().UserChoose("#S2"));  // an empty set
  EXPECT_FALSE(toolbar().Item("Commands").Enabled());
  EXPECT_TRUE(toolbar().Item("NewDocument").Enabled());
  EXPECT_FALSE(toolbar().Item("NewDocumentSet").Enabled());

  bool no = false;
  w->AllowCreate(no);
  ASSERT_TRUE(lookin().UserChooseIndex(1));
  EXPECT_TRUE(toolbar().Item("Commands").Enabled());
  EXPECT_FALSE(toolbar().Item("NewDocument").Enabled());
  EXPECT_FALSE(toolbar().Item("NewDocumentSet").Enabled());
  // Disabled tools take no click.
  EXPECT_FALSE(toolbar().UserClickButton("NewDocumentSet"));
}

TEST_F(AvailabilityTest, AKeyboardSelectionChangeLeavesTheCommandsAsTheyWere) {
  Open();
  ASSERT_TRUE(list().UserClickItem("#S1"));
  const Strings before = Enabled();
  w->SetSelectedDoc("D1", "1");  // changes the selection from code
  EXPECT_EQ(Enabled(), before);
}

}  // namespace
}  // namespace qn::browser_testing
