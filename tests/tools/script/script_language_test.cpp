// The scenario language of docmanager-script: words, commands, where each
// kind of command may stand, and the output's field escaping.
#include <gtest/gtest.h>

#include <map>

#include "tools/script/Output.h"
#include "tools/script/Scenario.h"

namespace qn::script {
namespace {

// Checks the script language from the bottom up: splitting a line into words, parsing whole texts
// into commands, and escaping output fields. Texts flattens split words into strings and shows a
// separator as <;>, which tells it from a semicolon that is plain text. ParseText gives Parse a
// lookup into kFiles in place of the disk, so @ references work without real files. A parse yields
// either a scenario or an error with a line and a reason; one case walks through a full scenario,
// another through a table of bad lines.
std::vector<std::string> Texts(std::string_view line, bool separators) {
  std::vector<Word> words;
  std::string reason;
  EXPECT_TRUE(SplitWords(line, separators, words, reason)) << reason;
  std::vector<std::string> out;
  for (const Word& w : words) out.push_back(w.separator ? "<;>" : w.text);
  return out;
}

TEST(ScriptWords, QuotesEscapesAndSeparators) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Texts("  click   cmdOpen ", false), (V{"click", "cmdOpen"}));
  EXPECT_EQ(Texts(R"(type txtDocName "a b")", false), (V{"type", "txtDocName", "a b"}));
  // In the raw string the escapes reach the splitter as written, and come out as a quote, a
  // backslash, a tab and a line feed.
  EXPECT_EQ(Texts(R"(x "q\"\\\t\n")", false), (V{"x", "q\"\\\t\n"}));
  // Quotes may open in the middle of a word: 7= and the quoted part join into one word, and the
  // quotes are dropped.
  EXPECT_EQ(Texts(R"(workspace 7="Case seven")", false), (V{"workspace", "7=Case seven"}));
  // An empty pair of quotes is still a word, which is how an empty argument is given.
  EXPECT_EQ(Texts(R"(x "")", false), (V{"x", ""}));
  EXPECT_EQ(Texts("on Cancel: unload; display", true), (V{"on", "Cancel:", "unload", "<;>", "display"}));
  EXPECT_EQ(Texts("load a;b", false), (V{"load", "a;b"}));
  // The quoted semicolon stays text. The one right after the closing quote separates, without
  // needing a space on either side.
  EXPECT_EQ(Texts(R"(newdoc name "a;b";ok)", true), (V{"newdoc", "name", "a;b", "<;>", "ok"}));

  std::vector<Word> words;
  std::string reason;
  EXPECT_FALSE(SplitWords(R"(x "open)", false, words, reason));
  EXPECT_NE(reason.find("not closed"), std::string::npos);
  words.clear();
  // \q is not a known escape. It is refused, and the reason quotes it, rather than being passed
  // through.
  EXPECT_FALSE(SplitWords(R"(x "a\qb")", false, words, reason));
  EXPECT_NE(reason.find("\\q"), std::string::npos);
}

// text.txt is here so that a quoted "@text.txt" wrongly taken for a file would show up as its
// content, two words.
std::map<std::string, std::string> kFiles = {{"wg.xml", "<?xml version=\"1.0\"?><Workgroup/>"},
                                             {"text.txt", "two words"}};

ParseResult ParseText(std::string_view text) {
  // An unknown path gives nullopt, which the parser has to turn into an error for the line that
  // names it.
  return Parse(text, [](const std::string& path) -> std::optional<std::string> {
    auto it = kFiles.find(path);
    if (it == kFiles.end()) return std::nullopt;
    return it->second;
  });
}

