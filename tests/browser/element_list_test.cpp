// The element list: columns, row texts, order after header clicks, the
// selection after a rebuild, views, and selecting a row for the host.
#include "tests/support/BrowserFixtures.h"

namespace qn::browser_testing {
namespace {

// Exercises the window's element list through simulated clicks and one host call, then compares
// row texts, display order, selection and reported errors. Each test opens a workgroup first,
// because the list gets its columns and rows from that. Rows are addressed by key: "#" plus the
// reference for a set, with "#" and the status added for a document. Reports accumulate until they
// are taken, so a test that expects certain errors first empties the earlier ones.
TEST_F(BrowserTest, ColumnsAreBuiltOnceFromTheListsWidth) {
  Open();
  controls::ListView& l = list();
  ASSERT_EQ(l.ColumnCount(), 18);
  const Strings headers = {"Name", "Diagram", "Case", "Revision", "Status", "Type"};
  for (int c = 1; c <= 6; ++c) EXPECT_EQ(l.Column(c).Text(), headers[static_cast<size_t>(c - 1)]);
  for (int c = 7; c <= 18; ++c) {
    // Each visible column c has two hidden sort columns, ascending at 2c + 5 and descending at 2c
    // + 6: Name (1) uses 7 and 8, Type (6) uses 17 and 18.
    EXPECT_EQ(l.Column(c).Text(), c % 2 ? "Sort Asc" : "Sort Dec");
    EXPECT_EQ(l.Column(c).Width(), 0);
  }
  EXPECT_DOUBLE_EQ(l.Column(1).Width(), 7695 * 30 / 100.0);
  EXPECT_DOUBLE_EQ(l.Column(5).Width(), 7695 * 15 / 100.0);
  EXPECT_EQ(l.Column(6).Width(), 0);
  EXPECT_EQ(l.View(), controls::kViewReport);
  EXPECT_TRUE(l.Sorted());
  // The sort key counts from zero, so 6 means column 7, the ascending texts for Name.
  EXPECT_EQ(l.SortKey(), 6);
  EXPECT_EQ(l.SortOrder(), controls::kSortAscending);
}

TEST_F(BrowserTest, RowsCarryTheirTextsKindMarkerAndSortKeys) {
  Open();
  auto texts = [&](const char* key) {
    controls::ListItem& row = list().Item(std::string_view(key));
    Strings out{std::string(row.Text())};
    // The row's own text is column 1 and SubItems(i) is column i + 1, so the result has 18
    // entries.
    for (int i = 1; i <= 17; ++i) out.emplace_back(row.SubItems(i));
    return out;
  };
  // A set's diagram type is that of its last document.
  EXPECT_EQ(texts("#S1"), (Strings{"Pumps", "PFD", "", "", "", "Document-Set", "APumps", "BPumps",
                                   "APFD", "BPFD", "A", "B", "A", "B", "A", "B", "ADocument-Set",
                                   "BDocument-Set"}));
  // The prefixes are the reverse of a set's: B in the ascending column, A in the descending one.
  // "APumps" sorts before "BMain pump" ascending, and "BPumps" before "AMain pump" descending, so
  // sets lead either way.
  EXPECT_EQ(texts("#D2#2"),
            (Strings{"Main pump", "PFD", "Alt", "9", "Submitted", "", "BMain pump", "AMain pump",
                     "BPFD", "APFD", "BAlt", "AAlt", "B9", "A9", "BSubmitted", "ASubmitted", "B",
                     "A"}));
  EXPECT_EQ(list().Item(std::string_view("#S1")).Icon(), "DocumentSet");
  EXPECT_EQ(list().Item(std::string_view("#D2#2")).SmallIcon(), "Document");
}

TEST_F(BrowserTest, HeaderClicksSortSetsFirstInBothDirections) {
  Open();
  // Each click in turn, and the rows it leaves (ties keep their order).
  const struct {
    int column;
    Strings rows;
  } clicks[] = {
      {1, {"Valves", "Pumps", "Valve", "Pump 01", "Main pump"}},  // Name was ascending
      {1, {"Pumps", "Valves", "Main pump", "Pump 01", "Valve"}},
      {4, {"Pumps", "Valves", "Pump 01", "Valve", "Main pump"}},  // as text: 10, 2, 9
      {5, {"Pumps", "Valves", "Valve", "Pump 01", "Main pump"}},
      {5, {"Pumps", "Valves", "Main pump", "Pump 01", "Valve"}},  // descending
      {1, {"Pumps", "Valves", "Main pump", "Pump 01", "Valve"}},  // another column: ascending
      {2, {"Valves", "Pumps", "Main pump", "Pump 01", "Valve"}},  // PID and pid compare equal
      {3, {"Valves", "Pumps", "Valve", "Main pump", "Pump 01"}},
  };
  // The clicks share one list and build on each other, so the order of the entries matters. Sets
  // have no status, so they tie and stay Pumps, Valves through both Status clicks, while Checked,
  // Current, Submitted reverses among the documents.
  for (const auto& click : clicks) {
    SCOPED_TRACE(click.column);
    ASSERT_TRUE(list().UserClickHeader(click.column));
    EXPECT_EQ(Rows(), click.rows);
  }
  // The hidden columns take no click.
  EXPECT_FALSE(list().UserClickHeader(6));
  EXPECT_FALSE(list().UserClickHeader(7));
}

TEST_F(BrowserTest, ARebuildSelectsTheFirstRowInTheCurrentOrderAndKeepsTheSort) {
  Open();
  ASSERT_TRUE(list().UserClickHeader(1));  // descending
  ASSERT_TRUE(list().UserClickItem("#D3#3"));
  ASSERT_TRUE(list().UserClickItem("#D1#1", controls::kLeftButton, controls::kCtrlMask));
  ASSERT_TRUE(button("cmdFilter").UserClick());
  // Neither earlier selected row survives the rebuild; Valves is first because Name is descending.
  EXPECT_EQ(SelectedKeys(), Strings{"#S2"});
  EXPECT_EQ(list().SelectedItem()->Key(), "#S2");
  // The sort survives a change of level.
  ASSERT_TRUE(lookin().UserChoose("#S1"));
  EXPECT_EQ(Rows(), (Strings{"P-102", "P-101"}));
  EXPECT_EQ(SelectedKeys(), Strings{"#D12#4"});
}

TEST_F(BrowserTest, AStatusThatIsNoNumberIsListedAsCurrentAndTheRebuildGoesOn) {
  Open(R"(<Workgroup>
    <Document Name="A" ServerReference="1" Status="1" Privileges="3"/>
    <Document Name="B" ServerReference="2" Status="x" Privileges="3"/>
    <Document Name="C" ServerReference="3" Status="" Privileges="3"/>
    <Document Name="D" ServerReference="4" Status=" 3 " Privileges="3"/>
  </Workgroup>)");
  EXPECT_EQ(Rows(), (Strings{"A", "B", "C", "D"}));
  EXPECT_EQ(list().Item(std::string_view("#2#x")).SubItems(4), "Current");
  // The key keeps the status as written, blanks included, while the conversion to a number ignores
  // them and gives 3.
  EXPECT_EQ(list().Item(std::string_view("#4# 3 ")).SubItems(4), "Checked");
  // Drops the reports from opening, so that only those of the next rebuild are compared.
  TakeReports();
  ASSERT_TRUE(button("cmdFilter").UserClick());
  // One report each for B and C: an empty status fails the conversion just as "x" does.
  EXPECT_EQ(TakeReports(), (Strings{"projDocManager.frmDocManager|UpdateElementList|13|Type mismatch",
                                    "projDocManager.frmDocManager|UpdateElementList|13|Type mismatch"}));
  // The rest of the rebuild ran: selection, toolbar, commands.
  EXPECT_EQ(SelectedKeys(), Strings{"#1#1"});
  EXPECT_TRUE(toolbar().Item("Commands").Enabled());
  EXPECT_TRUE(button("cmdOpen").Enabled());
}

TEST_F(BrowserTest, SetSelectedDocSelectsTheRowAloneOrReportsIt) {
  Open();
  ASSERT_TRUE(list().UserClickItem("#S1"));
  ASSERT_TRUE(list().UserClickItem("#D1#1", controls::kLeftButton, controls::kCtrlMask));
  const int events_before = platform->DoEventsCount();
  w->SetSelectedDoc("D2", "2");
  EXPECT_EQ(SelectedKeys(), Strings{"#D2#2"});
  EXPECT_EQ(list().SelectedItem()->Key(), "#D2#2");
  EXPECT_EQ(list().LastEnsuredVisible(), "#D2#2");
  EXPECT_EQ(platform->DoEventsCount(), events_before + 1);
  EXPECT_EQ(TakeReports(), Strings{});

  w->SetSelectedDoc("", "2");  // nothing at all
  w->SetSelectedDoc("D2", "3");
  // D2 exists but with status 2, so the status alone makes the key miss. The single report also
  // shows that the call with an empty reference stayed silent.
  EXPECT_EQ(TakeReports(), Strings{"frmDocManager|SetSelectedDoc|0|Item #D2#3 not found"});
  EXPECT_EQ(SelectedKeys(), Strings{"#D2#2"});
}

TEST_F(BrowserTest, ListAndDetailToolsSwitchTheViewAndGiveTheFocusBack) {
  Open();
  ASSERT_TRUE(list().UserFocus());
  ASSERT_TRUE(toolbar().UserClickButton("List"));
  EXPECT_EQ(list().View(), controls::kViewList);
  EXPECT_TRUE(list().HasFocus());
  // A second control holds the focus this time, which shows that it returns to the previous holder
  // and not simply to the list.
  ASSERT_TRUE(name_box().UserFocus());
  ASSERT_TRUE(toolbar().UserClickButton("Detail"));
  EXPECT_EQ(list().View(), controls::kViewReport);
  EXPECT_TRUE(name_box().HasFocus());
}

}  // namespace
}  // namespace qn::browser_testing
