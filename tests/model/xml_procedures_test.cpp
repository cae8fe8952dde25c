/*
 * Builds small XML documents through two helpers and compares the serialized text, so attribute
 * order, child order and skipped values show up directly. AppendXmlElement takes a document or
 * node inside a Variant and returns the new element, which SetXmlAttribute then writes to. A
 * target that cannot take the change surfaces as an Error in the caller.
 */
#include <gtest/gtest.h>

#include "model/basDocManager.h"
#include "platform/Error.h"
#include "recording.h"

namespace qn {
namespace {

using basDocManager::AppendXmlElement;
using basDocManager::SetXmlAttribute;

TEST(SetXmlAttribute, KeepsOrderOfSettingReplacesInPlaceAndSkipsEmpty) {
  auto doc = xml::Document::Create();
  xml::Node element = AppendXmlElement(Variant(doc), "Document");
  EXPECT_TRUE(SetXmlAttribute(element, "Zeta", "1"));
  EXPECT_TRUE(SetXmlAttribute(element, "Empty", ""));
  EXPECT_TRUE(SetXmlAttribute(element, "Alpha", "2"));
  EXPECT_TRUE(SetXmlAttribute(element, "Zeta", "3"));
  EXPECT_TRUE(SetXmlAttribute(element, "Zeta", ""));  // an empty value does not clear
  // Zeta was set first and keeps its place when 3 replaces 1, so it still precedes Alpha.
  EXPECT_EQ(doc->Xml(), R"(<Document Zeta="3" Alpha="2"/>)");
  EXPECT_FALSE(element.GetAttribute("Empty"));
}

TEST(SetXmlAttribute, ValuesAreEscapedAndComeBackUnchanged) {
  auto doc = xml::Document::Create();
  xml::Node element = AppendXmlElement(Variant(doc), "D");
  // Mixes markup characters, both kinds of quote, and UTF-8 sequences of three and four bytes.
  const std::string value = "a<b>&\"c' \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x90";
  SetXmlAttribute(element, "Name", value);
  auto reparsed = xml::Document::Parse(doc->Xml());
  ASSERT_TRUE(reparsed);
  EXPECT_EQ(reparsed->DocumentElement().GetAttribute("Name"), value);
}

TEST(SetXmlAttribute, ANodeThatIsNotAnElementFailsToTheCaller) {
  auto doc = xml::Document::Parse("<?xml version=\"1.0\"?><!--c--><r/>");
  ASSERT_TRUE(doc);
  // The XML declaration counts as the first child, so the comment is the sibling after it.
  xml::Node comment = doc->FirstChild().NextSibling();
  ASSERT_EQ(comment.Type(), xml::NodeType::Comment);
  EXPECT_THROW(SetXmlAttribute(comment, "A", "1"), Error);
}

TEST(AppendXmlElement, DocumentGetsItsRootAndNodeItsLastChild) {
  auto doc = xml::Document::Create();
  xml::Node root = AppendXmlElement(Variant(doc), "Workgroup");
  EXPECT_EQ(doc->DocumentElement(), root);
  Variant parent = xml::ToVariant(root);
  AppendXmlElement(parent, "Document");
  xml::Node last = AppendXmlElement(parent, "DocumentSet");
  EXPECT_EQ(doc->Xml(), "<Workgroup><Document/><DocumentSet/></Workgroup>");
  EXPECT_EQ(last.ParentNode(), root);
}

TEST(AppendXmlElement, FailuresReachTheCaller) {
  auto doc = xml::Document::Create();
  AppendXmlElement(Variant(doc), "First");
  EXPECT_THROW(AppendXmlElement(Variant(doc), "Second"), Error);
  EXPECT_EQ(doc->Xml(), "<First/>");
  // Text that looks like markup is not parsed into a parent; it is refused like a number.
  for (Variant bad : {Variant("<text/>"), Variant(3), Variant(), Variant::Nothing(),
                      Variant(std::make_shared<Object>())})
    EXPECT_THROW(AppendXmlElement(bad, "X"), Error);
}

}  // namespace
}  // namespace qn
