// A message read from the one-pass scan's events against the same message
// read from libexpat's events, and against its document parsed whole and
// walked: the same workgroup, the same reports and boxes, the same refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/WorkgroupLoader.h"
#include "platform/xml_subset.h"
#include "recording.h"
#include "tests/support/ModelView.h"

namespace qn {
namespace {

struct Outcome {
  bool refused = false;
  std::string failure;
  bool read = false;
  std::string view;
  std::vector<std::string> reports;
};

class DirectReadTest : public testing::ModelTest {
 protected:
  template <class LoadFn>
  Outcome Read(const Variant& message, LoadFn load) {
    const size_t logs_before = logs().size(), boxes_before = boxes().size();
    Outcome o;
    int accepted = 0;
    auto loaded = load(message, "W", true, [&] { ++accepted; });
    o.refused = !loaded.workgroup;
    EXPECT_EQ(accepted, o.refused ? 0 : 1);
    if (loaded.parse_failure) o.failure = loaded.parse_failure->Text();
    if (loaded.workgroup) {
      o.read = loaded.read;
      o.view = testing::WorkgroupView(*loaded.workgroup);
    }
    for (size_t i = logs_before; i < logs().size(); ++i)
      o.reports.push_back("log:" + logs()[i].source + "|" + logs()[i].description + "|" + logs()[i].procedure +
                          "|" + std::to_string(logs()[i].number));
    for (size_t i = boxes_before; i < boxes().size(); ++i) o.reports.push_back("box:" + boxes()[i].prompt);
    return o;
  }

