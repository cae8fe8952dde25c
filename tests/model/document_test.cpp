/*
 * Tests how a single document is read from a Document element, written back and copied. Read and
 * Written drive ReadState and WriteState, and the results are judged by the getters, by
 * ModelAccess and by the exact XML text, in which the order of attributes counts. A read first
 * puts most fields back to their defaults and then takes the attributes it finds. Values that
 * can't be converted fall back quietly, whereas a missing ServerReference or input of the wrong
 * kind makes the read return false and leaves a report in logs().
 */
#include <gtest/gtest.h>

#include "model/QNDocElement.h"
#include "model/internal/ModelAccess.h"
#include "recording.h"

namespace qn {
namespace {

using model_internal::ModelAccess;
using testing::ExpectReports;
using testing::kObjectNotSet;

class DocumentTest : public testing::ModelTest {
 protected:
  // Reads one Document element into doc; returns ReadState's result.
  bool Read(QNDocElement& doc, std::string_view element) {
    Variant v = RootOf(element);
    return doc.ReadState(v, false);
  }
  // The document message of doc, as WriteState makes it.
  static std::string Written(const QNDocElement& doc) {
    auto out = xml::Document::Create();
    Variant v(out);
    EXPECT_TRUE(doc.WriteState(v, true));
    return out->Xml();
  }
};

TEST_F(DocumentTest, FreshDocumentDefaults) {
  QNDocElement doc;
  // Writing is allowed from the start although Privileges is 0, because it depends on ReadOnly and
  // not on a privilege bit.
  EXPECT_TRUE(doc.CanWrite());
  EXPECT_FALSE(doc.CanAuthor() || doc.CanRead() || doc.CanMarkup() || doc.CanPrint() ||
               doc.CanExport() || doc.CanCheck() || doc.CanIssue());
  EXPECT_EQ(doc.DiagramClass(), "PFD");
  EXPECT_EQ(doc.SheetSizeOption(), 31);
  EXPECT_EQ(doc.ProcessCase(), -1);
  EXPECT_EQ(doc.Key(), "");
  EXPECT_EQ(ModelAccess::SheetHeight(doc), 0);
  // Empty texts are left out, but Privileges, Case and SheetSizeOption are written even at their
  // defaults. Case -1 becomes NIL and size 31 becomes IsoA3Wide.
  EXPECT_EQ(Written(doc), R"(<Document Privileges="0" DiagramClass="PFD" Case="NIL" SheetSizeOption="IsoA3Wide"/>)");
  // An emptied class is not written, and a read that finds no DiagramClass goes back to PFD, so an
  // empty class doesn't survive a round trip.
  doc.SetDiagramClass("");
  EXPECT_EQ(Written(doc), R"(<Document Privileges="0" Case="NIL" SheetSizeOption="IsoA3Wide"/>)");
}

TEST_F(DocumentTest, PrivilegeBits) {
  // 387 is 256 + 128 + 2 + 1 and turns on author, read, check and issue. 28 is 16 + 8 + 4 and
  // turns on markup, print and export. -1 has every bit set.
  struct {
    const char* privileges;
    bool author, read, markup, print, exp, check, issue;
  } cases[] = {
      {"387", true, true, false, false, false, true, true},
      {"-1", true, true, true, true, true, true, true},
      {"96", false, false, false, false, false, false, false},  // 32 and 64 have no property
      {"28", false, false, true, true, true, false, false},
      {"0", false, false, false, false, false, false, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.privileges);
    QNDocElement doc;
    ASSERT_TRUE(Read(doc, std::string(R"(<Document ServerReference="D" Privileges=")") +
                              c.privileges + "\"/>"));
    EXPECT_EQ(doc.CanAuthor(), c.author);
    EXPECT_EQ(doc.CanRead(), c.read);
    EXPECT_EQ(doc.CanMarkup(), c.markup);
    EXPECT_EQ(doc.CanPrint(), c.print);
    EXPECT_EQ(doc.CanExport(), c.exp);
    EXPECT_EQ(doc.CanCheck(), c.check);
    EXPECT_EQ(doc.CanIssue(), c.issue);
    EXPECT_TRUE(doc.CanWrite());
    // Bits without a property are carried back unchanged.
    EXPECT_NE(Written(doc).find(std::string("Privileges=\"") + c.privileges + "\""), std::string::npos);
  }
}

TEST_F(DocumentTest, ReadsEveryAttributeAndWritesThemBackInOrder) {
  QNDocElement doc;
  // SheetWidth stands ahead of SheetSizeOption on purpose. Measures are kept for the custom size
  // alone, so the read can't decide about the width until it knows the size, whatever the order of
  // the attributes.
  ASSERT_TRUE(Read(doc, R"(<Document SheetWidth="210.25" Case="42" ServerReference="D-1001"
      Name="Pump &amp; skid" RevisionLevel="C" Status="2" ClientId="c-7" Privileges="387"
      DiagramClass="PID" Parent="S-1" SheetSizeOption="customsheetsize" SheetHeight="297"
      CaseName="Summer" ReadOnly=" Yes "/>)"));
  EXPECT_EQ(doc.Name(), "Pump & skid");
  EXPECT_EQ(doc.Revision(), "C");
  EXPECT_EQ(doc.Status(), "2");
  EXPECT_EQ(doc.ServerReference(), "D-1001");
  EXPECT_EQ(ModelAccess::ClientId(doc), "c-7");
  EXPECT_EQ(doc.DiagramClass(), "PID");
  EXPECT_EQ(ModelAccess::Parent(doc), "S-1");
  // Size names are matched without regard to case, and the write below uses the spelling of the
  // size table instead of the one that was read.
  EXPECT_EQ(doc.SheetSizeOption(), -2);
  EXPECT_EQ(ModelAccess::SheetHeight(doc), 297);
  EXPECT_EQ(ModelAccess::SheetWidth(doc), 210.25);
  EXPECT_EQ(doc.ProcessCase(), 42);
  EXPECT_EQ(doc.CaseName(), "Summer");
  // The value " Yes " counts as yes after trimming and ignoring case.
  EXPECT_FALSE(doc.CanWrite());
  EXPECT_EQ(doc.Key(), "");  // only the collection sets the key
  // CaseName and ReadOnly are read but never written.
  EXPECT_EQ(Written(doc),
            R"(<Document Name="Pump &amp; skid" RevisionLevel="C" Status="2" ServerReference="D-1001" )"
            R"(ClientId="c-7" Privileges="387" DiagramClass="PID" Case="42" Parent="S-1" )"
            R"(SheetSizeOption="CustomSheetSize" SheetHeight="297" SheetWidth="210.25"/>)");
  EXPECT_TRUE(logs().empty());
}

TEST_F(DocumentTest, AttributeNamesMustMatchExactly) {
  // Prefixes, extensions and other spellings of the names read nothing.
  QNDocElement doc;
  // ServerReference has to be there under its right name, or the read would fail. The lower-case
  // name shows that case counts for attribute names, unlike for sheet size names.
  ASSERT_TRUE(Read(doc, R"(<Document ServerReference="D" ServerReferenceX="E" Nam="n" Names="n"
      name="n" Cas="1" Cases="2" CaseN="x" CaseNames="x" Statu="1" Status2="2" Sheet="1"
      SheetSizeOptions="CustomSheetSize" ReadOnl="yes" ReadOnly2="yes" Privilege="7"
      DiagramClas="PID" P="S" R="C" D="X" N="" C="" S=""/>)"));
  EXPECT_EQ(doc.ServerReference(), "D");
  EXPECT_EQ(doc.CaseName(), "");
  EXPECT_EQ(doc.Status(), "");
  EXPECT_TRUE(doc.CanWrite());
  // Comparing the whole text also catches a wrong match in fields that have no check of their own
  // above, such as Name or Case.
  EXPECT_EQ(Written(doc), R"(<Document ServerReference="D" Privileges="0" DiagramClass="PFD" )"
                          R"(Case="NIL" SheetSizeOption="IsoA3Wide"/>)");
}

TEST_F(DocumentTest, ReadOnlyWords) {
  // Spaces are trimmed, case is ignored and a number other than zero means yes. A tab is not
  // trimmed, so a tab before yes matches nothing. Text that matches no word, such as yess or falſe
  // with its long s, leaves the document writable.
  const struct {
    const char* value;
    bool can_write;
  } cases[] = {
      {"yes", false}, {"YES", false},  {" True ", false}, {"tRuE", false}, {"1", false},
      {"2", false},   {"no", true},    {"false", true},   {"0", true},     {"yess", true},
      {"y", true},    {"", true},      {"falſe", true},   {"&#9;yes", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    QNDocElement doc;
    ASSERT_TRUE(Read(doc, std::string(R"(<Document ServerReference="D" ReadOnly=")") + c.value + "\"/>"));
    EXPECT_EQ(doc.CanWrite(), c.can_write);
  }
  EXPECT_TRUE(logs().empty());
}

TEST_F(DocumentTest, ConversionsOfNumbersAndSheetSizes) {
  struct {
    const char* attributes;
    // CanAuthor shows the lowest bit of the converted number, which tells 1 or 3 from 0 or 2.
    int32_t privileges_bit_author;  // CanAuthor expected (1) or not (0)
    // -1 stands both for NIL and for text that can't be converted: 0x10 is not accepted as a
    // number, and 2147483648 is one past the int32_t range. 1e3 is accepted and gives 1000.
    int32_t process_case;
    int32_t sheet_size;
    // Measures stay 0 unless the size is custom, so the 5 and 6 given with IsoA4Tall are dropped.
    // With the custom size x gives 0, while -3 is kept as it is.
    double height, width;
  } cases[] = {
      {R"(Privileges="1.5" Case="2.5")", 0, 2, 31, 0, 0},  // half to even: 2 and 2
      {R"(Privileges=" 3 " Case="-7")", 1, -7, 31, 0, 0},
      {R"(Privileges="abc" Case="NIL")", 0, -1, 31, 0, 0},
      {R"(Privileges="99999999999" Case="1e3")", 0, 1000, 31, 0, 0},  // overflow leaves 0
      {R"(Case="0x10" SheetSizeOption="IsoA4Tall" SheetHeight="5" SheetWidth="6")", 0, -1, 28, 0, 0},
      {R"(SheetSizeOption="A4")", 0, -1, 31, 0, 0},
      {R"(SheetSizeOption="CUSTOMSHEETSIZE" SheetHeight="x" SheetWidth="-3")", 0, -1, -2, 0, -3},
      {R"(SheetSizeOption="" SheetHeight="5")", 0, -1, 31, 0, 0},
      // Plain integers take a short way; its edges must read as the long way does.
      {R"(Privileges="+1" Case="-0")", 1, 0, 31, 0, 0},
      {R"(Privileges="-" Case="007")", 0, 7, 31, 0, 0},
      {R"(Privileges="999999999" Case="2147483647")", 1, 2147483647, 31, 0, 0},
      {R"(Privileges="1 1" Case="2147483648")", 0, -1, 31, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    QNDocElement doc;
    ASSERT_TRUE(Read(doc, std::string(R"(<Document ServerReference="D" )") + c.attributes + "/>"));
    EXPECT_EQ(doc.CanAuthor(), c.privileges_bit_author != 0);
    EXPECT_EQ(doc.ProcessCase(), c.process_case);
    EXPECT_EQ(doc.SheetSizeOption(), c.sheet_size);
    EXPECT_EQ(ModelAccess::SheetHeight(doc), c.height);
    EXPECT_EQ(ModelAccess::SheetWidth(doc), c.width);
  }
  // Failed conversions leave no report, so a caller can't tell a fallback from a value that was
  // really sent.
  EXPECT_TRUE(logs().empty());
}

TEST_F(DocumentTest, CustomSheetSizeWritesOnlyPositiveMeasures) {
  QNDocElement doc;
  doc.SetSheetSizeOption(-2);
  ModelAccess::SetSheetWidth(doc, 210);
  // Height is still 0 and is left out while the width appears, since each measure is judged by
  // itself.
  EXPECT_EQ(Written(doc), R"(<Document Privileges="0" DiagramClass="PFD" Case="NIL" SheetSizeOption="CustomSheetSize" SheetWidth="210"/>)");
  // As a double the sum is slightly more than 0.3, yet 0.3 is written. A measure can therefore
  // read back as a slightly different number.
  ModelAccess::SetSheetHeight(doc, 0.1 + 0.2);
  ModelAccess::SetSheetWidth(doc, -5);
  EXPECT_NE(Written(doc).find(R"(SheetSizeOption="CustomSheetSize" SheetHeight="0.3"/>)"), std::string::npos);
  doc.SetSheetSizeOption(29);  // measures are only written for the custom size
  ModelAccess::SetSheetWidth(doc, 210);
  EXPECT_NE(Written(doc).find(R"(SheetSizeOption="IsoA4Wide"/>)"), std::string::npos);
  // 99 is no known size code and is written as the default size.
  doc.SetSheetSizeOption(99);
  EXPECT_NE(Written(doc).find(R"(SheetSizeOption="IsoA3Wide"/>)"), std::string::npos);
  // 0 is a real case number and must not be taken for the missing one, which is -1.
  doc.SetProcessCase(0);
  EXPECT_NE(Written(doc).find(R"(Case="0")"), std::string::npos);
}

TEST_F(DocumentTest, ReadingAgainResetsAllButKeyRevisionAndStatus) {
  QNDocElement doc;
  // Reading leaves the key alone, so it is set by hand here to show that it survives.
  ModelAccess::SetKey(doc, "#D#2");
  ASSERT_TRUE(Read(doc, R"(<Document ServerReference="D" Name="N" RevisionLevel="B" Status="2"
      ClientId="c" Parent="S" Case="4" CaseName="cn" DiagramClass="X" Privileges="1"
      ReadOnly="true" SheetSizeOption="CustomSheetSize" SheetHeight="1" SheetWidth="2"/>)"));
  // This element names neither a revision nor a status, so B and 2 stay from the read before. Code
  // that reuses a document for another element has to clear them itself.
  ASSERT_TRUE(Read(doc, R"(<Document ServerReference="E"/>)"));
  EXPECT_EQ(doc.Key(), "#D#2");
  EXPECT_EQ(doc.Revision(), "B");
  EXPECT_EQ(doc.Status(), "2");
  EXPECT_EQ(doc.ServerReference(), "E");
  EXPECT_EQ(doc.Name(), "");
  EXPECT_EQ(ModelAccess::ClientId(doc), "");
  EXPECT_EQ(ModelAccess::Parent(doc), "");
  EXPECT_EQ(doc.ProcessCase(), -1);
  EXPECT_EQ(doc.CaseName(), "");
  EXPECT_EQ(doc.DiagramClass(), "PFD");
  EXPECT_FALSE(doc.CanAuthor());
  EXPECT_TRUE(doc.CanWrite());
  EXPECT_EQ(doc.SheetSizeOption(), 31);
  EXPECT_EQ(ModelAccess::SheetHeight(doc), 0);
  // Present but empty is not absent.
  ASSERT_TRUE(Read(doc, R"(<Document ServerReference="E" Status="" RevisionLevel=""/>)"));
  // An attribute that is present but empty does replace the values that an absent one left
  // standing.
  EXPECT_EQ(doc.Status(), "");
  EXPECT_EQ(doc.Revision(), "");
}

TEST_F(DocumentTest, ReadFailuresAreReportedAndLeaveTheReset) {
  QNDocElement doc;
  doc.SetName("before");
  // The fields are reset before the missing ServerReference stops the read, so "before" is lost
  // and N is not taken. After a false result the old values are gone.
  EXPECT_FALSE(Read(doc, R"(<Document Name="N" Status="1"/>)"));
  EXPECT_EQ(doc.Name(), "");  // reset ran, then the read stopped
  EXPECT_EQ(doc.Status(), "");
  // ReadState doesn't parse text, even if it holds a valid element, and it doesn't look for the
  // root of an XML document either.
  Variant text("<Document ServerReference=\"D\"/>");
  EXPECT_FALSE(doc.ReadState(text, false));
  Variant document(Parse("<Document ServerReference=\"D\"/>"));
  EXPECT_FALSE(doc.ReadState(document, false));
  Variant nothing = Variant::Nothing();
  EXPECT_FALSE(doc.ReadState(nothing, false));
  // The reports follow the four calls in order. A missing attribute and a Nothing variant share
  // number 91, while text and an XML document give 13.
  ExpectReports(logs(), {{"projDocManager.QNDocElement", kObjectNotSet, "ReadState", 91},
                         {"projDocManager.QNDocElement", "Type mismatch", "ReadState", 13},
                         {"projDocManager.QNDocElement", "Type mismatch", "ReadState", 13},
                         {"projDocManager.QNDocElement", kObjectNotSet, "ReadState", 91}});
}

TEST_F(DocumentTest, WriteTargets) {
  QNDocElement doc;
  doc.SetServerReference("D");
  auto out = Parse("<Set><First/></Set>");
  Variant into_element = xml::ToVariant(out->DocumentElement());
  EXPECT_TRUE(doc.WriteState(into_element, false));
  // Position 0 means that the new document went in behind the child that was already there.
  EXPECT_EQ(out->Xml().find("<Set><First/><Document "), 0u);
  // The caller's variant is not moved on to the new child, so it can be used again to write the
  // next document into the same parent.
  EXPECT_EQ(xml::AsNode(into_element), out->DocumentElement());  // still the same node

  // A document that already has its root refuses a second one.
  Variant into_full(out);
  EXPECT_FALSE(doc.WriteState(into_full, false));
  // Only the source and the procedure are compared for this refusal; its number and wording are
  // left open.
  ASSERT_EQ(logs().size(), 1u);
  EXPECT_EQ(logs()[0].source, "projDocManager.QNDocElement");
  EXPECT_EQ(logs()[0].procedure, "WriteState");
}

TEST_F(DocumentTest, WriteIntoSomethingElseIsAnIllegalParameter) {
  QNDocElement doc;
  for (Variant bad : {Variant("<x/>"), Variant(5), Variant(), Variant::Null(), Variant::Nothing(),
                      Variant(std::make_shared<QNDocElement>())}) {
    // WriteState must leave the caller's value alone when it refuses it, so its type is kept for
    // comparison.
    Variant before = bad;
    EXPECT_FALSE(doc.WriteState(bad, true));
    EXPECT_EQ(bad.GetType(), before.GetType());
  }
  // Each of the six values leaves the same report. Its source has no projDocManager prefix, unlike
  // the refusal by a full XML document above.
  std::vector<testing::Report> expected(6, {"QNDocElement", "illegal parameter type given", "WriteState", 0});
  ExpectReports(logs(), expected);
}

TEST_F(DocumentTest, CopyTakesOnlyItsFields) {
  QNDocElement from;
  ASSERT_TRUE(Read(from, R"(<Document ServerReference="D" Name="N" DiagramClass="X" ClientId="c"
      Parent="S" RevisionLevel="B" Status="3" Privileges="-1" Case="9" CaseName="cn"
      ReadOnly="yes" SheetSizeOption="CustomSheetSize" SheetHeight="1.5" SheetWidth="2.5"/>)"));
  auto to = std::make_shared<QNDocElement>();
  // Key, status and revision get values of their own first, so the checks below can tell a kept
  // value from a copied one.
  ModelAccess::SetKey(*to, "#K#1");
  to->SetStatus("1");
  to->SetRevision("A");
  from.Copy(to);
  EXPECT_EQ(to->Name(), "N");
  EXPECT_EQ(to->DiagramClass(), "X");
  EXPECT_EQ(to->ServerReference(), "D");
  EXPECT_EQ(ModelAccess::ClientId(*to), "c");
  EXPECT_EQ(ModelAccess::Parent(*to), "S");
  EXPECT_EQ(ModelAccess::SheetHeight(*to), 1.5);
  EXPECT_EQ(ModelAccess::SheetWidth(*to), 2.5);
  EXPECT_EQ(to->Key(), "#K#1");
  EXPECT_EQ(to->Status(), "1");
  EXPECT_EQ(to->Revision(), "A");
  // The measures are copied but the size option is not. The target holds 1.5 by 2.5 under size 31,
  // so they would not be written until its option is set to -2.
  EXPECT_EQ(to->SheetSizeOption(), 31);
  EXPECT_EQ(to->ProcessCase(), -1);
  EXPECT_EQ(to->CaseName(), "");
  EXPECT_FALSE(to->CanAuthor());
  EXPECT_TRUE(to->CanWrite());

  // Copy catches the missing target itself and reports it, so nothing is thrown at the caller.
  from.Copy(nullptr);
  ExpectReports(logs(), {{"projDocManager.QNDocElement", kObjectNotSet, "Copy", 91}});
}

TEST_F(DocumentTest, ClientIdTakesAnyValueWithText) {
  QNDocElement doc;
  ModelAccess::SetClientId(doc, Variant(12));
  EXPECT_EQ(ModelAccess::ClientId(doc), "12");
  ModelAccess::SetClientId(doc, Variant(true));
  EXPECT_EQ(ModelAccess::ClientId(doc), "True");
  // Null has no text. The setter reports error 94 and keeps the value it had, here the "True" from
  // the boolean.
  ModelAccess::SetClientId(doc, Variant::Null());
  EXPECT_EQ(ModelAccess::ClientId(doc), "True");
  ExpectReports(logs(), {{"projDocManager.QNDocElement", "Invalid use of Null",
                          "Property Let ClientId", 94}});
}

}  // namespace
}  // namespace qn
