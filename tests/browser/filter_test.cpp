// The search frame: name patterns, status and diagram type, Clear Filter,
// tidying the typed name, and the two criteria the component reads.
#include "tests/support/BrowserFixtures.h"

namespace qn::browser_testing {
namespace {

// Ten documents, a number that later tests count on. Near misses separate the wildcards: P1D and
// PAD fit "P?D" while PD does not, and A1 layout fits "A#" while AB does not.
constexpr const char* kNames = R"(<Workgroup>
  <Document Name="PUMP-01" ServerReference="1" Status="1"/>
  <Document Name="Pump Overview" ServerReference="2" Status="1"/>
  <Document Name="Main pump" ServerReference="3" Status="1"/>
  <Document Name="P1D" ServerReference="4" Status="1"/>
  <Document Name="PAD" ServerReference="5" Status="1"/>
  <Document Name="PD" ServerReference="6" Status="1"/>
  <Document Name="A1 layout" ServerReference="7" Status="1"/>
  <Document Name="AB" ServerReference="8" Status="1"/>
  <Document Name="Plant" ServerReference="9" Status="1"/>
  <Document Name="[x]" ServerReference="10" Status="1"/>
</Workgroup>)";

// Mixes usable names with an empty one, a missing one, a foreign element and a repeat. Only
// Template elements with a name reach the box, and the repeated PID is kept, giving "<All>", PID,
// PFD, PID.
constexpr const char* kTemplates = R"(<Templates>
  <Template Name="PID"/><Template Name=""/><Template/><Template Name="PFD"/>
  <Other Name="Foreign"/><Template Name="PID"/>
</Templates>)";

class FilterTest : public BrowserTest {
 protected:
  // Types a name, presses Filter and returns the rows in list order. It uses EXPECT because a
  // gtest ASSERT cannot be used in a function that returns a value.
  Strings Filter(const std::string& typed) {
    EXPECT_TRUE(name_box().UserSetText(typed));
    EXPECT_TRUE(button("cmdFilter").UserClick());
    return Rows();
  }
};

TEST_F(FilterTest, NamePatterns) {
  Open(kNames);
  // The order is that of the sorted list, not of the message. Case is ignored, so "Pump Overview"
  // precedes "PUMP-01" because a blank sorts before a hyphen.
  const Strings all = {"[x]", "A1 layout", "AB", "Main pump", "P1D", "PAD",
                       "PD",  "Plant",     "Pump Overview", "PUMP-01"};
  const struct {
    const char* typed;
    Strings rows;
  } cases[] = {
      {"", all},
      {"   ", all},
      {"pu", {"Pump Overview", "PUMP-01"}},  // a prefix, in any case
      {"*PUMP", {"Main pump", "Pump Overview", "PUMP-01"}},
      {"P?D", {"P1D", "PAD"}},
      {"A#", {"A1 layout"}},
      {" pad ", {"PAD"}},
      {"*A", {"A1 layout", "AB", "Main pump", "PAD", "Plant"}},
      {"[A-M]", {"A1 layout", "AB", "Main pump"}},
      {"[!P]", {"[x]", "A1 layout", "AB", "Main pump"}},
      {"[[]", {"[x]"}},
      {"p*d", {"P1D", "PAD", "PD"}},  // a star is appended: "P*D*"
      {"PAD*", {"PAD"}},
      {"Z", {}},
  };
  // The typed text is trimmed, matched without regard to case and followed by a star. "P?D" thus
  // acts as "P?D*": the question mark needs one character, which PD lacks. "*A" finds an A
  // anywhere in the name, and "[[]" stands for a literal bracket.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(Filter(c.typed), c.rows);
  }
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(FilterTest, AnUnreadablePatternFailsEveryDocumentWithAReportEach) {
  Open(kNames);
  // The first pattern never closes its bracket, and the second has a range that runs backwards.
  for (const char* typed : {"*[A", "[Z-A]"}) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(Filter(typed), Strings{});
    const Strings reports = TakeReports();
    // Must be an ASSERT, since the next check reads reports[0]. Taking the reports inside the loop
    // keeps the ten of one pattern apart from those of the next.
    ASSERT_EQ(reports.size(), 10u);
    EXPECT_EQ(reports[0], "projDocManager.frmDocManager|MatchesFilter|93|Invalid pattern string");
  }
}

TEST_F(FilterTest, TypingTakesEffectOnlyAtTheNextRebuild) {
  Open(kNames);
  ASSERT_TRUE(name_box().UserSetText("PAD"));
  EXPECT_EQ(Rows().size(), 10u);
  ASSERT_TRUE(lookin().UserChooseIndex(1));  // already chosen: no rebuild
  EXPECT_EQ(Rows().size(), 10u);
  // Choosing a status rebuilds the list, and that rebuild also picks up the name typed earlier.
  ASSERT_TRUE(status_box().UserChoose("Current"));
  EXPECT_EQ(Rows(), Strings{"PAD"});
}

