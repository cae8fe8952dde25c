// Which buttons, menu entries and tools the selection allows: the rules on
// their value, then the window applying them.
#include <chrono>
#include <functional>

#include "browser/CommandState.h"
#include "tests/support/BrowserFixtures.h"

namespace qn::browser_testing {
namespace {

// Checks the enabling rules at two levels. The CommandRules tests hand rows or a level straight to
// CommandsFor or ToolsFor and read the CommandState that comes back, with no window. The tests on
// the fixture open the window, act through its list, Look-in box and toolbar, and read the
// controls afterwards. Enabled and EnabledIn turn either side into a list of names in one shared
// order, because the tests compare whole vectors. The window carries state from one selection to
// the next, notably that of Print, so the order of clicks in a test matters.
class AvailabilityTest : public BrowserTest {
 protected:
  // Everything EnableCommands sets that is enabled now, by name
  // ("LabelEdit" for automatic label editing).
  Strings Enabled() {
    Strings out;
    if (button("cmdOpen").Enabled()) out.push_back("cmdOpen");
    if (button("cmdPrint").Enabled()) out.push_back("cmdPrint");
    if (list().LabelEdit() == controls::kLabelEditAutomatic) out.push_back("LabelEdit");
    // The menu names come out in the order of kMenuCommands, so an expected list must name its
    // entries in that order too; the right names in another order fail the comparison.
    for (MenuCommand command : kMenuCommands)
      if (w->PopUpMenus()->Entry(command).Enabled()) out.emplace_back(MenuCommandName(command));
    return out;
  }
};

// Loads a workgroup without a window, for the tests that call the rules directly.
QNWorkgroupElementPtr Model(const std::string& message) {
  return WorkgroupLoader::Load(Variant(message), "Plant").workgroup;
}

// The same names for a computed state ("cmdPrint" only when it is set).
Strings EnabledIn(const CommandState& s) {
  Strings out;
  if (s.open) out.push_back("cmdOpen");
  // print is optional: unset means the selection does not decide it. Here unset and false both
  // leave the name out, so a test that must tell them apart looks at s.print itself.
  if (s.print.value_or(false)) out.push_back("cmdPrint");
  if (s.label_edit_automatic) out.push_back("LabelEdit");
  for (MenuCommand command : kMenuCommands)
    if (s.Menu(command)) out.emplace_back(MenuCommandName(command));
  return out;
}

// Privileges: Author 1, Read 2, Check 128, Issue 256.
struct OneDocument {
  const char* status;
  // A sum of the bits above: 3 is Author and Read, 1 | 128 is Author and Check.
  int privileges;
  bool read_only;
  Strings enabled;
  bool fails = false;  // the status step fails and is reported
};

// Each row crosses a status with privileges and the read-only mark. With status 1, Author on a
// read-only document gives no label editing, Delete, Rename or Submit; with status 2, Author and
// Check on a read-only document still give label editing, Delete and Rename. Status 3 offers Issue
// with 1 | 256 but not with 1 alone, and status 4 keeps Rename but loses Delete. The status " 2 "
// gives Withdraw as "2" does, so blanks around the number do no harm.
TEST(CommandRules, OneDocumentByStatusAndPrivileges) {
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
      // What came before the status stays; the failure is handed back.
      {"", 3, false,
       {"cmdOpen", "cmdPrint", "mnuDocOpen", "mnuDocPublish", "mnuDocPrint"}, /*fails=*/true},
  };
  for (const OneDocument& c : cases) {
    SCOPED_TRACE(std::string("status '") + c.status + "' privileges " +
                 std::to_string(c.privileges) + (c.read_only ? " read-only" : ""));
    // The status goes into the message as text, so that the blank-padded and the empty one reach
    // the rules unchanged. ReadOnly is written only when set; otherwise the attribute is absent.
    auto workgroup = Model(
        std::string("<Workgroup><Document Name=\"D\" ServerReference=\"D\" Status=\"") + c.status +
        "\" Privileges=\"" + std::to_string(c.privileges) + "\"" +
        (c.read_only ? " ReadOnly=\"True\"" : "") + "/></Workgroup>");
    // Item counts from 1, so this is the one document of the message.
    const SelectedRow rows[] = {{false, workgroup->Documents()->Item(Variant(int32_t{1}))}};
    const CommandState s = CommandsFor(rows, &rows[0]);
    // The flags describe the selection, not the status, so they are the same in all cases, the
    // failing one included.
    EXPECT_EQ(s.flags, OneItemSelected | DocumentInSelection);
    EXPECT_EQ(EnabledIn(s), c.enabled);
    EXPECT_EQ(s.failure.has_value(), c.fails);
    if (c.fails) {
      EXPECT_EQ(s.failure->Number(), errors::kTypeMismatch);
    }
  }
}

// A null element stands for a row whose document has left the workgroup. Alone it enables nothing
// and leaves Print undecided, which is checked apart from false because EnabledIn shows both
// alike.
TEST(CommandRules, ARowWhoseDocumentIsGoneAllowsNothingAndFails) {
  const SelectedRow one[] = {{false, nullptr}};
  CommandState s = CommandsFor(one, &one[0]);
  EXPECT_EQ(EnabledIn(s), Strings{});
  EXPECT_FALSE(s.print.has_value());
  ASSERT_TRUE(s.failure);
  EXPECT_EQ(s.failure->Number(), errors::kObjectNotSet);
  // Several documents: the entries that need no status are set first.
  auto workgroup = Model(
      R"(<Workgroup><Document Name="A" ServerReference="A" Status="2"/></Workgroup>)");
  // The first row is a sound document and also the selected one, so the failure can only come from
  // reaching the second row. Publish, Print and Delete are already set by then and stay.
  const SelectedRow two[] = {{false, workgroup->Documents()->Item(Variant(int32_t{1}))},
                             {false, nullptr}};
  s = CommandsFor(two, &two[0]);
  EXPECT_EQ(EnabledIn(s), (Strings{"mnuDocPublish", "mnuDocPrint", "mnuDocDelete"}));
  ASSERT_TRUE(s.failure);
  EXPECT_EQ(s.failure->Number(), errors::kObjectNotSet);
}

// Several documents, one whose status is no number: the shared-status test
// and then the withdraw test read the statuses in order and stop at the
// first that decides, so the bad one fails only when a test reaches it.
TEST(CommandRules, SeveralDocumentsFailOnlyWhereTheStatusIsRead) {
  // Two tests run over the statuses. For "2", "3", "" the shared-status test is decided at "3",
  // but the withdraw test accepts both numbers and goes on to the empty one, which fails. For "2",
  // "4", "" the "4" decides both tests, so the empty status is never read.
  const struct {
    std::vector<const char*> statuses;
    bool fails;
  } cases[] = {
      {{"2", "2", ""}, true},   // all shared so far: the shared-status test fails
      {{"5", "5", ""}, true},   // also for a status outside the table
      {{"4", ""}, true},        // before the issued rule: Delete stays
      {{"2", "3", ""}, true},   // none shared, all withdrawable so far
      {{"1", "2", ""}, false},  // both tests are decided before it
      {{"2", "4", ""}, false},
  };
  for (const auto& c : cases) {
    std::string message = "<Workgroup>";
    // The documents share a name but get the references D0, D1 and so on, which keeps them
    // distinct even when their statuses are equal.
    for (size_t i = 0; i < c.statuses.size(); ++i)
      message += "<Document Name=\"D\" ServerReference=\"D" + std::to_string(i) + "\" Status=\"" +
                 c.statuses[i] + "\"/>";
    auto workgroup = Model(message + "</Workgroup>");
    std::vector<SelectedRow> rows;
    for (size_t i = 0; i < c.statuses.size(); ++i)
      rows.push_back({false, workgroup->Documents()->Item(Variant(static_cast<int32_t>(i + 1)))});
    SCOPED_TRACE(::testing::PrintToString(std::vector<std::string>(c.statuses.begin(), c.statuses.end())));
    // The pointer to the selected row is taken once the vector is full, since a later push_back
    // could move the rows and leave it dangling.
    const CommandState s = CommandsFor(rows, &rows[0]);
    EXPECT_EQ(EnabledIn(s), (Strings{"mnuDocPublish", "mnuDocPrint", "mnuDocDelete"}));
    EXPECT_EQ(s.failure.has_value(), c.fails);
  }
}

TEST(CommandRules, ToolsFollowTheRowsAllowCreateAndTheLevel) {
  using T = Tool;
  // A new document set needs both the second and the third flag: in the third case the level would
  // allow one, but with the second flag false both creating tools are off. The Commands tool
  // follows the first flag alone.
  const struct {
    LevelState level;
    bool commands, new_document, new_set;
  } cases[] = {
      {{true, true, true}, true, true, true},
      {{false, true, false}, false, true, false},
      {{true, false, true}, true, false, false},
      {{false, false, false}, false, false, false},
  };
  for (const auto& c : cases) {
    CommandState s;
    s.tools = ToolsFor(c.level);
    EXPECT_EQ(s.ToolEnabled(T::Commands), c.commands);
    EXPECT_EQ(s.ToolEnabled(T::NewDocument), c.new_document);
    EXPECT_EQ(s.ToolEnabled(T::NewDocumentSet), c.new_set);
    // These three tools stay enabled even in the last case, where each flag is false.
    for (T always : {T::UpOneLevel, T::List, T::Detail}) EXPECT_TRUE(s.ToolEnabled(always));
  }
}

TEST_F(AvailabilityTest, TheWindowAppliesTheRulesAndReportsAStatusThatIsNoNumber) {
  Open(R"(<Workgroup><Document Name="D" ServerReference="D" Status="" Privileges="3"/>
    <Document Name="E" ServerReference="E" Status="1" Privileges="3"/></Workgroup>)");
  // Drops whatever was reported while opening, so that the check at the end sees the two clicks
  // alone.
  TakeReports();
  ASSERT_TRUE(list().UserClickItem("#E#1"));
  EXPECT_EQ(Enabled(), (Strings{"cmdOpen", "cmdPrint", "LabelEdit", "mnuDocOpen", "mnuDocPublish",
                                "mnuDocPrint", "mnuDocDelete", "mnuDocRename", "mnuDocSubmit"}));
  ASSERT_TRUE(list().UserClickItem("#D#"));
  // E was clicked first because it enables more than D. Label editing, Delete, Rename and Submit
  // must go off again although the status step for D fails, so nothing of E's state is left
  // behind.
  EXPECT_EQ(Enabled(), (Strings{"cmdOpen", "cmdPrint", "mnuDocOpen", "mnuDocPublish", "mnuDocPrint"}));
  EXPECT_EQ(TakeReports(),
            Strings{"projDocManager.frmDocManager|lstElements_MouseUp|13|Type mismatch"});
}

// A set's key is "#" and its reference, as in "#SA"; a document's key adds "#" and its status, as
// in "#C1#1". All documents have privileges 0, so the cases differ in kind, number and status
// only.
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
  // Print depends on the path as well as on the final rows. "document and set" starts from C1,
  // which enables it, and adding the set leaves it on; "several sets" starts from SA, which turns
  // it off, and adding SB does not bring it back. Several documents also get entries one alone
  // would not: a single current document with privileges 0 has no Publish, Delete or Submit, while
  // two have all three.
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
    // With no rows the loop below does nothing, so the click on empty space is what clears the
    // document selected just before.
    if (c.rows.empty()) {
      ASSERT_TRUE(list().UserClickEmpty());
    }
    // The first click is plain and replaces that document; the following ones hold Ctrl and add to
    // the selection.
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

