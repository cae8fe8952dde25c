#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "model/QNWorkgroupElement.h"
#include "model/WorkgroupLoader.h"
#include "model/internal/ModelAccess.h"
#include "recording.h"

namespace qn {
namespace {

using model_internal::ModelAccess;
using testing::ExpectReports;
using testing::kObjectNotSet;

class WorkgroupTest : public testing::ModelTest {
 protected:
  bool Read(std::string_view message, bool recurse = true) {
    Variant v(Parse(message));
    return workgroup_.ReadState(v, recurse);
  }
  std::string Written(bool recurse = true) const {
    auto out = xml::Document::Create();
    Variant v(out);
    EXPECT_TRUE(workgroup_.WriteState(v, recurse));
    return out->Xml();
  }
  // "#key" of the root's documents, then "[#set: #doc ...]" per set.
  std::string Shape() const {
    std::string shape;
    for (const auto& doc : *workgroup_.Documents()) shape += doc->Key() + " ";
    for (const auto& set : *workgroup_.DocumentSets()) {
      shape += "[" + set->Key() + ":";
      for (const auto& doc : *set->Documents()) shape += " " + doc->Key();
      shape += "] ";
    }
    return shape;
  }
  QNWorkgroupElement workgroup_;
};

constexpr const char* kTwoSets = R"(<Workgroup>
  <DocumentSet Name="One" ServerReference="S1"><Document ServerReference="A" Status="1"/>
    <Document ServerReference="B" Status="2"/></DocumentSet>
  <Document ServerReference="R" Status="4" Name="Loose"/>
  <DocumentSet Name="Two" ServerReference="S2"><Document ServerReference="C" Status="1"/>
    <Document ServerReference="D" Status="3"/></DocumentSet>
</Workgroup>)";

TEST_F(WorkgroupTest, BuildsTheWholeTree) {
  ASSERT_TRUE(Read(std::string("<?xml version=\"1.0\"?>") + kTwoSets));
  EXPECT_EQ(Shape(), "#R#4 [#S1: #A#1 #B#2] [#S2: #C#1 #D#3] ");
  EXPECT_EQ(workgroup_.Documents()->Item(1)->Name(), "Loose");
  EXPECT_EQ(workgroup_.DocumentSets()->Item("#s2")->Name(), "Two");
  EXPECT_TRUE(logs().empty());
  EXPECT_TRUE(boxes().empty());
}

TEST_F(WorkgroupTest, TheRootIsTheDocumentElementWhateverComesAhead) {
  const std::string prefixes[] = {"", "<?xml version=\"1.0\"?>", "<!-- c -->",
                                  "<?xml version=\"1.0\"?><!-- c --><?pi x?>"};
  for (const auto& prefix : prefixes) {
    SCOPED_TRACE(prefix);
    QNWorkgroupElement workgroup;
    Variant v(Parse(prefix + kTwoSets));
    ASSERT_TRUE(workgroup.ReadState(v, true));
    EXPECT_EQ(workgroup.Documents()->Count(), 1);
    EXPECT_EQ(workgroup.DocumentSets()->Count(), 2);
  }
  EXPECT_TRUE(logs().empty());
}

TEST_F(WorkgroupTest, WithoutRecursionNothingIsRead) {
  EXPECT_TRUE(Read(kTwoSets, false));
  EXPECT_EQ(Shape(), "");
  EXPECT_TRUE(logs().empty());
}

TEST_F(WorkgroupTest, InputOfTheWrongKindFails) {
  Variant text(kTwoSets);
  EXPECT_FALSE(workgroup_.ReadState(text, true));
  Variant element = RootOf(kTwoSets);
  EXPECT_FALSE(workgroup_.ReadState(element, true));
  Variant empty(xml::Document::Create());
  EXPECT_FALSE(workgroup_.ReadState(empty, true));
  EXPECT_EQ(Shape(), "");
  ExpectReports(logs(), {{"projDocManager.QNWorkGroupElements", "Type mismatch", "ReadState", 13},
                         {"projDocManager.QNWorkGroupElements", "Type mismatch", "ReadState", 13},
                         {"projDocManager.QNWorkGroupElements", kObjectNotSet, "ReadState", 91}});
}

TEST_F(WorkgroupTest, OtherChildrenAreSkippedSilentlyAndABadChildCostsOnlyItself) {
  ASSERT_TRUE(Read(R"(<Workgroup>text<!-- a comment --><?pi here?>
      <Note ServerReference="N"/>
      <Note/>
      <Document Name="no reference" Status="9"/>
      <DocumentSet Name="no reference"><Document ServerReference="X"/></DocumentSet>
      <Document ServerReference="A"/>
      <DocumentSet ServerReference="S"><Document ServerReference="B"/></DocumentSet>
    </Workgroup>)"));
  EXPECT_EQ(Shape(), "#A# [#S: #B#] ");
  std::vector<testing::Report> expected(
      3, {"projDocManager.QNWorkGroupElements", kObjectNotSet, "ReadState", 91});
  ExpectReports(logs(), expected);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(WorkgroupTest, ADuplicateSetIsReportedTwiceAndSkippedWithItsDocuments) {
  ASSERT_TRUE(Read(R"(<Workgroup>
      <DocumentSet ServerReference="S1"><Document ServerReference="A"/></DocumentSet>
      <DocumentSet ServerReference="s1" Name="again"><Document ServerReference="B"/></DocumentSet>
      <Document ServerReference="C"/>
      <DocumentSet ServerReference="S2"><Document ServerReference="D"/></DocumentSet>
    </Workgroup>)"));
  EXPECT_EQ(Shape(), "#C# [#S1: #A#] [#S2: #D#] ");
  EXPECT_EQ(workgroup_.DocumentSets()->Item(1)->Name(), "");
  ExpectReports(logs(), {{"projDocManager.QNDocSetElements",
                          "This key is already associated with an element of this collection", "Add", 457},
                         {"", "Failed to Add DocumentSet s1", "QNWorkgroupElement::ReadState", 0}});
}

TEST_F(WorkgroupTest, DuplicateDocumentsAreReportedTwiceAndLeftOut) {
  ASSERT_TRUE(Read(R"(<Workgroup><Document ServerReference="A" Status="2" Name="first"/>
      <Document ServerReference="A" Status="2" Name="second"/>
      <Document ServerReference="A" Status="3"/></Workgroup>)"));
  EXPECT_EQ(Shape(), "#A#2 #A#3 ");
  EXPECT_EQ(workgroup_.Documents()->Item(1)->Name(), "first");
  ExpectReports(logs(), {{"projDocManager", "Adding sKey = #A#2", "QNDocElements::Add", 457},
                         {"", "Failed to Add Document A#2", "QNWorkgroupElement::ReadState", 0}});
}

TEST_F(WorkgroupTest, StatusIsCarriedOverFromThePreviousDocumentChild) {
  ASSERT_TRUE(Read(R"(<Workgroup><Document ServerReference="A" Status="2"/>
      <DocumentSet ServerReference="S"><Document ServerReference="X" Status="4"/></DocumentSet>
      <Document ServerReference="B"/><Document ServerReference="C" Status="1"/></Workgroup>)"));
  EXPECT_EQ(Shape(), "#A#2 #B#2 #C#1 [#S: #X#4] ");
  EXPECT_EQ(workgroup_.Documents()->Item("#B#2")->Status(), "");
  EXPECT_EQ(workgroup_.Documents()->Item("#B#2")->ServerReference(), "B");
}

TEST_F(WorkgroupTest, KeyIsTheName) {
  EXPECT_EQ(ModelAccess::Key(workgroup_), "");
  workgroup_.SetName("Refinery \xE2\x80\x94 north");
  EXPECT_EQ(ModelAccess::Key(workgroup_), "Refinery \xE2\x80\x94 north");
  ASSERT_TRUE(Read(R"(<Workgroup Name="From the message"/>)"));
  EXPECT_EQ(workgroup_.Name(), "Refinery \xE2\x80\x94 north");  // the message never names it
}

TEST_F(WorkgroupTest, WritesDocumentsThenSetsAndDropsWhatIsNeverWritten) {
  ASSERT_TRUE(Read(R"(<Workgroup Name="ignored">
      <DocumentSet ServerReference="S" Name="Set"><Document ServerReference="B" DiagramClass="PID"
        CaseName="cn" ReadOnly="yes"/></DocumentSet>
      <Document ServerReference="A" Name="a"/></Workgroup>)"));
  workgroup_.SetName("W");
  EXPECT_EQ(Written(),
            R"(<Workgroup Name="W"><Document Name="a" ServerReference="A" Privileges="0" )"
            R"(DiagramClass="PFD" Case="NIL" SheetSizeOption="IsoA3Wide"/>)"
            R"(<DocumentSet Name="Set" ServerReference="S"><Document ServerReference="B" )"
            R"(Privileges="0" DiagramClass="PID" Case="NIL" SheetSizeOption="IsoA3Wide"/>)"
            R"(</DocumentSet></Workgroup>)");
  EXPECT_EQ(Written(false), R"(<Workgroup Name="W"/>)");
  workgroup_.SetName("");
  EXPECT_EQ(Written(false), "<Workgroup/>");
}

TEST_F(WorkgroupTest, WriteTargetsAndIllegalParameters) {
  workgroup_.SetName("W");
  auto out = Parse("<Selection/>");
  Variant into = xml::ToVariant(out->DocumentElement());
  EXPECT_TRUE(workgroup_.WriteState(into, true));
  EXPECT_EQ(out->Xml(), R"(<Selection><Workgroup Name="W"/></Selection>)");
  Variant full(out);
  EXPECT_FALSE(workgroup_.WriteState(full, true));
  Variant number(7);
  EXPECT_FALSE(workgroup_.WriteState(number, true));
  ASSERT_EQ(logs().size(), 2u);
  EXPECT_EQ(logs()[0].source, "projDocManager.QNWorkGroupElements");
  EXPECT_EQ(logs()[0].procedure, "WriteState");
  ExpectReports({logs()[1]}, {{"QNWorkGroupElements", "illegal parameter type given", "WriteState", 0}});
}

TEST_F(WorkgroupTest, ReadAndWrittenMessagesRoundTrip) {
  ASSERT_TRUE(Read(kTwoSets));
  std::string once = Written();
  QNWorkgroupElement again;
  Variant v(Parse(once));
  ASSERT_TRUE(again.ReadState(v, true));
  auto out = xml::Document::Create();
  Variant target(out);
  ASSERT_TRUE(again.WriteState(target, true));
  EXPECT_EQ(out->Xml(), once);
}

// Everything a read leaves behind, to compare two ways of reading.
struct ReadOutcome {
  bool refused = false;
  bool read = false;
  std::string written;
  std::vector<std::string> reports;  // logs, then boxes, one line each
};

std::string ReportLine(const LogEntry& e) {
  return e.source + "|" + e.description + "|" + e.procedure + "|" + std::to_string(e.number);
}

TEST_F(WorkgroupTest, TextIsReadAChildAtATimeToTheSameWorkgroupAndReports) {
  std::vector<std::string> messages = {
      kTwoSets,
      R"(<?xml version="1.0"?><!-- c --><Workgroup Name="W">text<!-- a comment --><?pi here?>
      <Note ServerReference="N"/><Note/><Document Name="no reference" Status="9"/>
      <DocumentSet Name="no reference"><Document ServerReference="X"/></DocumentSet>
      <Document ServerReference="A"/><Document ServerReference="a" Status=""/>
      <DocumentSet ServerReference="S"><Document ServerReference="B" Status="2"/>text<Other/>
        <Document Name="none"/><Document ServerReference="b" Status="2"/><Document ServerReference="C"/>
        <!-- c --></DocumentSet>
      <DocumentSet ServerReference="s"><Document ServerReference="D"/></DocumentSet>
      <Document ServerReference="E"/></Workgroup><!-- after -->)",
      "<Workgroup/>",
      "<Workgroup>   </Workgroup>",
      "<Workgroup><Document ServerReference=\"A\" Name=\"&amp;&#9;&#13;\"/></Workgroup>",
  };
  // One set of many documents, so what a set's read lets go is reused.
  std::string big = "<Workgroup><DocumentSet ServerReference=\"S\">";
  for (int i = 0; i < 3000; ++i)
    big += "<Document ServerReference=\"D" + std::to_string(i % 2900) + "\" Name=\"n" + std::to_string(i) + "\"/>";
  messages.push_back(big + "</DocumentSet></Workgroup>");
  for (const auto& entry : std::filesystem::directory_iterator(QN_ROUNDTRIP_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    messages.push_back(text.str());
  }
  // And edits of them that keep or break well-formedness.
  std::mt19937 random(8);
  const std::string pieces[] = {"<", "/>", "</DocumentSet>", "<Document ServerReference=\"Z\"/>",
                                "<DocumentSet ServerReference=\"Q\">", "<!--c-->", "&amp;", " ",
                                "<Workgroup>", "\""};
  for (size_t i = 0, n = messages.size(); i < 400; ++i) {
    std::string text = messages[random() % n];
    const size_t at = random() % (text.size() + 1);
    if (random() % 2)
      text.insert(at, pieces[random() % std::size(pieces)]);
    else
      text.erase(at, 1 + random() % 8);
    messages.push_back(std::move(text));
  }

  auto outcome = [&](const Variant& message) {
    const size_t logs_before = logs().size(), boxes_before = boxes().size();
    ReadOutcome o;
    auto loaded = WorkgroupLoader::Load(message, "W");
    o.refused = !loaded.workgroup;
    if (loaded.workgroup) {
      o.read = loaded.read;
      auto out = xml::Document::Create();
      Variant target(out);
      loaded.workgroup->WriteState(target, true);
      o.written = out->Xml();
    }
    for (size_t i = logs_before; i < logs().size(); ++i) o.reports.push_back(ReportLine(logs()[i]));
    for (size_t i = boxes_before; i < boxes().size(); ++i)
      o.reports.push_back(boxes()[i].prompt + "|" + boxes()[i].title);
    return o;
  };
  int parsed = 0;
  for (const std::string& text : messages) {
    SCOPED_TRACE(text.substr(0, 200));
    const ReadOutcome in_parts = outcome(Variant(text));
    auto doc = xml::Document::Parse(text);
    if (!doc) {
      EXPECT_TRUE(in_parts.refused);
      continue;
    }
    ++parsed;
    // The host's document is read, never changed.
    const std::string before = doc->Xml();
    const ReadOutcome whole = outcome(Variant(doc));
    EXPECT_EQ(doc->Xml(), before);
    EXPECT_FALSE(in_parts.refused);
    EXPECT_EQ(in_parts.read, whole.read);
    EXPECT_EQ(in_parts.written, whole.written);
    EXPECT_EQ(in_parts.reports, whole.reports);
  }
  EXPECT_GT(parsed, 100);
}

}  // namespace
}  // namespace qn