TEST_F(FilterTest, StatusChoicesMatchTheDisplayNameOfTheNumber) {
  Open(R"(<Workgroup>
    <Document Name="one" ServerReference="1" Status="1"/>
    <Document Name="two" ServerReference="2" Status="2"/>
    <Document Name="three" ServerReference="3" Status=" 3"/>
    <Document Name="four" ServerReference="4" Status="4"/>
    <Document Name="zero" ServerReference="5" Status="0"/>
    <Document Name="seven" ServerReference="6" Status="7"/>
  </Workgroup>)");
  // The box offers "<All>" and the four status names. Numbers outside 1 to 4, here 0 and 7, have
  // no entry of their own and count as Current, while the blank in " 3" does no harm.
  EXPECT_EQ(status_box().ListCount(), 5);
  const struct {
    const char* status;
    Strings rows;
  } cases[] = {
      {"Current", {"one", "seven", "zero"}},
      {"Submitted", {"two"}},
      {"Checked", {"three"}},
      {"Issued", {"four"}},
      {"<All>", {"four", "one", "seven", "three", "two", "zero"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    ASSERT_TRUE(status_box().UserChoose(c.status));
    EXPECT_EQ(Rows(), c.rows);
  }
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(FilterTest, AStatusThatIsNoNumberFailsAChosenStatusWithAReport) {
  Open(R"(<Workgroup><Document Name="bad" ServerReference="1" Status="x"/>
          <Document Name="good" ServerReference="2" Status="1"/></Workgroup>)");
  // Drops what the first listing reported. In the rebuild below, "bad" fails the filter and gets
  // no row, so its status is reported once, by MatchesFilter alone.
  TakeReports();
  ASSERT_TRUE(status_box().UserChoose("Current"));
  EXPECT_EQ(Rows(), Strings{"good"});
  EXPECT_EQ(TakeReports(), Strings{"projDocManager.frmDocManager|MatchesFilter|13|Type mismatch"});
}

TEST_F(FilterTest, DiagramTypesComeFromTheTemplatesAndCompareExactly) {
  // The templates are set before Open, so the box already holds its types when the rows are first
  // listed.
  auto templates = xml::Document::Parse(kTemplates);
  w->DrawingTemplates(Variant(templates));
  Open();
  controls::ComboBox& box = diagram_box();
  ASSERT_EQ(box.ListCount(), 4);
  EXPECT_EQ((Strings{box.List(0), box.List(1), box.List(2), box.List(3)}),
            (Strings{"<All>", "PID", "PFD", "PID"}));
  EXPECT_EQ(box.ListIndex(), 0);

  // Sets obey the diagram type alone ("Pumps" takes its last document's
  // PFD, "Valves" has none); "Valve" is of type "pid", not "PID".
  ASSERT_TRUE(name_box().UserSetText("zzz"));
  ASSERT_TRUE(box.UserChoose("PFD"));
  EXPECT_EQ(Rows(), Strings{"Pumps"});
  ASSERT_TRUE(name_box().UserSetText(""));
  // Chosen by index because PID stands in the box twice, at 1 and at 3.
  ASSERT_TRUE(box.UserChooseIndex(1));
  EXPECT_EQ(Rows(), Strings{"Pump 01"});

  // Clear Filter resets name and status, and keeps the diagram type.
  ASSERT_TRUE(name_box().UserSetText("Main"));
  ASSERT_TRUE(status_box().UserChoose("Submitted"));
  ASSERT_TRUE(button("cmdClearFilter").UserClick());
  EXPECT_EQ(name_box().Text(), "");
  EXPECT_EQ(status_box().Text(), "<All>");
  EXPECT_EQ(box.Text(), "PID");
  EXPECT_EQ(Rows(), Strings{"Pump 01"});
}

TEST_F(FilterTest, WithoutAllStatusesOnlyCurrentDocumentsStartListed) {
  Open(kWorkgroup, /*allow_all=*/false);
  // Without "<All>" only the four status names remain, and the box starts on Current. Sets ignore
  // the status filter, so both stay listed next to the single document with status 1.
  EXPECT_EQ(status_box().ListCount(), 4);
  EXPECT_EQ(status_box().Text(), "Current");
  EXPECT_EQ(w->DocStatusFilter(), "Current");
  EXPECT_EQ(Rows(), (Strings{"Pumps", "Valves", "Pump 01"}));
  // Clear Filter cannot offer "<All>": the status stays, and nothing fails.
  ASSERT_TRUE(status_box().UserChoose("Checked"));
  ASSERT_TRUE(button("cmdClearFilter").UserClick());
  EXPECT_EQ(w->DocStatusFilter(), "Checked");
  EXPECT_EQ(Rows(), (Strings{"Pumps", "Valves", "Valve"}));
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(FilterTest, TheComponentReadsTheCriteriaAsTheyStand) {
  Open();
  // The choice "<All>" reads as an empty string, whereas a chosen status reads as its display
  // name.
  EXPECT_EQ(w->DocStatusFilter(), "");
  ASSERT_TRUE(name_box().UserSetText("  Pump "));
  // The getter returns the typed text with its blanks; trimming happens only when names are
  // matched.
  EXPECT_EQ(w->DocNameFilter(), "  Pump ");
  ASSERT_TRUE(status_box().UserChoose("Issued"));
  EXPECT_EQ(w->DocStatusFilter(), "Issued");
}

TEST_F(FilterTest, LeavingTheNameBoxCutsATypedExtension) {
  Open(kNames);
  const struct {
    const char* typed;
    const char* left;
  } cases[] = {
      {"Plant.pfd", "Plant"}, {".pfd", ""},         {"  Plant.x.y ", "Plant"},
      {"  Plant  ", "  Plant  "}, {" .x", ""},      {"Plant", "Plant"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(name_box().UserSetText(c.typed));
    // Moving the focus to the button without clicking it runs the tidying alone. Text with a dot
    // is cut at the first dot and then trimmed, so "  Plant.x.y " becomes "Plant". Text without a
    // dot keeps even its outer blanks.
    ASSERT_TRUE(button("cmdFilter").UserFocus());
    EXPECT_EQ(name_box().Text(), c.left);
  }
  EXPECT_EQ(Rows().size(), 10u);  // tidied, not filtered
}

}  // namespace
}  // namespace qn::browser_testing