  // An empty set has no rows for the Commands tool to act on, and no set can be made inside a set,
  // but a document can.
  ASSERT_TRUE(lookin().UserChoose("#S2"));  // an empty set
  EXPECT_FALSE(toolbar().Item("Commands").Enabled());
  EXPECT_TRUE(toolbar().Item("NewDocument").Enabled());
  EXPECT_FALSE(toolbar().Item("NewDocumentSet").Enabled());

  bool no = false;
  w->AllowCreate(no);
  // Back at the workgroup, where a new set was allowed at the start of this test, so it is now
  // AllowCreate alone that keeps both creating tools off.
  ASSERT_TRUE(lookin().UserChooseIndex(1));
  EXPECT_TRUE(toolbar().Item("Commands").Enabled());
  EXPECT_FALSE(toolbar().Item("NewDocument").Enabled());
  EXPECT_FALSE(toolbar().Item("NewDocumentSet").Enabled());
  // Disabled tools take no click.
  EXPECT_FALSE(toolbar().UserClickButton("NewDocumentSet"));
}

// The host selecting a document: the commands are those of a click on it.
TEST_F(AvailabilityTest, AHostSelectionMovesTheCommandsAsAClickWould) {
  Open();
  ASSERT_TRUE(list().UserClickItem("#D1#1"));
  const Strings clicked = Enabled();
  ASSERT_TRUE(list().UserClickItem("#S1"));
  // Makes sure the set really changed the commands; otherwise the comparison after SetSelectedDoc
  // could pass on what the first click left.
  ASSERT_NE(Enabled(), clicked);
  w->SetSelectedDoc("D1", "1");
  EXPECT_EQ(Enabled(), clicked);
}

