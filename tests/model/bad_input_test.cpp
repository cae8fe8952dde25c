/*
 * Feeds WorkgroupLoader text and values that are malformed, of the wrong kind, very large or full
 * of unusual characters, and pins down which are refused and which still load. A refused message
 * gives no workgroup and one message box, while a duplicate inside an accepted message goes to the
 * log and loading carries on. The tests watch both channels through boxes() and logs(), and since
 * they compare sizes, an extra report fails them just as a missing one does.
 */
#include <gtest/gtest.h>

#include "model/QNDocElement.h"
#include "model/WorkgroupLoader.h"
#include "recording.h"

namespace qn {
namespace {

using testing::ExpectReports;

class BadInputTest : public testing::ModelTest {
 protected:
  // Compares with a count taken before the call, so it can run many times in one test while
  // boxes() keeps growing. The size check is an ASSERT because the lines after it call back(),
  // which needs a non-empty list; it leaves only this helper, and the calling test goes on.
  void ExpectRefused(const Variant& message) {
    size_t before = boxes().size();
    auto loaded = WorkgroupLoader::Load(message, "W");
    EXPECT_FALSE(loaded.workgroup);
    ASSERT_EQ(boxes().size(), before + 1);
    EXPECT_EQ(boxes().back().prompt,
              "XML message passed to Document Manger is not in the correct format or type");
    EXPECT_EQ(boxes().back().title, "Document Manager");
    EXPECT_EQ(boxes().back().buttons, 1);
  }
  // Wraps inner in depth elements, so the result is depth levels deep plus whatever inner adds; a
  // depth of 0 returns inner unchanged.
  static std::string Nested(int depth, const std::string& inner) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<n>";
    text += inner;
    for (int i = 0; i < depth; ++i) text += "</n>";
    return text;
  }
};

TEST_F(BadInputTest, TextThatIsNotAWholeMessageShowsTheFormatBox) {
  // The length of 24 is 11 characters of start tag, the zero byte and 12 characters of end tag.
  // Without it the string would end at the zero byte and merely repeat the unclosed case.
  const std::string texts[] = {
      "",
      "   ",
      "not xml at all",
      "<Workgroup>",
      "<Workgroup></workgroup>",
      "<?xml version=\"1.0\"?>",
      "<Workgroup><Document ServerReference=\"A\"/>",  // truncated
      "<!DOCTYPE w [<!ENTITY e \"x\">]><Workgroup>&e;</Workgroup>",
      "<!DOCTYPE w SYSTEM \"file:///etc/passwd\"><Workgroup/>",
      std::string("<Workgroup>\0</Workgroup>", 24),
      Nested(300, ""),
      "<Workgroup>" + Nested(256, "") + "</Workgroup>",  // 257 levels
  };
  for (const auto& text : texts) {
    // Cut to 60 characters so that a failure in a deeply nested case does not flood the output.
    SCOPED_TRACE(text.substr(0, 60));
    ExpectRefused(Variant(text));
  }
  // Refused text is reported by the box alone.
  EXPECT_TRUE(logs().empty());
}

// Text that is not well-formed XML although every element in it is.
TEST_F(BadInputTest, SecondRootsAndRepeatedAttributesAreNotWellFormed) {
  // The rules broken here go beyond a single element or attribute: one root, no text after it, and
  // an attribute name once per tag.
  for (const char* text : {"<Workgroup/><Workgroup/>", "<Workgroup/>text",
                           "<Workgroup><Document ServerReference=\"A\" ServerReference=\"B\"/></Workgroup>"}) {
    SCOPED_TRACE(text);
    ExpectRefused(Variant(text));
  }
}

TEST_F(BadInputTest, ValuesOfOtherKindsShowTheFormatBox) {
  auto doc = xml::Document::Parse("<Workgroup/>");
  ASSERT_TRUE(doc);
  // The last value is the root element of a well-formed message. It is refused all the same: an
  // xml::Document is accepted, an element taken out of one is not.
  for (const Variant& v : {Variant(42), Variant(1.5), Variant(true), Variant(), Variant::Null(),
                           Variant::Nothing(), Variant(std::make_shared<QNDocElement>()),
                           xml::ToVariant(doc->DocumentElement())})
    ExpectRefused(v);
}

TEST_F(BadInputTest, ADocumentIsUsedItselfAndTextIsParsed) {
  auto doc = xml::Document::Parse(R"(<Workgroup><Document ServerReference="A"/></Workgroup>)");
  ASSERT_TRUE(doc);
  EXPECT_EQ(WorkgroupLoader::MessageDocument(Variant(doc)), doc);
  auto loaded = WorkgroupLoader::Load(Variant(doc), "Name");
  ASSERT_TRUE(loaded.workgroup);
  EXPECT_TRUE(loaded.read);
  EXPECT_EQ(loaded.workgroup->Name(), "Name");
  EXPECT_EQ(loaded.workgroup->Documents()->Count(), 1);
  // With the third argument false a workgroup still comes back and read is still true, but the
  // Document in the message is not added.
  auto unread = WorkgroupLoader::Load(Variant(R"(<W><Document ServerReference="A"/></W>)"), "", false);
  ASSERT_TRUE(unread.workgroup);
  EXPECT_TRUE(unread.read);
  EXPECT_EQ(unread.workgroup->Documents()->Count(), 0);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(BadInputTest, DeepContentInsideADocumentIsIgnored) {
  // The workgroup, set and document take three levels, the nesting 250 and the inner Document one
  // more: 254, below the 257 that are refused above. The count of 1 shows that the inner one is
  // not picked up.
  auto loaded = WorkgroupLoader::Load(
      Variant(R"(<Workgroup><DocumentSet ServerReference="S"><Document ServerReference="A">)" +
              Nested(250, "<Document ServerReference=\"inner\"/>") +
              "</Document></DocumentSet></Workgroup>"),
      "W");
  ASSERT_TRUE(loaded.workgroup);
  EXPECT_TRUE(loaded.read);
  auto set = loaded.workgroup->DocumentSets()->Item(1);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->Documents()->Count(), 1);
  EXPECT_TRUE(logs().empty());
}

TEST_F(BadInputTest, HugeValuesAndManyDuplicatesAreCarried) {
  // 2 << 20 is 2,097,152 characters, and the value is used twice, so this one element exceeds 4
  // MB.
  const std::string big(2 << 20, 'x');
  std::string message = "<Workgroup><Document ServerReference=\"" + big + "\" Name=\"" + big + "\"/>";
  for (int i = 0; i < 2000; ++i) message += R"(<Document ServerReference="dup" Status="1"/>)";
  message += "</Workgroup>";
  auto loaded = WorkgroupLoader::Load(Variant(message), "W");
  ASSERT_TRUE(loaded.workgroup);
  EXPECT_TRUE(loaded.read);
  EXPECT_EQ(loaded.workgroup->Documents()->Count(), 2);
  EXPECT_EQ(loaded.workgroup->Documents()->Item(1)->Name().size(), big.size());
  // Of the 2000 equal documents the first is added and the other 1999 are refused, with two log
  // entries for each: 3998.
  EXPECT_EQ(logs().size(), 2u * 1999u);
}

TEST_F(BadInputTest, AnyUnicodeIsCarriedAndKeysFoldBeyondAscii) {
  const std::string names[] = {
      "\xE5\x9B\xB3\xE9\x9D\xA2 \xE2\x84\x96 7",          // CJK and the numero sign
      "\xF0\x9F\x8F\xAD\xF0\x9F\x94\xA7",                  // astral-plane emoji
      "e\xCC\x81\xCC\xA7",                                 // combining marks
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84",  // right-to-left scripts
      "\xEF\xBB\xBF\xE2\x80\x8B\xE2\x80\xAE",             // BOM, zero width, bidi override
  };
  std::string message = "<Workgroup>";
  int i = 0;
  for (const auto& name : names)
    message += "<Document ServerReference=\"" + name + "\" Name=\"" + name + "\" Status=\"" +
               std::to_string(++i) + "\"/>";
  // "STRASSE-Ω" and "strasse-ω" are one key; "ß" does not fold to "ss" simply.
  message += R"(<Document ServerReference="STRASSE-Ω"/><Document ServerReference="strasse-ω"/>)";
  // Seven documents remain: the five names, the first STRASSE spelling and this one. The
  // lower-case strasse is dropped as a duplicate, since both lack a Status and so end up with the
  // same one.
  message += R"(<Document ServerReference="straße-ω"/></Workgroup>)";
  auto loaded = WorkgroupLoader::Load(Variant(message), "\xE2\x9C\x93");
  ASSERT_TRUE(loaded.workgroup);
  EXPECT_EQ(loaded.workgroup->Documents()->Count(), 7);
  // Restarted because i now serves as the position, counted from 1, and as the Status written
  // above, which is the last part of the key.
  i = 0;
  for (const auto& name : names) {
    auto doc = loaded.workgroup->Documents()->Item(++i);
    EXPECT_EQ(doc->Name(), name);
    EXPECT_EQ(doc->Key(), "#" + name + "#" + std::to_string(i));
  }
  EXPECT_EQ(logs().size(), 2u);
  auto out = xml::Document::Create();
  Variant target(out);
  ASSERT_TRUE(loaded.workgroup->WriteState(target, true));
  // The Variant shares the document with out, so what WriteState put into target is read back here
  // through out.
  auto back = WorkgroupLoader::Load(Variant(out->Xml()), "\xE2\x9C\x93");
  ASSERT_TRUE(back.workgroup);
  EXPECT_EQ(back.workgroup->Documents()->Count(), 7);
  EXPECT_EQ(back.workgroup->Documents()->Item(2)->Name(), names[1]);
}

TEST_F(BadInputTest, BytesThatAreNotUtf8NeitherCrashNorVanishSilently) {
  auto loaded = WorkgroupLoader::Load(
      Variant(std::string("<Workgroup><Document ServerReference=\"\xFF\xC0\x80\" Name=\"\xED\xA0\x80\"/></Workgroup>")),
      "W");
  // Either outcome passes, so the test does not depend on how the parser treats such bytes: a
  // loaded workgroup must still hold the document, and a refusal must show its box.
  if (loaded.workgroup) {
    EXPECT_TRUE(loaded.read);
    EXPECT_EQ(loaded.workgroup->Documents()->Count(), 1);
  } else {
    EXPECT_EQ(boxes().size(), 1u);
  }
}

}  // namespace
}  // namespace qn
