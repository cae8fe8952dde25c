#include <gtest/gtest.h>

#include "platform/Error.h"
#include "platform/xml.h"

namespace qn::xml {
namespace {

TEST(Xml, ParseKeepsDeclarationCommentsAndDropsBlankText) {
  auto doc = Document::Parse("<?xml version=\"1.0\"?>\n<!-- c -->\n<W a=\"1\">\n  <D/>\n</W>");
  ASSERT_TRUE(doc);
  auto children = doc->ChildNodes();
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0].Type(), NodeType::Declaration);
  EXPECT_EQ(children[1].Type(), NodeType::Comment);
  EXPECT_EQ(children[2].TagName(), "W");
  EXPECT_EQ(doc->DocumentElement().ChildNodes().size(), 1u);
  EXPECT_EQ(doc->Xml(), "<?xml version=\"1.0\"?><!-- c --><W a=\"1\"><D/></W>");
}

TEST(Xml, ParseIsWholeOrNothing) {
  auto doc = Document::Create();
  ASSERT_TRUE(doc->LoadXml("<a><b/></a>"));
  Node old_root = doc->DocumentElement();
  for (const char* bad : {"", "<a>", "<a></b>", "text only", "<!-- only a comment -->",
                          "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "<!DOCTYPE a><a/>",
                          "<a/><b/>", "<a/>text", "text<a/>", "<a x=\"1\" x=\"2\"/>"}) {
    EXPECT_FALSE(doc->LoadXml(bad)) << bad;
    EXPECT_FALSE(doc->ParseError().empty());
  }
  EXPECT_EQ(doc->Xml(), "<a><b/></a>");
  // A handle to replaced content stays usable.
  ASSERT_TRUE(doc->LoadXml("<c/>"));
  EXPECT_EQ(old_root.TagName(), "a");
}

TEST(Xml, NestingLimit) {
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<e>";
    for (int i = 0; i < depth; ++i) s += "</e>";
    return s;
  };
  EXPECT_TRUE(Document::Parse(nested(256)));
  EXPECT_FALSE(Document::Parse(nested(257)));
  EXPECT_FALSE(Document::Parse(nested(200000)));
}

TEST(Xml, AttributesKeepTheOrderSetAndAbsentDiffersFromEmpty) {
  auto doc = Document::Create();
  Node e = doc->AsNode().AppendElement("Document");
  e.SetAttribute("Name", "x");
  e.SetAttribute("Status", "1");
  e.Attributes().SetNamedItem(Attribute{"Name", "y & <z>"});
  e.SetAttribute("Empty", "");
  EXPECT_EQ(e.GetAttribute("Name"), "y & <z>");
  EXPECT_EQ(e.GetAttribute("Empty"), "");
  EXPECT_EQ(e.GetAttribute("Missing"), std::nullopt);
  EXPECT_EQ(doc->Xml(), "<Document Name=\"y &amp; &lt;z>\" Status=\"1\" Empty=\"\"/>");
  auto again = Document::Parse(doc->Xml());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->DocumentElement().GetAttribute("Name"), "y & <z>");
}

TEST(Xml, DocumentTakesOneRootAndDetachedElementsStayHidden) {
  auto doc = Document::Create();
  Node detached = doc->CreateElement("Later");
  EXPECT_TRUE(detached.ParentNode().IsNull());
  EXPECT_EQ(doc->Xml(), "");
  EXPECT_TRUE(doc->FirstChild().IsNull());
  Node root = doc->AppendChild(doc->CreateElement("Selection"));
  EXPECT_EQ(doc->DocumentElement(), root);
  EXPECT_TRUE(root.NextSibling().IsNull());
  try {
    doc->AppendChild(detached);
    FAIL() << "a second root was accepted";
  } catch (const Error& e) {
    EXPECT_NE(e.Number(), 0);
  }
  root.AppendChild(detached);
  EXPECT_EQ(doc->Xml(), "<Selection><Later/></Selection>");
  EXPECT_EQ(detached.OwnerDocument(), doc);
}

TEST(Xml, VariantViews) {
  auto doc = Document::Parse("<a><b/></a>");
  ASSERT_TRUE(doc);
  Variant vd(doc);
  EXPECT_EQ(AsDocument(vd), doc);
  EXPECT_TRUE(AsNode(vd).IsDocument());
  Variant ve = ToVariant(doc->DocumentElement());
  EXPECT_EQ(AsElement(ve).TagName(), "a");
  auto number_of = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const Error& e) {
      return e.Number();
    }
    return 0;
  };
  EXPECT_EQ(number_of([&] { AsDocument(ve); }), 13);
  EXPECT_EQ(number_of([&] { AsElement(vd); }), 13);
  EXPECT_EQ(number_of([&] { AsNode(Variant("<a/>")); }), 13);
  EXPECT_EQ(number_of([&] { AsNode(Variant::Nothing()); }), 91);
}

TEST(Xml, NodeKeepsItsDocumentAlive) {
  Node root;
  {
    auto doc = Document::Parse("<a x=\"1\"/>");
    root = doc->DocumentElement();
  }
  EXPECT_EQ(root.GetAttribute("x"), "1");
}

}  // namespace
}  // namespace qn::xml