  // Read every way; in_subset says whether the scan settles the text on
  // its own, reports whether the reading reports anything.
  void ExpectSame(const std::string& text, bool in_subset, bool reports = false) {
    SCOPED_TRACE(text.substr(0, 120));
    EXPECT_EQ(xml::detail::SubsetAccepts(text), in_subset);
    const Outcome fast = Read(Variant(text), WorkgroupLoader::Load);
    const Outcome general = Read(Variant(text), WorkgroupLoader::LoadGenerally);
    EXPECT_EQ(fast.refused, general.refused);
    EXPECT_EQ(fast.failure, general.failure);
    EXPECT_EQ(fast.read, general.read);
    EXPECT_EQ(fast.view, general.view);
    EXPECT_EQ(fast.reports, general.reports);
    if (!fast.refused) {
      EXPECT_EQ(fast.reports.empty(), !reports);
      auto doc = xml::Document::Create();
      ASSERT_TRUE(doc->LoadXml(text));
      const Outcome walked = Read(Variant(doc), WorkgroupLoader::Load);
      EXPECT_EQ(fast.read, walked.read);
      EXPECT_EQ(fast.view, walked.view);
      EXPECT_EQ(fast.reports, walked.reports);
    }
  }
};

const char* const kDoc =
    R"(<Document Name="Pump" RevisionLevel="B" Status="2" ServerReference="D1" ClientId="c1" Privileges="255" )"
    R"(DiagramClass="PID" Case="3" Parent="S1" SheetSizeOption="IsoA3Wide" CaseName="Base" ReadOnly="yes"/>)";

std::string Workgroup(const std::string& content) { return "<Workgroup Name=\"X\">" + content + "</Workgroup>"; }
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<n>";
  for (int i = 0; i < depth; ++i) text += "</n>";
  return text;
}
std::string Attributes(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"&amp;" + std::to_string(i) + "\"";
  return text;
}

TEST_F(DirectReadTest, MessagesInTheSubsetReadAsTheGeneralWayReadsThem) {
  const std::string cases[] = {
      // Documents loose and in sets, with every attribute the model reads.
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
          Workgroup(std::string(kDoc) + "<DocumentSet Name=\"Unit\" ServerReference=\"S1\" ClientId=\"cs\" "
                                        "Parent=\"P\">" + kDoc + "<Document ServerReference=\"D2\" "
                                        "DiagramClass=\"XYZ\"/></DocumentSet>"),
      // References and blanks a parser changes, in values the model reads
      // and in the keys.
      Workgroup("<Document ServerReference=\"a&amp;b&#x41;&#66;&#x1F600;&lt;&gt;&quot;&apos;\" "
                "Name=\"t\tl\nc\r\nr\rs&#9;&#10;&#13;\" Status=\"&#x31;\"/>"),
      Workgroup("<DocumentSet ServerReference=\"S&amp;1\" Name=\"a&#xE9;\tb\"><Document ServerReference=\"&#x44;\" "
                "Parent='q\"uote'/></DocumentSet>"),
      // A missing Status is the previous document's, in the workgroup and
      // in each set on its own.
      Workgroup("<Document ServerReference=\"A\" Status=\"3\"/><Document ServerReference=\"B\"/>"
                "<DocumentSet ServerReference=\"S\"><Document ServerReference=\"C\"/><Document "
                "ServerReference=\"D\" Status=\"1\"/><Document ServerReference=\"E\"/></DocumentSet>"
                "<Document ServerReference=\"F\"/><DocumentSet ServerReference=\"T\"><Document "
                "ServerReference=\"G\"/></DocumentSet>"),
      // Empty references and statuses: items without a key.
      Workgroup("<Document ServerReference=\"\"/><Document ServerReference=\"\"/><DocumentSet ServerReference=\"\"/>"
                "<DocumentSet ServerReference=\"\"><Document ServerReference=\"\" Status=\"\"/></DocumentSet>"),
      // Unknown elements (with what they hold), unknown attributes, text,
      // comments and children of documents carry nothing.
      "<!-- before -->" +
          Workgroup("text<Other ServerReference=\"O\"><Document ServerReference=\"In\"/></Other>\n <!-- c -->"
                    "<Document ServerReference=\"A\" Unknown=\"u\" name=\"lower\"><Document ServerReference=\"B\"/>"
                    "x</Document><DocumentSet ServerReference=\"S\">words<!--c--><Document ServerReference=\"C\">"
                    "<DocumentSet/></Document></DocumentSet>") + "<!-- after -->\n",
      // The values the model converts: sizes, numbers, Booleans.
      Workgroup("<Document ServerReference=\"A\" SheetSizeOption=\"CustomSheetSize\" SheetHeight=\"12.5\" "
                "SheetWidth=\"1e2\" Case=\"NIL\" Privileges=\"2.5\" ReadOnly=\"True\"/>"
                "<Document ServerReference=\"B\" SheetSizeOption=\"isoa4tall\" SheetHeight=\"3\" Case=\"-4\" "
                "Privileges=\"x\" ReadOnly=\"1\"/><Document ServerReference=\"C\" SheetSizeOption=\"Nonsense\" "
                "Case=\"99999999999\" Privileges=\" 7 \" ReadOnly=\"\"/>"),
      // Any root, with attributes; an empty one; text of any UTF-8.
      "<Root ServerReference=\"R\"><Document ServerReference=\"\xE2\x9C\x93\" Name=\"\xF0\x9F\x98\x80\"/></Root>",
      "<Workgroup/>",
      // The deepest nesting there may be, and the most attributes the
      // subset takes, on a document.
      Workgroup("<Document ServerReference=\"A\">" + Nested(254) + "</Document>"),
      Workgroup("<Document ServerReference=\"A\"" + Attributes(63) + "/>"),
  };
  for (const auto& text : cases) ExpectSame(text, true);
}

TEST_F(DirectReadTest, WhatTheReadingReportsIsReportedTheSameEveryWay) {
  const std::string cases[] = {
      // A child without its reference, whatever its tag.
      Workgroup("<Document ServerReference=\"A\"/><Document Name=\"none\"/><Document ServerReference=\"B\"/>"),
      Workgroup("<DocumentSet Name=\"none\"><Document ServerReference=\"A\"/></DocumentSet>"),
      Workgroup("<Other/><Document ServerReference=\"A\"/>"),
      Workgroup("<DocumentSet ServerReference=\"S\"><Document/><Document ServerReference=\"A\"/></DocumentSet>"),
      // A key twice (keys are blind to case), loose, in a set, and a set.
      Workgroup("<Document ServerReference=\"A\" Status=\"1\"/><Document ServerReference=\"a\"/>"),
      Workgroup("<DocumentSet ServerReference=\"S\"><Document ServerReference=\"A\"/><Document "
                "ServerReference=\"A\"/></DocumentSet>"),
      Workgroup("<DocumentSet ServerReference=\"S\"/><DocumentSet ServerReference=\"s\"/>"),
      // Something else than a document in a set.
      Workgroup("<DocumentSet ServerReference=\"S\"><Document ServerReference=\"A\"/><Doc ServerReference=\"B\"/>"
                "<Document ServerReference=\"C\"/></DocumentSet>"),
  };
  for (const auto& text : cases) ExpectSame(text, true, true);
}

TEST_F(DirectReadTest, TextOutsideTheSubsetOrRefusedIsLibexpatsToRead) {
  const std::string cases[] = {
      // Accepted, but outside the subset.
      "<w:Workgroup xmlns:w=\"urn:x\"><Document ServerReference=\"A\"/></w:Workgroup>",
      Workgroup("<Document ServerReference=\"A\"/><![CDATA[x]]><Document ServerReference=\"B\"/>"),
      Workgroup("<Document ServerReference=\"A\"/><?pi x?>"),
      "\xEF\xBB\xBF" + Workgroup("<Document ServerReference=\"A\"/>"),
      Workgroup("<Document ServerReference=\"A\" Name=\"&#x000000041;\"/>"),
      Workgroup("<Document ServerReference=\"A\" xml:lang=\"en\"/>"),
      Workgroup("<Document ServerReference=\"A\" Name=\"\xC3\xA9\" \xC3\xA9=\"x\"/>"),
      // Refused, after documents the direct way had read.
      Workgroup("<Document ServerReference=\"A\"/><Document ServerReference=\"B\"/><a:b/>"),
      Workgroup("<Document ServerReference=\"A\"/><Document ServerReference=\"B\" Name=\"&#0;\"/>"),
      Workgroup("<DocumentSet ServerReference=\"S\"><Document ServerReference=\"A\"/></DocumentSet></x>"),
      Workgroup("<Document ServerReference=\"A\"/>") + "trailing",
      Workgroup("<Document ServerReference=\"A\" Name=\"x\xFF\"/>"),
      "<!DOCTYPE Workgroup>" + Workgroup(""),
      Workgroup("<Document ServerReference=\"A\"/>").substr(0, 40),
      // One level or one attribute too many for the subset (the first is
      // refused, the second accepted by libexpat).
      Workgroup("<Document ServerReference=\"A\">" + Nested(255) + "</Document>"),
      Workgroup("<Document ServerReference=\"A\"" + Attributes(64) + "/>"),
  };
  for (const auto& text : cases) ExpectSame(text, false);
}

}  // namespace
}  // namespace qn