TEST(ScriptParse, ReadsTheWholeLanguage) {
  ParseResult r = ParseText(R"(# a comment

  name "Plant A"
load @wg.xml
workspace 1=One 22="Two two"
on OpenDocument: unload; dump list
on CreateDocument: newdoc name X; ok; get-selection
answer no
display new
  row #D1#1
  menu mnuDocDelete
  newdoc name "@text.txt"; set #S1; tab; cancel
  key shift+tab
  key lstElements shift+page-down
  resize 9000 4000.5
  header 3
  dump commands
end
load-number 2.5
)");
  ASSERT_TRUE(r.scenario) << r.error.line << ": " << r.error.reason;
  const auto& c = r.scenario->commands;
  // Eight top-level commands: name, load, workspace, two on, answer, display and load-number.
  // Blank lines, the comment and end are not commands, and the lines inside display go to its
  // block.
  ASSERT_EQ(c.size(), 8u);
  EXPECT_EQ(c[0].op, Op::Name);
  EXPECT_EQ(c[0].args[0], "Plant A");
  EXPECT_EQ(c[0].line, 3);
  // The text keeps the quotes but not the indentation.
  EXPECT_EQ(c[0].text, "name \"Plant A\"");
  // The argument holds the content of the file, while the text below keeps the reference as it was
  // written.
  EXPECT_EQ(c[1].args[0], kFiles["wg.xml"]);
  EXPECT_EQ(c[1].text, "load @wg.xml");
  ASSERT_EQ(c[2].cases.size(), 2u);
  EXPECT_EQ(c[2].cases[1].id, 22);
  EXPECT_EQ(c[2].cases[1].name, "Two two");

  EXPECT_EQ(c[3].event, "OpenDocument");
  ASSERT_EQ(c[3].reaction.size(), 2u);
  EXPECT_EQ(c[3].reaction[0].op, Op::Unload);
  EXPECT_EQ(c[3].reaction[1].op, Op::Dump);
  EXPECT_EQ(c[3].reaction[1].text, "dump list");

  // newdoc in a reaction takes its steps up to ok; the reaction goes on after.
  ASSERT_EQ(c[4].reaction.size(), 2u);
  EXPECT_EQ(c[4].reaction[0].op, Op::NewDoc);
  // The steps are name X and ok. The first semicolon therefore belongs to newdoc, and only the one
  // after ok separates reactions.
  EXPECT_EQ(c[4].reaction[0].steps.size(), 2u);
  EXPECT_EQ(c[4].reaction[0].text, "newdoc name X; ok");
  EXPECT_EQ(c[4].reaction[1].op, Op::GetSelection);

  // The answer is held as a number: no becomes 7.
  EXPECT_EQ(c[5].code, 7);
  EXPECT_EQ(c[6].op, Op::Display);
  EXPECT_TRUE(c[6].new_doc);
  const auto& b = c[6].block;
  // The newdoc line counts as one command however many steps it has: row, menu, newdoc, two key
  // lines, resize, header and dump make eight.
  ASSERT_EQ(b.size(), 8u);
  EXPECT_EQ(b[0].op, Op::Row);
  EXPECT_EQ(b[0].args[0], "#D1#1");  // a '#' inside a line is no comment
  ASSERT_EQ(b[2].steps.size(), 4u);
  EXPECT_EQ(b[2].steps[0].arg, "@text.txt");  // quoted: not a file
  EXPECT_EQ(b[2].steps[1].kind, NewDocStepKind::Set);
  EXPECT_EQ(b[2].steps[3].kind, NewDocStepKind::Cancel);
  EXPECT_EQ(b[4].op, Op::Key);
  // With two words the first is the control and the second the key, its shift+ prefix still
  // attached.
  EXPECT_EQ(b[4].args, (std::vector<std::string>{"lstElements", "shift+page-down"}));
  EXPECT_EQ(b[5].number, 9000);
  EXPECT_EQ(b[5].number2, 4000.5);
  EXPECT_EQ(b[6].code, 3);
  // Tells 2.5 from a whole number, a difference that the value alone leaves to the reader of the
  // command.
  EXPECT_FALSE(c[7].integral);
  EXPECT_EQ(c[7].number, 2.5);
}

