// The DOM against a conforming parser: what it reads, what it refuses, what
// it lets into a tree and what it writes. libexpat is the oracle.
#include <gtest/gtest.h>

#include <expat.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/xml.h"
#include "platform/xml_subset.h"
#include "fuzz/harness.h"

namespace qn::xml {
namespace {

int ErrorNumber(const std::function<void()>& f, std::string* description = nullptr) {
  try {
    f();
  } catch (const Error& e) {
    if (description) *description = e.Description();
    return e.Number();
  }
  return 0;
}

TEST(XmlConformance, ReadsExactlyTheWellFormedDocuments) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      // Entities and references.
      {"<a>&foo;</a>", false},
      {"<a b=\"&foo;\"/>", false},
      {"<a>&lt;&gt;&amp;&quot;&apos;&#x41;&#65;</a>", true},
      {"<a b=\"x&y\"/>", false},
      {"<a b=\"x<y\"/>", false},
      {"<a b=\"x>y\"/>", true},
      {"<a>&#0;</a>", false},
      {"<a b=\"R&#0;X\"/>", false},
      {"<a>&#1;</a>", false},
      {"<a>&#x1F;</a>", false},
      {"<a>&#xD800;</a>", false},
      {"<a>&#xFFFE;</a>", false},
      {"<a>&#xFFFF;</a>", false},
      {"<a>&#x110000;</a>", false},
      {"<a>&#9;&#10;&#13;&#xD7FF;&#xE000;&#xFFFD;&#x10FFFF;</a>", true},
      // Comments, sections, content.
      {"<!-- a -- b --><a/>", false},
      {"<!-- a - b --><a/>", true},
      {"<a>]]></a>", false},
      {"<a>]]&gt;<![CDATA[ <x> ]]></a>", true},
      // Bytes: UTF-8 only, no NUL, no control characters.
      {"<a>\xff</a>", false},
      {"<a>\xc0\x80</a>", false},
      {"<a>\xed\xa0\x80</a>", false},
      {"<a>\xef\xbf\xbe</a>", false},
      {"<a>\x01</a>", false},
      {"<a>caf\xc3\xa9 \xf0\x9f\x99\x82</a>", true},
      {"<a/>\0junk"s, false},
      {"<a/>\0"s, false},
      {"\xef\xbb\xbf<a/>", true},
      // The declaration.
      {"<?xml encoding=\"UTF-8\"?><a/>", false},
      {"<?xml version=\"1.0\" version=\"1.0\"?><a/>", false},
      {" <?xml version=\"1.0\"?><a/>", false},
      {"<a/><?xml version=\"1.0\"?>", false},
      {"<?xml version=\"1.0\" standalone=\"maybe\"?><a/>", false},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a/>", true},
      // The text is already decoded: a declared encoding is not consulted.
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", true},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xc3\xa9</a>", true},
      // Structure.
      {"<a/><b/>", false},
      {"<a/>text", false},
      {"<a></A>", false},
      {"<a x=\"1\" x=\"2\"/>", false},
      {"<a x='1' y=\"2\"/>", true},
      {"<1a/>", false},
      {"<a/>\n<!-- after --><?pi after?>\n", true},
      // Namespaces where a prefix is used.
      {"<p:a/>", false},
      {"<p:a xmlns:p=\"urn:x\"/>", true},
      {"<a p:b=\"1\"/>", false},
      {"<a xmlns:p=\"\"/>", false},
      {"<a xmlns:p=\"urn:x\" xmlns:q=\"urn:x\" p:b=\"1\" q:b=\"2\"/>", false},
      {"<a xmlns=\"urn:x\"><b xmlns=\"\"/></a>", true},
      // Refused although well-formed: document types.
      {"<!DOCTYPE a><a/>", false},
      {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false},
  };
  for (const auto& c : cases) {
    auto doc = Document::Create();
    EXPECT_EQ(doc->LoadXml(c.text), c.accepted) << c.text << "\n" << doc->ParseError();
    if (!c.accepted) {
      EXPECT_GT(doc->ParseErrorLine(), 0) << c.text;
      EXPECT_GT(doc->ParseErrorColumn(), 0) << c.text;
      EXPECT_FALSE(doc->ParseErrorReason().empty()) << c.text;
    }
  }
}

