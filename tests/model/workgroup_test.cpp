/*
 * Checks the reading of a whole workgroup from an XML document and its writing back. The fixture's
 * Read fills one workgroup, Shape turns the resulting tree into a line of keys, and Written gives
 * the XML it writes; refusals are checked through the recorded reports. Later tests look at the
 * texts on their way out: what a setter changed has to be checked, while what was read has to come
 * back unchanged. The last test loads many messages, some of them randomly edited, as text and as
 * a parsed document, and demands the same workgroup and reports from both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
  // The Variant holds the document, not its root element as for a set: a workgroup refuses an
  // element with a type mismatch.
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
    // Loose documents come first whatever their place in the message. Each entry ends in a blank,
    // so expected shapes end in one too, and an empty workgroup gives an empty text.
    std::string shape;
    for (const auto& doc : *workgroup_.Documents()) shape += std::string(doc->Key()) + " ";
    for (const auto& set : *workgroup_.DocumentSets()) {
      shape += "[" + std::string(set->Key()) + ":";
      for (const auto& doc : *set->Documents()) shape += " " + std::string(doc->Key());
      shape += "] ";
    }
    return shape;
  }
  QNWorkgroupElement workgroup_;
};

// The loose document stands between the sets, so the order of the message differs from the order
// in the workgroup. The setter test below finds its elements through the keys #S1 and #S2, so
// those references have to stay.
constexpr const char* kTwoSets = R"(<Workgroup>
  <DocumentSet Name="One" ServerReference="S1"><Document ServerReference="A" Status="1"/>
    <Document ServerReference="B" Status="2"/></DocumentSet>
  <Document ServerReference="R" Status="4" Name="Loose"/>
  <DocumentSet Name="Two" ServerReference="S2"><Document ServerReference="C" Status="1"/>
    <Document ServerReference="D" Status="3"/></DocumentSet>
</Workgroup>)";

TEST_F(WorkgroupTest, BuildsTheWholeTree) {
  ASSERT_TRUE(Read(std::string("<?xml version=\"1.0\"?>") + kTwoSets));
  // A document's key is # and its reference, then # and its status; a set's key is # and its
  // reference. R with Status 4 thus gives #R#4.
  EXPECT_EQ(Shape(), "#R#4 [#S1: #A#1 #B#2] [#S2: #C#1 #D#3] ");
  EXPECT_EQ(workgroup_.Documents()->Item(1)->Name(), "Loose");
  EXPECT_EQ(workgroup_.DocumentSets()->Item("#s2")->Name(), "Two");
  EXPECT_TRUE(logs().empty());
  EXPECT_TRUE(boxes().empty());
}

TEST_F(WorkgroupTest, TheRootIsTheDocumentElementWhateverComesAhead) {
  // With a comment or an instruction ahead of it, the root element is not the first node of the
  // document, so a read that took the first node would fail here.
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
  // Leaving the children out counts as success, so the result alone does not tell that anything
  // was read.
  EXPECT_TRUE(Read(kTwoSets, false));
  EXPECT_EQ(Shape(), "");
  EXPECT_TRUE(logs().empty());
}

TEST_F(WorkgroupTest, InputOfTheWrongKindFails) {
  Variant text(kTwoSets);
  EXPECT_FALSE(workgroup_.ReadState(text, true));
  Variant element = RootOf(kTwoSets);
  EXPECT_FALSE(workgroup_.ReadState(element, true));
  // A document without a root element has the right type but nothing to read, hence error 91 where
  // the text and the element give 13.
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
  // A's key ends in an empty status: the 9 of the refused document before it is not carried over.
  // X is gone with its set.
  EXPECT_EQ(Shape(), "#A# [#S: #B#] ");
  // The three are the second Note, the document and the set without a reference. The first Note
  // has one and passes without a report, so a missing reference is reported whatever the tag.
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
  // s1 collides with S1 because keys ignore case. B goes with its refused set, and reading carries
  // on with C and S2.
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
  // Status is part of the key, so A with 3 is another document than A with 2. The repeated A#2 is
  // refused, and the one read first stays.
  EXPECT_EQ(Shape(), "#A#2 #A#3 ");
  EXPECT_EQ(workgroup_.Documents()->Item(1)->Name(), "first");
  ExpectReports(logs(), {{"projDocManager", "Adding sKey = #A#2", "QNDocElements::Add", 457},
                         {"", "Failed to Add Document A#2", "QNWorkgroupElement::ReadState", 0}});
}

TEST_F(WorkgroupTest, StatusIsCarriedOverFromThePreviousDocumentChild) {
  ASSERT_TRUE(Read(R"(<Workgroup><Document ServerReference="A" Status="2"/>
      <DocumentSet ServerReference="S"><Document ServerReference="X" Status="4"/></DocumentSet>
      <Document ServerReference="B"/><Document ServerReference="C" Status="1"/></Workgroup>)"));
  // B takes the 2 of A, the loose document before it, though X with Status 4 stands between them
  // in the message: a set's statuses stay inside it.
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
  // Defaults the message lacks are written out, such as Privileges 0 and Case NIL, while an empty
  // Status is left out. The CaseName and ReadOnly that B had in the message are gone, and A comes
  // ahead of the set it followed.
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
  // Given an element, the write adds the workgroup as its child; given an empty document, as in
  // Written, it makes the root.
  auto out = Parse("<Selection/>");
  Variant into = xml::ToVariant(out->DocumentElement());
  EXPECT_TRUE(workgroup_.WriteState(into, true));
  EXPECT_EQ(out->Xml(), R"(<Selection><Workgroup Name="W"/></Selection>)");
  // This document already has its root, and XML allows no second one, so the write fails.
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
  // The second output is compared with this first one, not with kTwoSets, since writing adds
  // defaults and moves the loose document ahead of the sets.
  std::string once = Written();
  QNWorkgroupElement again;
  Variant v(Parse(once));
  ASSERT_TRUE(again.ReadState(v, true));
  auto out = xml::Document::Create();
  Variant target(out);
  ASSERT_TRUE(again.WriteState(target, true));
  EXPECT_EQ(out->Xml(), once);
}

// Texts read from a message are stored on the way out as they are; a text
// a setter changed is checked once, however many writes it passed before.
TEST_F(WorkgroupTest, TextsSetSinceTheLastWriteAreCheckedOnTheirWayOut) {
  struct Case {
    const char* attribute;
    const char* module;  // who reports the refusal
    std::function<void(QNWorkgroupElement&, const std::string&)> set;
  };
  auto doc = [](QNWorkgroupElement& w) { return w.DocumentSets()->Item(Variant("#S1"))->Documents()->Item(1); };
  // The set is looked up again by key at each call. That still works once a case has changed its
  // ServerReference, because the collection keeps the key the set was added under.
  auto set = [](QNWorkgroupElement& w) { return w.DocumentSets()->Item(Variant("#S2")); };
  const std::vector<Case> cases = {
      {"Name", "QNDocElement", [&](auto& w, auto& v) { doc(w)->SetName(v); }},
      {"RevisionLevel", "QNDocElement", [&](auto& w, auto& v) { doc(w)->SetRevision(v); }},
      {"Status", "QNDocElement", [&](auto& w, auto& v) { doc(w)->SetStatus(v); }},
      {"ServerReference", "QNDocElement", [&](auto& w, auto& v) { doc(w)->SetServerReference(v); }},
      {"ClientId", "QNDocElement", [&](auto& w, auto& v) { ModelAccess::SetClientId(*doc(w), Variant(v)); }},
      {"DiagramClass", "QNDocElement", [&](auto& w, auto& v) { doc(w)->SetDiagramClass(v); }},
      {"Parent", "QNDocElement", [&](auto& w, auto& v) { ModelAccess::SetParent(*doc(w), v); }},
      {"Name", "QNDocSetElement", [&](auto& w, auto& v) { set(w)->SetName(v); }},
      {"ServerReference", "QNDocSetElement", [&](auto& w, auto& v) { set(w)->SetServerReference(v); }},
      {"Parent", "QNDocSetElement", [&](auto& w, auto& v) { ModelAccess::SetParent(*set(w), v); }},
      {"Name", "QNWorkGroupElements", [&](auto& w, auto& v) { w.SetName(v); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.attribute);
    QNWorkgroupElement workgroup;
    Variant message(Parse(kTwoSets));
    ASSERT_TRUE(workgroup.ReadState(message, true));
    // The result of WriteState is dropped here; the reports and the returned text tell how the
    // write went.
    auto write = [&] {
      auto out = xml::Document::Create();
      Variant v(out);
      workgroup.WriteState(v, true);
      return out->Xml();
    };
    // This write goes first so that the setter changes a text already written once: having passed
    // here must not cover the new text.
    write();
    const size_t before = logs().size();
    // XML 1.0 cannot hold character 1, not even as a reference. The v after it is no hex digit, so
    // the escape ends at 01.
    c.set(workgroup, "Over\x01view");
    const std::string refused = write();
    // One refusal makes one report: the set and workgroup around a refused document add none of
    // their own.
    ASSERT_EQ(logs().size(), before + 1);
    const LogEntry& report = logs().back();
    EXPECT_EQ(report.source, std::string("projDocManager.") + c.module);
    EXPECT_EQ(report.procedure, "WriteState");
    EXPECT_EQ(report.number, 5);
    EXPECT_NE(report.description.find(c.attribute), std::string::npos) << report.description;
    // What was written before the refusal still reads.
    EXPECT_TRUE(xml::Document::Parse(refused)) << refused;
    // Refused again at the next write: a refusal does not pass the text.
    write();
    EXPECT_EQ(logs().size(), before + 2);
    // A valid text in the same place ends the refusals, so the count of reports stays at before +
    // 2.
    c.set(workgroup, "tab\tand & <\xC3\xA9>");
    const std::string written = write();
    EXPECT_EQ(logs().size(), before + 2);
    // The tab has to go out as a reference, or a parser would read it back as a blank; the closing
    // angle bracket may stand as it is.
    EXPECT_NE(written.find(std::string(c.attribute) + "=\"tab&#09;and &amp; &lt;\xC3\xA9>\""), std::string::npos)
        << written;
  }
}

TEST_F(WorkgroupTest, TextsReadAreWrittenAsTheyWereRead) {
  // Tab, carriage return and line feed are given as references, since bare ones in an attribute
  // value would reach the model as blanks.
  const char* name = "a&amp;b&#9;c&#13;&#10;d &lt;&quot;&apos;\xC3\xA9&#x1F600;";
  ASSERT_TRUE(Read(std::string("<Workgroup><Document ServerReference=\"") + name + "\" Name=\"" + name +
                   "\" ClientId=\"" + name + "\"/></Workgroup>"));
  const std::string written = Written();
  auto back = xml::Document::Parse(written);
  ASSERT_TRUE(back) << written;
  xml::Node element = back->DocumentElement().FirstChild();
  const std::string expected = "a&b\tc\r\nd <\"'\xC3\xA9\xF0\x9F\x98\x80";
  for (const char* attribute : {"ServerReference", "Name", "ClientId"})
    EXPECT_EQ(element.GetAttribute(attribute).value_or("(none)"), expected) << attribute;
}

// Everything a read leaves behind, to compare two ways of reading.
struct ReadOutcome {
  // Set when the loader returned no workgroup; read and written then keep their defaults.
  bool refused = false;
  bool read = false;
  std::string written;
  std::vector<std::string> reports;  // logs, then boxes, one line each
};

std::string ReportLine(const LogEntry& e) {
  return e.source + "|" + e.description + "|" + e.procedure + "|" + std::to_string(e.number);
}

// Text read as it is checked (the scan, else libexpat) against its
// document read whole: the same workgroup, the same reports.
TEST_F(WorkgroupTest, TextIsReadAsItIsCheckedToTheSameWorkgroupAndReports) {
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
  // One set of many documents, some of them twice.
  std::string big = "<Workgroup><DocumentSet ServerReference=\"S\">";
  // The numbers run from 0 to 2899 and start over, so the last 100 documents, from i = 2900 with
  // D0 again, repeat a key and are refused.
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
  // The seed is fixed and the C++ standard sets the generator's sequence, so a run repeats the
  // same draws. The order in which the directory gave its files can still change which message a
  // draw picks.
  const std::string pieces[] = {"<", "/>", "</DocumentSet>", "<Document ServerReference=\"Z\"/>",
                                "<DocumentSet ServerReference=\"Q\">", "<!--c-->", "&amp;", " ",
                                "<Workgroup>", "\""};
  // n is taken before the vector grows, so an edit starts from an unedited message, not from
  // another edit.
  for (size_t i = 0, n = messages.size(); i < 400; ++i) {
    std::string text = messages[random() % n];
    // The position may equal the size: insert then appends and erase removes nothing. An erase of
    // up to 8 bytes stops at the end of the text.
    const size_t at = random() % (text.size() + 1);
    if (random() % 2)
      text.insert(at, pieces[random() % std::size(pieces)]);
    else
      text.erase(at, 1 + random() % 8);
    messages.push_back(std::move(text));
  }

  // The recorders gather over the whole test, so the counts taken first mark where this load's
  // reports begin.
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
    const ReadOutcome as_text = outcome(Variant(text));
    auto doc = xml::Document::Parse(text);
    // What the parser refuses must be refused as text too. There is no document to compare with,
    // so the loop moves on.
    if (!doc) {
      EXPECT_TRUE(as_text.refused);
      continue;
    }
    ++parsed;
    // The host's document is read, never changed.
    const std::string before = doc->Xml();
    const ReadOutcome whole = outcome(Variant(doc));
    EXPECT_EQ(doc->Xml(), before);
    EXPECT_FALSE(as_text.refused);
    EXPECT_EQ(as_text.read, whole.read);
    EXPECT_EQ(as_text.written, whole.written);
    EXPECT_EQ(as_text.reports, whole.reports);
  }
  // Guards the comparison itself: if the edits broke nearly all messages, the loop would pass
  // while comparing almost nothing.
  EXPECT_GT(parsed, 100);
}

}  // namespace
}  // namespace qn