TEST(ScriptParse, BadLinesNameTheLineAndTheReason) {
  // Lines count from 1. An empty reason marks a text that must parse.
  struct Case {
    const char* text;
    int line;
    const char* reason;  // a part of it
  };
  const Case cases[] = {
      {"frobnicate", 1, "unknown command frobnicate"},
      {"\n\nclick cmdOpen", 3, "outside display"},
      {"display\nload x\nend", 2, "inside display"},
      {"end", 1, "end without display"},
      {"name x\ndisplay\nrow #a", 2, "display without end"},
      {"display\ndisplay\nend", 2, "inside display"},
      {"allow-create maybe", 1, "true or false"},
      {"name", 1, "one word"},
      {"name a b", 1, "one word, not 2"},
      {"load-number 12abc", 1, "a number"},
      {"display\nheader 1.5\nend", 2, "whole number"},
      {"display\nresize 10\nend", 2, "2 words"},
      {"display\nkey space\nend", 2, "enter, escape"},
      {"display\nkey lstElements sideways\nend", 2, "a control's key is up, down"},
      {"display\nkey lstElements shift+\nend", 2, "not shift+"},
      {"display\nkey lstElements down up\nend", 2, "one word, not 3"},
      {"answer maybe", 1, "yes, no"},
      {"dump everything", 1, "list, commands"},
      {"display extra", 1, "nothing or new"},
      {"load-dom <a>", 1, "not well-formed"},
      {"put-selection-element \"\"", 1, "not well-formed"},
      {"load @missing.xml", 1, "cannot read file missing.xml"},
      {"type x \"open", 1, "not closed"},
      {"workspace 1=a two=b", 1, "ID=NAME"},
      {"on Nothing: unload", 1, "no event Nothing"},
      {"on Cancel unload", 1, "colon"},
      {"on Cancel: row #a", 1, "user command row in a reaction"},
      {"on Cancel: on Cancel: unload", 1, "inside a reaction"},
      {"on Cancel: unload;", 1, "empty command"},
      {"newdoc name x", 1, "must end with ok"},
      {"newdoc", 1, "must end with ok"},
      {"newdoc ok; tab", 1, "nothing may follow"},
      {"newdoc fly; ok", 1, "unknown newdoc step fly"},
      {"newdoc name; ok", 1, "takes one word"},
      {"unload; unload", 1, "unknown command unload;"},
      {"name x;", 1, ""},  // ';' is plain text outside on and newdoc
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParseResult r = ParseText(c.text);
    if (std::string(c.reason).empty()) {
      EXPECT_TRUE(r.scenario) << r.error.reason;
      continue;
    }
    // Stops the whole test, since the error fields mean nothing once a scenario was produced.
    ASSERT_FALSE(r.scenario);
    EXPECT_EQ(r.error.line, c.line);
    EXPECT_NE(r.error.reason.find(c.reason), std::string::npos) << r.error.reason;
  }
}

TEST(ScriptOutput, FieldsEscapeTheirSeparators) {
  // The backslash is doubled as well, so a real tab and a backslash followed by t stay different
  // in the output.
  EXPECT_EQ(EscapeField("a\tb\nc\rd\\e"), "a\\tb\\nc\\rd\\\\e");
  EXPECT_EQ(EscapeField("plain <x a=\"1\"/>"), "plain <x a=\"1\"/>");
  EXPECT_EQ(NumberText(9195), "9195");
  // Negative zero loses its sign, so equal values print alike.
  EXPECT_EQ(NumberText(-0.0), "0");
  EXPECT_EQ(NumberText(3308.5), "3308.5");
  // The nearest float to 9500 / 3 is 3166.666748046875; the text stops at eight significant digits
  // instead of showing that tail.
  EXPECT_EQ(NumberText(static_cast<float>(9500.0 / 3)), "3166.6667");
  EXPECT_EQ(NumberText(0.1), "0.1");
  std::ostringstream s;
  Output out(s);
  out.Line({"event", "Cancel"});
  out.Line({"a\tb", ""});
  // The empty second field still gets its tab, so the number of fields can be read from the line.
  EXPECT_EQ(s.str(), "event\tCancel\na\\tb\t\n");
}

}  // namespace
}  // namespace qn::script
