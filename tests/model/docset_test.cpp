/*
 * Checks how a document set is read from an XML element and written back. A test hands a short
 * message to Read, which parses it and passes the root element to ReadState, then compares the
 * set's texts, its documents' keys and the text Written gives with literals. Reports and message
 * boxes land in the recorders the base fixture installs, so failures are checked by what they log
 * or show as well as by the returned value. Reading into the same set again builds on what it
 * holds, which several tests rely on.
 */
#include <gtest/gtest.h>

#include "model/QNDocSetElement.h"
#include "model/internal/ModelAccess.h"
#include "recording.h"

namespace qn {
namespace {

using model_internal::ModelAccess;
using testing::ExpectReports;
using testing::kObjectNotSet;

class DocSetTest : public testing::ModelTest {
 protected:
  bool Read(QNDocSetElement& set, std::string_view element, bool recurse = true) {
    Variant v = RootOf(element);
    return set.ReadState(v, recurse);
  }
  static std::string Written(const QNDocSetElement& set, bool recurse) {
    auto out = xml::Document::Create();
    Variant v(out);
    EXPECT_TRUE(set.WriteState(v, recurse));
    return out->Xml();
  }
  static std::vector<std::string> Keys(const QNDocSetElement& set) {
    std::vector<std::string> keys;
    for (const auto& doc : *set.Documents()) keys.emplace_back(doc->Key());
    return keys;
  }
};

TEST_F(DocSetTest, DiagramClassIsThatOfTheLastDocumentRead) {
  struct {
    const char* classes[3];
    const char* expected;
  } cases[] = {{{"A", "B", "A"}, "A"}, {{"A", "A", "B"}, "B"}};
  // The second case, A, A, B giving B, rules out the first and the commonest class; the first, A,
  // B, A giving A, rules out the last class newly met.
  for (auto& c : cases) {
    QNDocSetElement set;
    std::string message = R"(<DocumentSet ServerReference="S">)";
    for (int i = 0; i < 3; ++i)
      message += "<Document ServerReference=\"D" + std::to_string(i) + "\" DiagramClass=\"" +
                 c.classes[i] + "\"/>";
    ASSERT_TRUE(Read(set, message + "</DocumentSet>"));
    EXPECT_EQ(set.DiagramClass(), c.expected);
  }
  // A document that cannot be added leaves it alone.
  QNDocSetElement set;
  // Both documents make the key #D#1, so the second is refused and its class B does not reach the
  // set.
  ASSERT_TRUE(Read(set, R"(<DocumentSet ServerReference="S"><Document ServerReference="D" Status="1"
      DiagramClass="A"/><Document ServerReference="D" Status="1" DiagramClass="B"/></DocumentSet>)"));
  EXPECT_EQ(set.DiagramClass(), "A");
  // Documents without a class of their own give the default.
  ASSERT_TRUE(Read(set, R"(<DocumentSet ServerReference="S"><Document ServerReference="E"/></DocumentSet>)"));
  // E names no class and counts as PFD, which replaces the A left by the read before.
  EXPECT_EQ(set.DiagramClass(), "PFD");
}

TEST_F(DocSetTest, ReadClearsSomeFieldsAndKeepsOthers) {
  QNDocSetElement set;
  ASSERT_TRUE(Read(set, R"(<DocumentSet Name="N" ServerReference="S" ClientId="c" Parent="P" DiagramClass="X">
      <Document ServerReference="D" DiagramClass="Q"/></DocumentSet>)"));
  EXPECT_EQ(set.Name(), "N");
  EXPECT_EQ(set.ServerReference(), "S");
  EXPECT_EQ(ModelAccess::Parent(set), "P");
  EXPECT_EQ(set.DiagramClass(), "Q");
  EXPECT_EQ(set.Key(), "");  // the collection gives the key, not the read

  // Name and DiagramClass are emptied by this read, while ClientId and Parent, missing from the
  // message too, keep the c and P of the first.
  ASSERT_TRUE(Read(set, R"(<DocumentSet ServerReference="T"/>)", false));
  EXPECT_EQ(set.Name(), "");
  EXPECT_EQ(set.ServerReference(), "T");
  EXPECT_EQ(set.DiagramClass(), "");
  EXPECT_EQ(ModelAccess::Parent(set), "P");
  EXPECT_EQ(Written(set, false), R"(<DocumentSet ServerReference="T" ClientId="c" Parent="P"/>)");
  EXPECT_EQ(set.Documents()->Count(), 1);  // reads never remove documents
}

TEST_F(DocSetTest, WithoutRecursionNoDocumentIsRead) {
  QNDocSetElement set;
  ASSERT_TRUE(Read(set, R"(<DocumentSet ServerReference="S"><Document ServerReference="D" DiagramClass="A"/>
      <Bogus/></DocumentSet>)", false));
  EXPECT_EQ(set.Documents()->Count(), 0);
  EXPECT_EQ(set.DiagramClass(), "");
  // With recursion Bogus would bring up a message box; none appears, so the children were not
  // interpreted.
  EXPECT_TRUE(boxes().empty());
}

TEST_F(DocSetTest, ReadingTwiceAddsAndReportsDuplicates) {
  QNDocSetElement set;
  const char* message = R"(<DocumentSet ServerReference="S"><Document ServerReference="A" Status="1"/></DocumentSet>)";
  ASSERT_TRUE(Read(set, message));
  ASSERT_TRUE(Read(set, R"(<DocumentSet ServerReference="S"><Document ServerReference="B" Status="1"/>
      <Document ServerReference="a" Status="1"/></DocumentSet>)"));
  // The second read's a with Status 1 makes #a#1, which matches the #A#1 kept from the first read
  // because keys ignore case. The collection logs the refusal with number 457, then the set logs
  // its own line with number 0.
  EXPECT_EQ(Keys(set), (std::vector<std::string>{"#A#1", "#B#1"}));
  ExpectReports(logs(), {{"projDocManager", "Adding sKey = #a#1", "QNDocElements::Add", 457},
                         {"", "Failed to Add Document a#1", "QNDocSetElement::ReadState", 0}});
}

TEST_F(DocSetTest, StatusIsCarriedOverForTheKeyOnly) {
  QNDocSetElement set;
  ASSERT_TRUE(Read(set, R"(<DocumentSet ServerReference="S"><Document ServerReference="A" Status="2"/>
      <Document ServerReference="B"/><Document ServerReference="C" Status=""/><Document ServerReference="D"/>
      </DocumentSet>)"));
  // A missing Status takes the last one read, so B gets A's 2. C's Status is present but empty,
  // and that empty value is what D then takes.
  EXPECT_EQ(Keys(set), (std::vector<std::string>{"#A#2", "#B#2", "#C#", "#D#"}));
  EXPECT_EQ(set.Documents()->Item("#B#2")->Status(), "");
}

TEST_F(DocSetTest, OtherElementsShowTheMessageAndOtherNodesAreSkipped) {
  QNDocSetElement set;
  ASSERT_TRUE(Read(set, R"(<DocumentSet ServerReference="S"><!-- note --><?pi data?>text
      <Document ServerReference="A"/><DocumentSet ServerReference="X"/><![CDATA[raw]]>
      <document ServerReference="B"/><Document ServerReference="C"/></DocumentSet>)"));
  // Tags are compared with case, so the nested DocumentSet and the lower-case document bring up
  // one box apiece. Reading goes on after them, or C would be missing.
  EXPECT_EQ(Keys(set), (std::vector<std::string>{"#A#", "#C#"}));
  ASSERT_EQ(boxes().size(), 2u);
  for (auto& box : boxes()) {
    EXPECT_EQ(box.prompt, "Failed to interpret XML message");
    EXPECT_EQ(box.title, "Document Manager");
    EXPECT_EQ(box.buttons, 1);
  }
  EXPECT_TRUE(logs().empty());
}

TEST_F(DocSetTest, ADocumentWithoutReferenceIsReportedAndSkipped) {
  QNDocSetElement set;
  ASSERT_TRUE(Read(set, R"(<DocumentSet ServerReference="S"><Document ServerReference="A" Status="1"/>
      <Document Name="lost" Status="3"/><Document ServerReference="B"/></DocumentSet>)"));
  // The skipped document's status is never read, so B carries A's.
  EXPECT_EQ(Keys(set), (std::vector<std::string>{"#A#1", "#B#1"}));
  ExpectReports(logs(), {{"projDocManager.QNDocSetElement", kObjectNotSet, "ReadState", 91}});
}

TEST_F(DocSetTest, ReadFailures) {
  QNDocSetElement set;
  EXPECT_FALSE(Read(set, R"(<DocumentSet Name="N"><Document ServerReference="A"/></DocumentSet>)"));
  // The missing ServerReference fails the read with Name still empty and no child added.
  EXPECT_EQ(set.Name(), "");
  EXPECT_EQ(set.Documents()->Count(), 0);
  Variant document(Parse(R"(<DocumentSet ServerReference="S"/>)"));
  EXPECT_FALSE(set.ReadState(document, true));
  ExpectReports(logs(), {{"projDocManager.QNDocSetElement", kObjectNotSet, "ReadState", 91},
                         {"projDocManager.QNDocSetElement", "Type mismatch", "ReadState", 13}});
}

TEST_F(DocSetTest, WritesAttributesInOrderAndDocumentsOnlyWithRecursion) {
  QNDocSetElement set;
  ASSERT_TRUE(Read(set, R"(<DocumentSet Parent="P" ClientId="c" ServerReference="S" Name="N">
      <Document ServerReference="A" Status="1"/><Document ServerReference="B" Status="1"/></DocumentSet>)"));
  EXPECT_EQ(Written(set, false), R"(<DocumentSet Name="N" ServerReference="S" ClientId="c" Parent="P"/>)");
  std::string full = Written(set, true);
  EXPECT_EQ(full.find(R"(<DocumentSet Name="N" ServerReference="S" ClientId="c" Parent="P"><Document )"), 0u);
  EXPECT_LT(full.find(R"(ServerReference="A")"), full.find(R"(ServerReference="B")"));
  // The first separator plus 2, for its closing characters, is where the second document starts;
  // the last document starting there too leaves no third. The blank after the tag name keeps
  // DocumentSet from matching.
  EXPECT_EQ(full.rfind("<Document "), full.find("/><Document ") + 2);  // exactly two
  EXPECT_EQ(full.substr(full.size() - 16), "/></DocumentSet>");
}

TEST_F(DocSetTest, AnEmptyReferenceIsNotWrittenAndCannotBeReadBack) {
  QNDocSetElement set;
  set.SetName("N");
  std::string written = Written(set, true);
  EXPECT_EQ(written, R"(<DocumentSet Name="N"/>)");
  QNDocSetElement back;
  EXPECT_FALSE(Read(back, written));
  EXPECT_EQ(logs().size(), 1u);
}

TEST_F(DocSetTest, WriteIntoSomethingElseIsAnIllegalParameter) {
  QNDocSetElement set;
  Variant text("x");
  EXPECT_FALSE(set.WriteState(text, true));
  // A wrong target gives a report of its own shape: the source has no projDocManager prefix, the
  // number is 0 and the help file is the text 0.
  ExpectReports(logs(), {{"QNDocSetElement", "illegal parameter type given", "WriteState", 0, "0"}});
}

}  // namespace
}  // namespace qn
