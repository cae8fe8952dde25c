/*
 * Checks the XML document layer: parsing, writing back out, node and attribute edits, and the
 * error raised when an edit is refused. Most tests build or parse a Document, act through Node or
 * ElementWriter handles, and compare the whole Xml() text, so a stray change anywhere in the tree
 * shows up. Parse and LoadXml report bad text through a false result, while refused edits throw an
 * Error whose number the tests compare. Handles share the tree with their document, so an edit
 * through a Node is visible in the next doc->Xml().
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/Error.h"
#include "platform/xml.h"
#include "tests/support/Recording.h"

namespace qn::xml {
namespace {

// Whitespace-only text is dropped on reading and none is added on writing, so the output joins up
// what the input spread over five lines.
TEST(Xml, ParseKeepsDeclarationCommentsAndDropsBlankText) {
  auto doc = Document::Parse("<?xml version=\"1.0\"?>\n<!-- c -->\n<W a=\"1\">\n  <D/>\n</W>");
  ASSERT_TRUE(doc);
  auto children = doc->ChildNodes();
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0].Type(), NodeType::Declaration);
  EXPECT_EQ(children[1].Type(), NodeType::Comment);
  EXPECT_EQ(children[2].TagName(), "W");
  // The line breaks and indent around D would count as two more children if blank text were kept.
  EXPECT_EQ(doc->DocumentElement().ChildNodes().size(), 1u);
  EXPECT_EQ(doc->Xml(), "<?xml version=\"1.0\"?><!-- c --><W a=\"1\"><D/></W>");
}

TEST(Xml, ParseIsWholeOrNothing) {
  auto doc = Document::Create();
  ASSERT_TRUE(doc->LoadXml("<a><b/></a>"));
  // Taken before the failing loads so that the end of the test can use it after its element has
  // been replaced.
  Node old_root = doc->DocumentElement();
  // The two DOCTYPE entries show that a document type is refused even when it declares no entity.
  // The others cover empty input, unclosed or mismatched tags, a missing or second root, text
  // beside the root, and a repeated attribute.
  for (const char* bad : {"", "<a>", "<a></b>", "text only", "<!-- only a comment -->",
                          "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "<!DOCTYPE a><a/>",
                          "<a/><b/>", "<a/>text", "text<a/>", "<a x=\"1\" x=\"2\"/>"}) {
    EXPECT_FALSE(doc->LoadXml(bad)) << bad;
    EXPECT_FALSE(doc->ParseError().empty());
  }
  // Every load in the loop failed, so the content is still that of the first LoadXml; a parser
  // that cleared the document first would leave it empty here.
  EXPECT_EQ(doc->Xml(), "<a><b/></a>");
  // A handle to replaced content stays usable.
  ASSERT_TRUE(doc->LoadXml("<c/>"));
  EXPECT_EQ(old_root.TagName(), "a");
}

TEST(Xml, NestingLimit) {
  // Builds depth elements inside one another, so the innermost sits at level depth: 256 is the
  // deepest accepted and 257 the first refused.
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<e>";
    for (int i = 0; i < depth; ++i) s += "</e>";
    return s;
  };
  EXPECT_TRUE(Document::Parse(nested(256)));
  EXPECT_FALSE(Document::Parse(nested(257)));
  EXPECT_FALSE(Document::Parse(nested(200000)));
  // Text, comments and empty elements along the way count as they should.
  auto deep_leaf = [](int depth) {
    std::string s;
    // Starts at 1 because the leaf is itself a level: deep_leaf(256) opens 255 e elements and puts
    // the leaf at level 256. The f elements are siblings on the way out, so a counter that failed
    // to step back after an empty element would go over the limit.
    for (int i = 1; i < depth; ++i) s += "<e>t<!-- c -->";
    s += "<leaf/>";
    for (int i = 1; i < depth; ++i) s += "<f/></e>";
    return s;
  };
  EXPECT_TRUE(Document::Parse(deep_leaf(256)));
  EXPECT_FALSE(Document::Parse(deep_leaf(257)));
}

TEST(Xml, RepeatedAttributesAreFoundOnEveryElement) {
  std::string many = "<a";
  // Gives n0 to n19, so below n3 repeats one of the first twenty names, while n20 is new and
  // clashes only with its own second copy.
  for (int i = 0; i < 20; ++i) many += " n" + std::to_string(i) + "=\"v\"";
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      // Names sharing their first characters are still different names.
      {R"(<a Case="1" CaseName="2" Cas="3" C="4"/>)", true},
      {R"(<a CaseName="1" Case="2" CaseName="3"/>)", false},
      {R"(<a><b x="1"/>text<!-- c --><c><d y="1" y="2"/></c></a>)", false},
      {R"(<a><b/><c/></a><!-- after --><?pi?>)", true},
      {many + "/>", true},
      {many + " n3=\"again\"/>", false},
      {many + " n20=\"1\" n20=\"2\"/>", false},
      // A declaration repeating its version is not well-formed either.
      {R"(<?xml version="1.0" version="1.0"?><a/>)", false},
  };
  for (const auto& c : cases) {
    // Only acceptance is compared; the text is printed on failure because the cases have no names.
    EXPECT_EQ(static_cast<bool>(Document::Parse(c.text)), c.accepted) << c.text;
  }
}

TEST(Xml, AttributesKeepTheOrderSetAndAbsentDiffersFromEmpty) {
  auto doc = Document::Create();
  Node e = doc->AsNode().AppendElement("Document");
  e.SetAttribute("Name", "x");
  e.SetAttribute("Status", "1");
  // Setting a name that exists replaces its value in place: Name is still written before Status,
  // although it was set again after it.
  e.Attributes().SetNamedItem(Attribute{"Name", "y & <z>"});
  e.SetAttribute("Empty", "");
  EXPECT_EQ(e.GetAttribute("Name"), "y & <z>");
  EXPECT_EQ(e.GetAttribute("Empty"), "");
  // A missing attribute gives no value at all, whereas one set to "" gives an empty string, so
  // callers must not treat the two alike.
  EXPECT_EQ(e.GetAttribute("Missing"), std::nullopt);
  // In a value & and < are escaped but > is written as it is; parsing the result again must give
  // back the original value.
  EXPECT_EQ(doc->Xml(), "<Document Name=\"y &amp; &lt;z>\" Status=\"1\" Empty=\"\"/>");
  auto again = Document::Parse(doc->Xml());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->DocumentElement().GetAttribute("Name"), "y & <z>");
}

TEST(Xml, DocumentTakesOneRootAndDetachedElementsStayHidden) {
  auto doc = Document::Create();
  Node detached = doc->CreateElement("Later");
  EXPECT_TRUE(detached.ParentNode().IsNull());
  // CreateElement ties the element to the document without making it content, so the document
  // still writes as empty.
  EXPECT_EQ(doc->Xml(), "");
  EXPECT_TRUE(doc->FirstChild().IsNull());
  Node root = doc->AppendChild(doc->CreateElement("Selection"));
  EXPECT_EQ(doc->DocumentElement(), root);
  EXPECT_TRUE(root.NextSibling().IsNull());
  try {
    // The refusal must leave the detached element usable, since it is appended below the root
    // afterwards.
    doc->AppendChild(detached);
    FAIL() << "a second root was accepted";
  } catch (const Error& e) {
    EXPECT_NE(e.Number(), 0);
  }
  root.AppendChild(detached);
  EXPECT_EQ(doc->Xml(), "<Selection><Later/></Selection>");
  EXPECT_EQ(detached.OwnerDocument(), doc);
}

TEST(Xml, AppendingElementsAndAttributesToNewElements) {
  auto doc = Document::Create();
  Node detached = doc->CreateElement("Later");
  Node root = doc->AsNode().AppendElement("Workgroup");
  EXPECT_EQ(doc->DocumentElement(), root);
  root.AppendAttribute("Name", "w & <v>");
  root.AppendAttribute("Empty", "");
  Node child = root.AppendElement("Document");
  child.AppendAttribute("ServerReference", "D-1");
  root.AppendElement("DocumentSet");
  EXPECT_EQ(doc->Xml(), R"(<Workgroup Name="w &amp; &lt;v>" Empty=""><Document ServerReference="D-1"/><DocumentSet/></Workgroup>)");
  // The hidden holder of detached elements is never a sibling of the root.
  EXPECT_EQ(doc->ChildNodes().size(), 1u);
  // ToNextSibling moves the handle itself instead of returning another, and stepping past the last
  // sibling makes it null.
  Node walker = doc->FirstChild();
  walker.ToNextSibling();
  EXPECT_TRUE(walker.IsNull());
  EXPECT_TRUE(child.IsElementNamed("Document"));
  EXPECT_FALSE(child.IsElementNamed("document"));
  EXPECT_FALSE(child.IsElementNamed("Doc"));
  // The explicit length of 10 keeps the zero byte and the x in the view; a comparison that stopped
  // at the zero byte would wrongly match "Document".
  EXPECT_FALSE(child.IsElementNamed(std::string_view("Document\0x", 10)));
  EXPECT_FALSE(doc->AsNode().IsElementNamed("#document"));

  auto number_of = testing::ErrorNumberOf;
  EXPECT_NE(number_of([&] { doc->AsNode().AppendElement("Second"); }), 0);
  auto parsed = Document::Parse("<a><!-- c --></a>");
  Node comment = parsed->DocumentElement().FirstChild();
  EXPECT_NE(number_of([&] { comment.AppendElement("x"); }), 0);
  // A node of the wrong kind gives 13 and a null node gives 91, the same split that ElementWriter
  // and the Variant views follow.
  EXPECT_EQ(number_of([&] { comment.AppendAttribute("x", "1"); }), 13);
  EXPECT_EQ(number_of([&] { Node().AppendAttribute("x", "1"); }), 91);
  EXPECT_EQ(number_of([&] { Node().AppendElement("x"); }), 91);
  EXPECT_EQ(parsed->Xml(), "<a><!-- c --></a>");
  root.AppendChild(detached);
  EXPECT_EQ(root.ChildNodes().back().TagName(), "Later");
}

TEST(Xml, ElementWriterFillsNewElementsOutOfSightOfTheDocument) {
  auto doc = Document::Create();
  Node detached = doc->CreateElement("Later");
  Node root = doc->AsNode().AppendElement("Workgroup");
  const ElementWriter workgroup(root);
  const ElementWriter first = workgroup.AppendElement("Document");
  // The tab and quotes matter here: the expected text has them as &#09; and &quot;, because a raw
  // tab in an attribute value would be read back as a space.
  first.AppendKnownAttribute("Name", "a & <b>\t\"c\"");
  first.AppendAttribute("Status", "1");
  // A refused value leaves no attribute behind.
  EXPECT_EQ(testing::ErrorNumberOf([&] { first.AppendAttribute("Case", "Over\x01view"); }), 5);
  const ElementWriter second = workgroup.AppendElement("Document");
  second.AppendKnownAttribute("Name", "d");
  // More names than a document keeps once: the rest are copied as usual.
  static constexpr FixedName kMany[] = {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10", "n11", "n12", "n13", "n14", "n15", "n16", "n17", "n18", "n19", "n20", "n21", "n22", "n23", "n24", "n25", "n26", "n27", "n28", "n29", "n30", "n31", "n32", "n33", "n34", "n35", "n36", "n37", "n38", "n39", "n40", "n41", "n42", "n43", "n44", "n45", "n46", "n47", "n48", "n49", "n50", "n51", "n52", "n53", "n54", "n55", "n56", "n57", "n58", "n59", "n60", "n61", "n62", "n63", "n64", "n65", "n66", "n67", "n68", "n69"};
  std::string many;
  // Each of the 70 attributes has its own name as its value, so a name stored or looked up wrongly
  // makes the pair disagree in the output.
  for (const FixedName& name : kMany) {
    second.AppendKnownAttribute(name, name.c_str());
    many += std::string(" ") + name.c_str() + "=\"" + name.c_str() + "\"";
  }
  EXPECT_EQ(doc->Xml(), R"(<Workgroup><Document Name="a &amp; &lt;b>&#09;&quot;c&quot;" Status="1"/>)"
                        R"(<Document Name="d")" + many + "/></Workgroup>");
  // The names the document keeps are in no place a reader reaches.
  EXPECT_EQ(doc->ChildNodes().size(), 1u);
  EXPECT_EQ(root.ChildNodes().size(), 2u);
  EXPECT_TRUE(detached.NextSibling().IsNull());
  EXPECT_TRUE(detached.ParentNode().IsNull());
  root.AppendChild(detached);
  EXPECT_EQ(root.ChildNodes().back().TagName(), "Later");

  EXPECT_EQ(testing::ErrorNumberOf([&] { ElementWriter{Node()}; }), 91);
  EXPECT_EQ(testing::ErrorNumberOf([&] { ElementWriter{doc->AsNode()}; }), 13);

  // Content read in place of the written one keeps no name of the old.
  ASSERT_TRUE(doc->LoadXml("<a/>"));
  // Drops the handles into the replaced content before the new root is written to; Name was
  // already used in the old content and must work again in the new.
  root = detached = Node();
  ElementWriter(doc->DocumentElement()).AppendElement("Document").AppendKnownAttribute("Name", "e");
  EXPECT_EQ(doc->Xml(), R"(<a><Document Name="e"/></a>)");
}

TEST(Xml, VariantViews) {
  auto doc = Document::Parse("<a><b/></a>");
  ASSERT_TRUE(doc);
  Variant vd(doc);
  EXPECT_EQ(AsDocument(vd), doc);
  EXPECT_TRUE(AsNode(vd).IsDocument());
  Variant ve = ToVariant(doc->DocumentElement());
  EXPECT_EQ(AsElement(ve).TagName(), "a");
  auto number_of = testing::ErrorNumberOf;
  EXPECT_EQ(number_of([&] { AsDocument(ve); }), 13);
  EXPECT_EQ(number_of([&] { AsElement(vd); }), 13);
  // A string is not parsed into a node, even when it holds well-formed XML.
  EXPECT_EQ(number_of([&] { AsNode(Variant("<a/>")); }), 13);
  EXPECT_EQ(number_of([&] { AsNode(Variant::Nothing()); }), 91);
}

TEST(Xml, NodeKeepsItsDocumentAlive) {
  Node root;
  {
    auto doc = Document::Parse("<a x=\"1\"/>");
    // The shared pointer goes out of scope after this, leaving root as the only handle through
    // which the attribute is read.
    root = doc->DocumentElement();
  }
  EXPECT_EQ(root.GetAttribute("x"), "1");
}

TEST(Xml, RemoveChildTakesTheSubtreeAndOnlyAChild) {
  auto doc = Document::Parse("<W><a><x/></a><!--c--><b y=\"1\"><z/></b></W>");
  ASSERT_TRUE(doc);
  Node root = doc->DocumentElement();
  Node a = root.FirstChild();
  Node x = a.FirstChild();
  // Steps over the comment, which counts as a sibling: a, then the comment, then b.
  Node b = a.NextSibling().NextSibling();
  auto error = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const Error& e) {
      return e.Number();
    }
    return 0;
  };
  // Not a child: a grandchild, the node itself, a node of another document,
  // an element created but not appended.
  auto other = Document::Parse("<W><a/></W>");
  Node foreign = other->DocumentElement().FirstChild();
  Node created = doc->CreateElement("n");
  for (Node* n : {&x, &root, &foreign, &created}) {
    // The constant is above the int32_t range, so the cast turns it into the negative number
    // -2147467259 that Number() returns.
    EXPECT_EQ(error([&] { root.RemoveChild(*n); }), static_cast<int32_t>(0x80004005u));
    EXPECT_FALSE(n->IsNull());
  }
  Node null;
  EXPECT_EQ(error([&] { root.RemoveChild(null); }), 91);
  EXPECT_EQ(error([&] { null.RemoveChild(a); }), 91);
  EXPECT_EQ(doc->Xml(), "<W><a><x/></a><!--c--><b y=\"1\"><z/></b></W>");

  // A successful removal also nulls the caller's handle, unlike the refused calls above, which
  // left theirs set.
  root.RemoveChild(a);
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(doc->Xml(), "<W><!--c--><b y=\"1\"><z/></b></W>");
  Node comment = root.FirstChild();
  root.RemoveChild(comment);
  root.RemoveChild(b);
  EXPECT_EQ(doc->Xml(), "<W/>");
  // The document's own child too; a new root may follow.
  Node top = doc->AsNode();
  // With the old root gone the one-root rule no longer blocks an append, so the element refused
  // earlier as a non-child can become the new root.
  top.RemoveChild(root);
  EXPECT_FALSE(doc->DocumentElement());
  doc->AppendChild(created);
  EXPECT_EQ(doc->Xml(), "<n/>");
}

}  // namespace
}  // namespace qn::xml