TEST(XmlConformance, ParseFailureTellsWhereAndWhy) {
  auto doc = Document::Create();
  ASSERT_FALSE(doc->LoadXml("<Workgroup>\n  <Document Name=\"a&b\"/>\n</Workgroup>"));
  EXPECT_EQ(doc->ParseErrorLine(), 2);
  EXPECT_EQ(doc->ParseErrorColumn(), 22);
  EXPECT_EQ(doc->ParseErrorReason(), "not well-formed (invalid token)");
  EXPECT_EQ(doc->ParseError(), "line 2, column 22: not well-formed (invalid token)");
  // Columns count characters, not bytes.
  ASSERT_FALSE(doc->LoadXml("<a>\xc3\xa9\xc3\xa9&</a>"));
  EXPECT_EQ(doc->ParseErrorColumn(), 7);
}

TEST(XmlConformance, ValuesSurviveAWriteAndARead) {
  // Literal line breaks and tabs in an attribute are blanks to any reader
  // (a CR LF pair one blank); references keep them.
  auto doc = Document::Parse(
      "<a t=\"1\t2\n3\r\n4\" r=\"1&#9;2&#10;3&#13;4\">x&#13;y\r\nz<![CDATA[c\rd]]></a>");
  ASSERT_TRUE(doc);
  Node a = doc->DocumentElement();
  EXPECT_EQ(a.GetAttribute("t"), "1 2 3 4");
  EXPECT_EQ(a.GetAttribute("r"), "1\t2\n3\r4");
  auto children = a.ChildNodes();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].Value(), "x\ry\nz");
  EXPECT_EQ(children[1].Value(), "c\nd");

  // Text that is blank once its references are read is blank text.
  auto blank = Document::Parse("<a> &#9; <b/>&#32;&#10;<c/> x&#32;</a>");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->Xml(), "<a><b/><c/> x </a>");

  // What is set goes through a write and a read unchanged.
  auto built = Document::Create();
  Node e = built->AsNode().AppendElement("Document");
  const std::vector<std::string> values = {"tab\there", "line\nfeed", "carriage\rreturn",
                                           "both\r\nends ", " <&>\"' ", "caf\xc3\xa9 \xf0\x9f\x99\x82"};
  for (size_t i = 0; i < values.size(); ++i) e.SetAttribute("v" + std::to_string(i), values[i]);
  const std::string written = built->Xml();
  auto read = Document::Parse(written);
  ASSERT_TRUE(read) << written;
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(read->DocumentElement().GetAttribute("v" + std::to_string(i)), values[i]) << written;

  // Text read from references is written so that it reads back the same.
  auto again = Document::Parse(doc->Xml());
  ASSERT_TRUE(again) << doc->Xml();
  EXPECT_EQ(again->DocumentElement().FirstChild().Value(), "x\ry\nz");
  EXPECT_EQ(again->Xml(), doc->Xml());
}

TEST(XmlConformance, TextXmlCannotCarryIsRefusedWhereItEnters) {
  auto doc = Document::Create();
  Node e = doc->AsNode().AppendElement("Document");
  for (const char* bad : {"Over\x01view", "a\x1f", "a longer name with \x0b in its middle part", "\xef\xbf\xbe", "\xef\xbf\xbf", "\xed\xa0\x80",
                          "\xff", "\xc0\x80", "\xe2\x82", "\xf4\x90\x80\x80"}) {
    SCOPED_TRACE(bad);
    std::string description;
    EXPECT_EQ(ErrorNumber([&] { e.SetAttribute("Name", bad); }, &description), 5);
    EXPECT_NE(description.find("Name"), std::string::npos) << description;
    EXPECT_EQ(ErrorNumber([&] { e.AppendAttribute("Case", bad); }, &description), 5);
    EXPECT_NE(description.find("Case"), std::string::npos) << description;
    EXPECT_EQ(ErrorNumber([&] { e.Attributes().SetNamedItem(Attribute{"Parent", bad}); }), 5);
  }
  EXPECT_EQ(ErrorNumber([&] { e.SetAttribute("Name", std::string("a\0b", 3)); }), 5);
  // Nothing refused was set, not even in part.
  EXPECT_EQ(doc->Xml(), "<Document/>");
  for (const char* bad_name : {"", "1a", "a b", "a\x01", "-a", "\xff"}) {
    EXPECT_EQ(ErrorNumber([&] { e.SetAttribute(bad_name, "1"); }), 5) << bad_name;
    EXPECT_EQ(ErrorNumber([&] { e.AppendElement(bad_name); }), 5) << bad_name;
    EXPECT_EQ(ErrorNumber([&] { doc->CreateElement(bad_name); }), 5) << bad_name;
  }
  EXPECT_EQ(ErrorNumber([&] { e.SetAttribute("Name", "tab\tand\nlines\r, \xf0\x9f\x99\x82"); }), 0);
  EXPECT_EQ(ErrorNumber([&] { e.SetAttribute("\xc3\xa9t\xc3\xa9", "1"); }), 0);
}