// Rows in display order: Pumps (set), Valves (set), Main pump (Submitted),
// Pump 01 (Current), Valve (Checked).
TEST_F(AvailabilityTest, AfterKeysTheCommandsAreThoseOfAClickOnTheSameRows) {
  Open();
  using K = controls::ListView::NavKey;
  using std::chrono::milliseconds;
  // Returns the key press as a function to be run later. key and shift are captured by value
  // because they are gone by the time the loop calls it.
  auto nav = [&](K key, int shift = 0) {
    return [this, key, shift] { EXPECT_TRUE(list().UserNavigate(key, shift, 2)); };
  };
  int clock_ms = 0;  // each typing after a pause: a new search
  auto type = [&](const char* text) {
    // clock_ms is captured by reference and advances when a case runs, not when the table is
    // built: the first typing happens at 5000 ms, the second at 10000 ms.
    return [this, text, &clock_ms] {
      clock_ms += 5000;
      EXPECT_TRUE(list().UserTypeAhead(text, milliseconds(clock_ms)));
    };
  };
  // The expected rows follow from the display order above. Page Down goes from the first row to
  // the third, Main pump. Typing "pum" on the last row finds Pumps at the top, not Pump 01,
  // although both match.
  const struct {
    const char* what;
    const char* start;  // clicked first
    std::function<void()> keys;
    Strings selected;
  } cases[] = {
      {"Down from a set to a document", "#S2", nav(K::Down), {"#D2#2"}},
      {"Up from a document to a set", "#D2#2", nav(K::Up), {"#S2"}},
      {"End", "#S1", nav(K::End), {"#D3#3"}},
      {"Home", "#D3#3", nav(K::Home), {"#S1"}},
      {"Page Down", "#S1", nav(K::PageDown), {"#D2#2"}},
      {"Shift+Down over two documents", "#D2#2", nav(K::Down, controls::kShiftMask),
       {"#D2#2", "#D1#1"}},
      {"Shift+Up into a set", "#D2#2", nav(K::Up, controls::kShiftMask), {"#S2", "#D2#2"}},
      {"type-ahead to a document", "#S1", type("m"), {"#D2#2"}},
      {"type-ahead to a set", "#D3#3", type("pum"), {"#S1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(list().UserClickItem(c.start));
    c.keys();
    ASSERT_EQ(SelectedKeys(), c.selected);
    // Saved before the mouse repeats the selection. The repeat begins with the same start row
    // because Print may keep its state from an earlier selection.
    const Strings by_keys = Enabled();
    const std::string focused(list().FocusedItem()->Key());
    // The same rows and focus by mouse, from the same start: the focused row
    // is clicked last.
    ASSERT_TRUE(list().UserClickItem(c.start));
    // Puts the focused row last, since a click moves the focus to its row. For Shift+Up the
    // selection is S2, D2 with the focus on S2, so the clicks go to D2 and then S2.
    Strings order;
    for (const std::string& key : c.selected)
      if (key != focused) order.push_back(key);
    order.push_back(focused);
    for (size_t i = 0; i < order.size(); ++i)
      ASSERT_TRUE(list().UserClickItem(order[i], controls::kLeftButton, i ? controls::kCtrlMask : 0));
    // The commands are comparable only if the mouse reached the same rows, so a different
    // selection stops the test here.
    ASSERT_EQ(SelectedKeys(), c.selected);
    EXPECT_EQ(by_keys, Enabled());
  }
  EXPECT_EQ(TakeReports(), Strings{});
}

// The rules fail as they do after a click, with the same commands left enabled; what differs is
// the handler named in the report.
TEST_F(AvailabilityTest, AFailureAfterAKeyIsReportedUnderTheKeyUpHandler) {
  Open(R"(<Workgroup><Document Name="D" ServerReference="D" Status="" Privileges="3"/>
    <Document Name="E" ServerReference="E" Status="1" Privileges="3"/></Workgroup>)");
  ASSERT_TRUE(list().UserClickItem("#E#1"));
  // Forgets the reports of opening and of the click, so the one found at the end belongs to the
  // key.
  TakeReports();
  ASSERT_TRUE(list().UserNavigate(controls::ListView::NavKey::Up));
  EXPECT_EQ(SelectedKeys(), Strings{"#D#"});
  EXPECT_EQ(Enabled(), (Strings{"cmdOpen", "cmdPrint", "mnuDocOpen", "mnuDocPublish", "mnuDocPrint"}));
  EXPECT_EQ(TakeReports(),
            Strings{"projDocManager.frmDocManager|lstElements_KeyUp|13|Type mismatch"});
}

}  // namespace
}  // namespace qn::browser_testing