// ---- Differential runs against libexpat

TEST(XmlConformance, TextAllowedIsWhatLibexpatReadsInAnAttribute) {
  // Random byte strings, rich in edges of UTF-8 and of the characters XML allows.
  const std::vector<std::string> units = {"a", " ", "\t", "\n", "\r", std::string(1, '\0'), "\x01", "\x1f",
                                          "\x7f", "\x80", "\xbf", "\xc2", "\xc2\x80", "\xdf\xbf",
                                          "\xe0\xa0\x80", "\xe0\x80\x80", "\xed\x9f\xbf", "\xed\xa0\x80",
                                          "\xee\x80\x80", "\xef\xbf\xbd", "\xef\xbf\xbe", "\xef\xbf\xbf",
                                          "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80",
                                          "\xf5", "\xff", "abcdefgh"};
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string value;
    const int n = static_cast<int>(random() % 12);
    for (int k = 0; k < n; ++k) value += units[random() % units.size()];
    // Line breaks and tabs as references, so that libexpat sees the characters.
    std::string escaped;
    for (char c : value) {
      if (c == '\t') escaped += "&#9;";
      else if (c == '\n') escaped += "&#10;";
      else if (c == '\r') escaped += "&#13;";
      else escaped += c;
    }
    const bool expat = fuzz::ExpatAccepts("<a b=\"" + escaped + "\"/>");
    ASSERT_EQ(IsXmlText(value), expat) << ::testing::PrintToString(value);
  }
}


// Messages with one to three edits that make or break well-formedness,
// the same sequence on every call.
std::vector<std::string> MutatedMessages(int count) {
  const std::vector<std::string> seeds = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Workgroup Name=\"W\">\n"
      "  <Document Name=\"A &amp; B\" Status=\"1\" ServerReference=\"D1\"/>\n"
      "  <DocumentSet Name=\"S\" ServerReference=\"S1\"><Document Name=\"x&#9;y\" "
      "ServerReference=\"D2\" Parent=\"S1\"/></DocumentSet>\n"
      "  <!-- note --><?pi data?>\n</Workgroup>\n",
      "<Document ServerReference=\"D1\" Parent=\"S1\" Status=\"2\"/>",
      "<Templates><Template Name=\"PID\" SheetSize=\"IsoA4Tall\">t<![CDATA[<c>]]></Template></Templates>",
      "<p:a xmlns:p=\"urn:x\" p:b='1'>caf\xc3\xa9</p:a>",
  };
  // Pieces that make or break well-formedness.
  const std::vector<std::string> pieces = {
      "&", "<", ">", "\"", "'", "&amp;", "&foo;", "&#0;", "&#1;", "&#9;", "&#13;", "&#xD800;",
      "&#xFFFE;", "]]>", "--", "<!--", "-->", "<![CDATA[", "<?xml version=\"1.0\"?>", " ",
      "\t", "\r\n", "\xff", "\xc3", "\xc3\xa9", "\xef\xbf\xbe", std::string(1, '\0'), "\x01",
      "=", "a", ":", "p:", "xmlns:q=\"\"", " x=\"1\"", "/>", "</x>", "<x>", "<!DOCTYPE a>"};
  std::mt19937 random(20261222);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    std::string text = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < edits; ++k) {
      const size_t at = random() % (text.size() + 1);
      switch (random() % 3) {
        case 0: text.insert(at, pieces[random() % pieces.size()]); break;
        case 1: text.erase(at, 1 + random() % 4); break;
        default: text.replace(at, 1 + random() % 2, pieces[random() % pieces.size()]); break;
      }
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

TEST(XmlConformance, MutatedMessagesAgreeWithLibexpat) {
  int accepted = 0, refused = 0;
  for (const std::string& text : MutatedMessages(5000)) {
    auto doc = Document::Parse(text);
    bool doctype = false;
    const bool expected = fuzz::ExpatAccepts(text, &doctype) && !doctype;
    ASSERT_EQ(static_cast<bool>(doc), expected) << text;
    if (!doc) {
      ++refused;
      continue;
    }
    ++accepted;
    std::vector<std::string> dom;
    fuzz::DomView(doc->AsNode(), dom);
    ASSERT_EQ(dom, fuzz::ExpatView(text)) << text;
    // And what it writes is read back the same by both.
    const std::string written = doc->Xml();
    ASSERT_TRUE(fuzz::ExpatAccepts(written)) << written;
    ASSERT_EQ(fuzz::ExpatView(written), dom) << written;
  }
  // The run must exercise both sides.
  EXPECT_GT(accepted, 300);
  EXPECT_GT(refused, 300);
}

// The ways of classifying the scan's blocks of bytes this machine has.
const std::vector<detail::Classifier> kWays = [] {
  std::vector<detail::Classifier> ways;
  for (auto way : {detail::Classifier::kPortable, detail::Classifier::kSse2, detail::Classifier::kAvx2})
    if (detail::ClassifierAvailable(way)) ways.push_back(way);
  return ways;
}();

// Runs that end at every place in a block of the scan and across blocks,
// and a text that ends at every place in its last block: each way of
// classifying the blocks reads them as libexpat does.
TEST(XmlConformance, RunsEndAnywhereInTheScansBlocks) {
  EXPECT_TRUE(detail::ClassifierAvailable(detail::Classifier::kPortable));
  for (size_t n = 0; n < 140; ++n) {
    const std::string run(n, 'v');
    for (const std::string& text :
         {"<W a=\"" + run + "\" b='" + run + "&amp;\t'>" + run + "<D/>" + run + "&lt;</W>",
          "<W>" + run + "\xC3\xA9" + run + "</W>", "<W a='" + run + "\x01'/>", "<W>" + run + "</W" + run}) {
      fuzz::EventLog expat;
      const bool accepted = !detail::ExpatRead(text, expat);
      for (auto way : kWays) {
        fuzz::EventLog scanned;
        const bool settled = detail::SubsetRead(text, scanned, way);
        ASSERT_EQ(detail::SubsetAccepts(text, way), settled) << text;
        ASSERT_EQ(settled, accepted) << text << "\nway " << static_cast<int>(way);
        if (settled) {
          ASSERT_EQ(scanned.lines, expat.lines) << text;
        }
      }
    }
  }
}

// The two ways that tell a reader what a text holds agree with each other
// on the text of the subset, and libexpat's agrees with the tree of any
// accepted text; a refusal is the parse's, after whatever events came.
TEST(XmlConformance, TheEventsOfTheScanAndOfLibexpatAreTheTree) {
  std::vector<std::string> texts = {
      "<W/>",
      "<W></W>",
      "\xef\xbb\xbf<?xml version=\"1.0\"?><!--a--><W  x = '1' >text</W><?p q?><!--z-->\n",
      "<W xmlns:p=\"urn:p\" xmlns=\"urn:d\"><p:a p:x=\"&amp;&#9;\" y='\t&#10;'/>\r\n<b><c> &#9; </c><![CDATA[<d>]]></b>t<e/></W>",
      "<W><a><a><a/></a></a><a>&lt;&#x10FFFF;</a><D a=\"1\" b=\"2\"/><D a=\"3\" b=\"&#x34;\"/><D a=\"5\"/></W>",
      "<W><D a=\"1\"/><D a=\"2\" b=\"\r\n\"/><D a=\"3\" b=\"4\"/></W>",
  };
  for (std::string& text : MutatedMessages(5000)) texts.push_back(std::move(text));
  int settled = 0, accepted = 0;
  for (const std::string& text : texts) {
    auto whole = Document::Create();
    const bool ok = whole->LoadXml(text);
    fuzz::EventLog scanned, expat;
    const bool in_subset = detail::SubsetRead(text, scanned);
    ASSERT_EQ(in_subset, detail::SubsetAccepts(text)) << text;
    for (auto way : kWays) {
      fuzz::EventLog other;
      ASSERT_EQ(detail::SubsetRead(text, other, way), in_subset) << text << "\nway " << static_cast<int>(way);
      ASSERT_EQ(other.lines, scanned.lines) << text << "\nway " << static_cast<int>(way);
    }
    const auto failure = detail::ExpatRead(text, expat);
    ASSERT_EQ(!failure, ok) << text;
    if (!ok) {
      ASSERT_FALSE(in_subset) << text;
      ASSERT_EQ("line " + std::to_string(failure->line) + ", column " + std::to_string(failure->column) + ": " +
                    failure->reason,
                whole->ParseError())
          << text;
      continue;
    }
    ++accepted;
    std::vector<std::string> tree;
    fuzz::DomEvents(whole->DocumentElement(), 1, tree);
    ASSERT_EQ(expat.lines, tree) << text;
    if (!in_subset) continue;
    ++settled;
    ASSERT_EQ(scanned.lines, expat.lines) << text;
  }
  EXPECT_GT(accepted, 300);
  EXPECT_GT(settled, 100);
}

// The one-pass check settles the common messages itself and hands all else,
// well-formed or not, to libexpat; what it settles, libexpat accepts, with
// the same events.
TEST(XmlConformance, TheOnePassCheckSettlesOnlyWhatLibexpatAccepts) {
  using namespace std::string_literals;
  std::string deep;  // nested as deep as allowed
  for (int i = 0; i < Document::kMaxDepth; ++i) deep += "<a>";
  for (int i = 0; i < Document::kMaxDepth; ++i) deep += "</a>";
  const struct {
    std::string text;
    bool settled;
  } cases[] = {
      {"<W/>", true},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<W a=\"1\" b='&amp;&#x41;\"'>t&lt;]<D/>\xc3\xa9<!-- c --></W >\n<!--e-->\n", true},
      {deep, true},
      {"<a>" + deep + "</a>", false},
      // Repeated attribute names, the same as the tag before or not.
      {"<W><D a=\"1\" b=\"2\"/><D a=\"1\" b=\"2\"/><D ab=\"1\"/><D a=\"1\"/></W>", true},
      {"<W><D a=\"1\" b=\"2\"/><D a=\"1\" b=\"2\" a=\"3\"/></W>", false},
      {"<W><D a=\"1\" b=\"2\"/><D b=\"1\" b=\"2\"/></W>", false},
      {"<a b=\"1\" c=\"2\" b=\"3\"/>", false},
      // Not well-formed.
      {"<a><b></a></b>", false},
      {"<a b=\"1\"c=\"2\"/>", false},
      {"<a>]]></a>", false},
      {"<a>&#0;</a>", false},
      {"<a>&foo;</a>", false},
      {"<a>\xed\xa0\x80</a>", false},
      {"<a/>x", false},
      {"<a/><b/>", false},
      {"", false},
      {"<a/>\0"s, false},
      // Well-formed, but outside the subset.
      {"<p:a xmlns:p=\"urn:p\"/>", false},
      {"<a xmlns=\"urn:p\"/>", false},
      {"<a><![CDATA[x]]></a>", false},
      {"<a><?p x?></a>", false},
      {"\xef\xbb\xbf<a/>", false},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", false},
      {"<a>&#x000000041;</a>", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::SubsetAccepts(c.text), c.settled) << c.text;
    if (!c.settled) continue;
    EXPECT_FALSE(detail::ExpatConformance(c.text)) << c.text;
    fuzz::EventLog fast, expat;
    EXPECT_TRUE(detail::SubsetRead(c.text, fast));
    EXPECT_FALSE(detail::ExpatRead(c.text, expat));
    EXPECT_EQ(fast.lines, expat.lines) << c.text;
  }
}

}  // namespace
}  // namespace qn::xml
