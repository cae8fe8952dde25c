/*
 * Turns the text of a scenario into a list of commands, or into one error with its line number,
 * without running anything. Each line is cut into words, unquoted @PATH words are swapped for file
 * contents, and a table lookup on the first word picks the grammar for the rest. The commands
 * between display and end are gathered into the block of that display, while on and newdoc nest
 * their reactions and steps inside one command. Helpers that fail leave their reason in the parser
 * and return false, and the line loop turns that into the result.
 */
#include "tools/script/Scenario.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "component/DocManagerEvents.h"
#include "platform/xml.h"

namespace qn::script {

namespace {

// What a command word takes. Commands with their own grammar (on, display,
// newdoc, workspace) are parsed apart.
enum class Args {
  None,
  One,
  Two,
  Bool,
  // Fills number and integral, where Integer fills code and refuses fractions and exponents.
  Number,
  Integer,
  TwoNumbers,
  // Text that must parse as XML, or be empty; XmlElement drops the allowance for empty text.
  Xml,
  XmlElement,
  KeyName,
  AnswerName,
  DumpName,
  // The words are read by a function of their own, which the second switch in ParseCommand picks
  // by op.
  Special
};

struct CommandWord {
  std::string_view word;
  Op op;
  Args args;
};

// A row ties the word to its op and its argument check. A new row also needs its op in CategoryOf,
// where an unlisted op counts as a user command, and with Args::Special a case in ParseCommand's
// second switch.
constexpr CommandWord kCommandWords[] = {
    {"name", Op::Name, Args::One},
    {"allow-all-statii", Op::AllowAllStatii, Args::Bool},
    {"allow-create", Op::AllowCreate, Args::Bool},
    {"allow-create?", Op::AllowCreateQuery, Args::None},
    {"templates", Op::Templates, Args::Xml},
    {"workspace", Op::Workspace, Args::Special},
    {"load", Op::Load, Args::One},
    {"load-dom", Op::LoadDom, Args::Xml},
    {"load-number", Op::LoadNumber, Args::Number},
    {"refresh", Op::Refresh, Args::Xml},
    {"put-selection", Op::PutSelection, Args::One},
    {"put-selection-element", Op::PutSelectionElement, Args::XmlElement},
    {"put-selection-number", Op::PutSelectionNumber, Args::Number},
    {"get-selection", Op::GetSelection, Args::None},
    {"filters", Op::Filters, Args::None},
    {"unload", Op::Unload, Args::None},
    {"on", Op::On, Args::Special},
    {"display", Op::Display, Args::Special},
    {"click", Op::Click, Args::One},
    {"key", Op::Key, Args::KeyName},
    {"tool", Op::Tool, Args::One},
    {"look-in", Op::LookIn, Args::One},
    {"choose", Op::Choose, Args::Two},
    {"type", Op::Type, Args::Two},
    {"focus", Op::Focus, Args::One},
    {"row", Op::Row, Args::One},
    {"row+", Op::RowCtrl, Args::One},
    {"right", Op::Right, Args::One},
    {"dblclick", Op::DblClick, Args::One},
    {"label", Op::Label, Args::One},
    {"empty", Op::Empty, Args::None},
    {"right-empty", Op::RightEmpty, Args::None},
    {"header", Op::Header, Args::Integer},
    {"edit", Op::Edit, Args::One},
    {"edit-escape", Op::EditEscape, Args::None},
    {"edit-type", Op::EditType, Args::One},
    {"resize", Op::Resize, Args::TwoNumbers},
    {"wait", Op::Wait, Args::Integer},
    {"answer", Op::Answer, Args::AnswerName},
    {"menu", Op::Menu, Args::One},
    {"menu-dismiss", Op::MenuDismiss, Args::None},
    {"newdoc", Op::NewDoc, Args::Special},
    {"dump", Op::Dump, Args::DumpName},
};

// Exact, case-sensitive match. The pointer leads into the static table, so it stays valid; nullptr
// means there is no such command.
const CommandWord* FindCommandWord(std::string_view word) {
  for (const CommandWord& s : kCommandWords)
    if (s.word == word) return &s;
  return nullptr;
}

// One step of newdoc; takes_word decides whether exactly one word or none must follow the step
// word.
struct StepWord {
  std::string_view word;
  NewDocStepKind kind;
  bool takes_word;
};
constexpr StepWord kSteps[] = {
    {"name", NewDocStepKind::Name, true},     {"set", NewDocStepKind::Set, true},
    {"case", NewDocStepKind::Case, true},     {"diagram", NewDocStepKind::Diagram, true},
    {"tab", NewDocStepKind::Tab, false},      {"ok", NewDocStepKind::Ok, false},
    {"cancel", NewDocStepKind::Cancel, false}, {"close", NewDocStepKind::Close, false},
};

// Keys for the form with one argument, where no control is named. The error messages in
// ParseCommand spell out the words of these tables by hand, so a change here needs one there.
constexpr std::string_view kKeys[] = {"enter", "escape", "tab", "shift+tab", "alt+f4"};
// The keys of a list, each also with shift+, ctrl+ or ctrl+shift+ before it.
constexpr std::string_view kListKeys[] = {"up", "down", "page-up", "page-down", "home", "end"};
// Keys given to a named control that only it answers: those of a list that
// move nothing (F2, Delete, Backspace, Alt+Up, Ctrl+Space, Ctrl+A), the
// keys of a toolbar (home, end and down are list keys too).
constexpr std::string_view kControlKeys[] = {"f2",        "delete",     "backspace", "alt+up",
                                             "ctrl+space", "ctrl+a",    "left",      "right",
                                             "space"};
constexpr std::string_view kDumps[] = {"list", "commands", "look-in", "filter", "focus", "layout"};

struct Answer {
  std::string_view word;
  int32_t code;
};
// Read in both directions, by AnswerCode and AnswerWord, so words and codes must each stay unique.
constexpr Answer kAnswers[] = {{"ok", 1},     {"cancel", 2}, {"abort", 3}, {"retry", 4},
                               {"ignore", 5}, {"yes", 6},    {"no", 7}};

// The whole text must be a finite number: "12x" stops strtod early and "1e999" overflows to
// infinity, so both fail. integral is judged by spelling as well as range: "5" is integral, while
// "5.0", "1e3" and "3000000000" are numbers that are not.
bool ReadNumber(const std::string& text, double& out, bool& integral) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(out)) return false;
  integral = text.find_first_of(".eE") == std::string::npos && out >= INT32_MIN && out <= INT32_MAX;
  return true;
}

// from_chars takes no leading blanks or plus sign and reports overflow, and the end check refuses
// trailing characters, so "+5", "5 " and "" all fail.
bool ReadInteger(const std::string& text, int32_t& out) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

// A part of a line: words [first, last) of the line's words.
struct Part {
  // Borrowed from the line loop. The indices first and last count from the start of this vector,
  // while the methods taking i count from first, so a nested Part must add its parent's first.
  std::vector<Word>* words;
  size_t first, last;
  std::string_view line;
  size_t size() const { return last - first; }
  const Word& operator[](size_t i) const { return (*words)[first + i]; }
  // The text of word i, taken: a word may be a whole file's text.
  std::string Take(size_t i) const { return std::move((*words)[first + i].text); }
  // Cuts the text out of the original line by word offsets, so quotes and @PATH appear as written,
  // even after ResolveFiles has replaced a word's text or Take has moved it away.
  std::string Text() const {
    if (first == last) return {};
    size_t b = (*words)[first].begin, e = (*words)[last - 1].end;
    return std::string(line.substr(b, e - b));
  }
};

// Holds the state of one pass: the current line number and the last reason for failure.
class Parser {
 public:
  Parser(const FileReader& read_file) : read_file_(read_file) {}

  // Handles one line at a time and stops at the first failure. While a display is open, commands
  // go to its block instead of the top-level list.
  ParseResult Run(std::string_view text) {
    ParseResult result;
    Scenario scenario;
    std::vector<std::string_view> lines = SplitLines(text);
    Command* open_display = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
      // Blank and comment lines are counted too, so reported numbers match the file.
      line_ = static_cast<int>(i + 1);
      std::string_view line = lines[i];
      size_t start = line.find_first_not_of(" \t");
      // Tested before the line is split, so a stray quote inside a comment is no error.
      if (start == std::string_view::npos || line[start] == '#') continue;

      std::vector<Word> words;
      if (!Split(line, words)) return Fail(result);
      if (words.empty()) continue;
      // A quoted first word counts as no command, so its text is left out here and "end" in quotes
      // does not close a display. The result is a copy, whose life the reference extends.
      const std::string& head = words[0].quoted ? std::string() : words[0].text;

      // end is not in the command table. With more words after it, or in quotes, it goes on to
      // ParseCommand and fails there as unknown.
      if (head == "end" && words.size() == 1 && !words[0].quoted) {
        if (!open_display) return Fail(result, "end without display");
        open_display = nullptr;
        continue;
      }
      Command cmd;
      if (!ParseCommand(Part{&words, 0, words.size(), line}, cmd)) return Fail(result);
      Category cat = CategoryOf(cmd.op);
      if (open_display) {
        // display is a host command itself, so this also keeps blocks from nesting. Queued answers
        // and dumps pass here and at the top level alike.
        if (cat == Category::Host)
          return Fail(result, "host command " + head +
                                  " inside display ... end (the host acts in reactions: on EVENT: ...)");
        open_display->block.push_back(std::move(cmd));
        continue;
      }
      if (cat == Category::User) return Fail(result, "user command " + head + " outside display ... end");
      scenario.commands.push_back(std::move(cmd));
      if (scenario.commands.back().op == Op::Display) {
        // Points into the vector, which is sound only because nothing is added to
        // scenario.commands until end clears the pointer; growth could move the elements.
        open_display = &scenario.commands.back();
        display_line_ = line_;
      }
    }
    if (open_display) {
      // Reports the line of the unclosed display rather than the last line of the file.
      line_ = display_line_;
      return Fail(result, "display without end");
    }
    // Set only on success, so a caller tells failure by the empty optional.
    result.scenario = std::move(scenario);
    return result;
  }

 private:
  // The views point into text, which must outlive them. A final newline adds no extra line:
  // "a\nb\n" gives two, and an empty line in the middle is kept as an empty view. One carriage
  // return before the newline is dropped.
  static std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
      size_t nl = text.find('\n');
      std::string_view l = text.substr(0, nl);
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      lines.push_back(l);
      if (nl == std::string_view::npos) break;
      text.remove_prefix(nl + 1);
    }
    return lines;
  }

  // Without a reason of its own, it reports the one last stored by Error.
  ParseResult& Fail(ParseResult& r, std::string reason = {}) {
    r.error = {line_, reason.empty() ? reason_ : std::move(reason)};
    return r;
  }
  // Returns false so that a parsing function can store its reason and fail in one statement.
  bool Error(std::string reason) {
    reason_ = std::move(reason);
    return false;
  }

  // Splits the line; ';' separates only in `on` and `newdoc` lines.
  bool Split(std::string_view line, std::vector<Word>& words) {
    // The first pass only has to find the command word, since that decides whether ';' separates.
    // In a line such as "type box a;b" the last word stays whole.
    if (!SplitWords(line, false, words, reason_)) return false;
    if (!words.empty() && !words[0].quoted && (words[0].text == "on" || words[0].text == "newdoc")) {
      // SplitWords appends, so the words of the first pass must go first.
      words.clear();
      if (!SplitWords(line, true, words, reason_)) return false;
    }
    return ResolveFiles(words);
  }

  // Runs after splitting, so blanks, quotes and semicolons in a file's text never cut it into
  // words. A lone @ stays as it is, and so does a word with any quoted part, such as @"my file".
  // An empty read_file_ counts as a failed read.
  bool ResolveFiles(std::vector<Word>& words) {
    for (Word& w : words) {
      if (w.quoted || w.separator || w.text.size() < 2 || w.text[0] != '@') continue;
      std::string path = w.text.substr(1);
      std::optional<std::string> content = read_file_ ? read_file_(path) : std::nullopt;
      if (!content) return Error("cannot read file " + path);
      w.text = std::move(*content);
      w.quoted = true;  // the file's text is never a command word or a separator
    }
    return true;
  }

  // Reads one command, either a whole line or one part of a reaction. It checks the words against
  // the table's argument kind and stores the converted values next to the raw args.
  bool ParseCommand(const Part& part, Command& cmd) {
    const Word& head = part[0];
    if (head.separator) return Error("a command cannot start with ;");
    const CommandWord* word = head.quoted ? nullptr : FindCommandWord(head.text);
    if (!word) return Error("unknown command " + head.text);
    cmd.op = word->op;
    cmd.line = line_;
    cmd.text = part.Text();
    for (size_t i = 1; i < part.size(); ++i) {
      if (part[i].separator && word->args != Args::Special) return Error("unexpected ; after " + head.text);
      // The special commands read their words again below.
      cmd.args.push_back(word->args == Args::Special ? part[i].text : part.Take(i));
    }
    const std::string& w = head.text;
    // True when exactly n words follow the command word; otherwise stores the reason and gives
    // false.
    auto count = [&](size_t n) {
      if (cmd.args.size() == n) return true;
      return Error(w + " takes " +
                   (n == 0   ? std::string("no words")
                    : n == 1 ? "one word"
                             : std::to_string(n) + " words") +
                   ", not " + std::to_string(cmd.args.size()));
    };
    switch (word->args) {
      case Args::None:
        return count(0);
      case Args::One:
        return count(1);
      case Args::Two:
        return count(2);
      case Args::Bool:
        if (!count(1)) return false;
        if (cmd.args[0] != "true" && cmd.args[0] != "false")
          return Error(w + " takes true or false, not " + cmd.args[0]);
        cmd.flag = cmd.args[0] == "true";
        return true;
      case Args::Number:
        if (!count(1)) return false;
        if (!ReadNumber(cmd.args[0], cmd.number, cmd.integral))
          return Error(w + " takes a number, not " + cmd.args[0]);
        return true;
      case Args::Integer:
        if (!count(1)) return false;
        if (!ReadInteger(cmd.args[0], cmd.code))
          return Error(w + " takes a whole number, not " + cmd.args[0]);
        // Only wait is limited to zero and up; header passes negative numbers on.
        if (cmd.op == Op::Wait && cmd.code < 0)
          return Error("wait takes milliseconds, not " + cmd.args[0]);
        return true;
      case Args::TwoNumbers: {
        if (!count(2)) return false;
        // Both reads need somewhere to put this, but nothing uses it afterwards.
        bool integral = false;
        if (!ReadNumber(cmd.args[0], cmd.number, integral) || !ReadNumber(cmd.args[1], cmd.number2, integral))
          return Error(w + " takes two numbers (twips), not " + cmd.args[0] + " " + cmd.args[1]);
        return true;
      }
      case Args::Xml:
        if (!count(1)) return false;
        return CheckXml(cmd.args[0], false);
      case Args::XmlElement:
        if (!count(1)) return false;
        return CheckXml(cmd.args[0], true);
      case Args::KeyName: {
        // Two words mean a control's name and a key for it; only the key is checked here.
        if (cmd.args.size() == 2) {
          std::string_view key = cmd.args[1];
          // Compared whole before any prefix is cut, since "ctrl+space" would become "space",
          // which is not a list key.
          for (auto k : kControlKeys)
            if (key == k) return true;
          // The order of the two cuts fixes the spelling: "ctrl+shift+up" becomes "shift+up" and
          // then "up", while "shift+ctrl+up" ends as "ctrl+up" and is refused.
          if (key.substr(0, 5) == "ctrl+") key.remove_prefix(5);
          if (key.substr(0, 6) == "shift+") key.remove_prefix(6);
          for (auto k : kListKeys)
            if (key == k) return true;
          return Error(
              "a control's key is up, down, page-up, page-down, home or end (each also with shift+, "
              "ctrl+ or ctrl+shift+), f2, delete, backspace, alt+up, ctrl+space, ctrl+a, left, right "
              "or space, not " +
              cmd.args[1]);
        }
        if (!count(1)) return false;
        for (auto k : kKeys)
          if (cmd.args[0] == k) return true;
        return Error("key takes enter, escape, tab, shift+tab or alt+f4 (or a list and its key), not " +
                     cmd.args[0]);
      }
      case Args::AnswerName: {
        if (!count(1)) return false;
        std::optional<int32_t> code = AnswerCode(cmd.args[0]);
        if (!code)
          return Error("answer takes yes, no, ok or cancel (or abort, retry, ignore), not " + cmd.args[0]);
        cmd.code = *code;
        return true;
      }
      case Args::DumpName:
        if (!count(1)) return false;
        for (auto d : kDumps)
          if (cmd.args[0] == d) return true;
        return Error("dump takes list, commands, look-in, filter, focus or layout, not " + cmd.args[0]);
      case Args::Special:
        break;
    }
    // Reached only by Special commands, as every other argument kind has returned above.
    switch (word->op) {
      case Op::Display:
        if (cmd.args.empty()) return true;
        if (cmd.args.size() == 1 && cmd.args[0] == "new") {
          cmd.new_doc = true;
          return true;
        }
        return Error("display takes nothing or new");
      case Op::Workspace:
        return ParseWorkspace(cmd);
      case Op::On:
        return ParseOn(part, cmd);
      case Op::NewDoc: {
        // Index 0 is the word newdoc itself; ParseSteps moves next past the steps it reads.
        size_t next = 1;
        if (!ParseSteps(part, next, cmd)) return false;
        // ParseSteps also consumes a ';' after the last step, so "newdoc ok;" passes, while
        // "newdoc ok; tab" fails here.
        if (next != part.size())
          return Error("nothing may follow the last step of newdoc (" + cmd.steps.back().text + ")");
        return true;
      }
      default:
        return Error("internal: no grammar for " + w);
    }
  }

  // Only tests that the text parses. The document is thrown away and the command keeps the text.
  bool CheckXml(const std::string& text, bool need_element) {
    if (text.empty() && !need_element) return true;  // an empty document
    auto doc = xml::Document::Create();
    if (!doc->LoadXml(text)) return Error("not well-formed XML: " + doc->ParseError());
    return true;
  }

  // Splits each word at its first '=', so 12=A=B gives id 12 and name "A=B". The name may be
  // empty, the id may not. Duplicate ids are kept in the order given, and no pairs at all gives an
  // empty list.
  bool ParseWorkspace(Command& cmd) {
    for (const std::string& pair : cmd.args) {
      size_t eq = pair.find('=');
      Case c;
      if (eq == std::string::npos || !ReadInteger(pair.substr(0, eq), c.id))
        return Error("workspace takes ID=NAME pairs with a whole-number ID, not " + pair);
      c.name = pair.substr(eq + 1);
      cmd.cases.push_back(std::move(c));
    }
    return true;
  }

  // newdoc steps from part[next] on, up to and including ok, cancel or close.
  bool ParseSteps(const Part& part, size_t& next, Command& cmd) {
    // Each round takes the words up to the next ';' as one step. On success next stands after the
    // last step and its ';', if there is one, which is where ParseOn carries on.
    while (true) {
      size_t b = next;
      while (next < part.size() && !part[next].separator) ++next;
      Part step{part.words, part.first + b, part.first + next, part.line};
      if (next < part.size()) ++next;  // the ';'
      // Nothing left means newdoc had no steps; otherwise two separators met, or one came first.
      if (step.size() == 0)
        return Error(b >= part.size() ? "newdoc must end with ok, cancel or close" : "empty newdoc step");
      // Quoted words and text read from a file never match a step word, so "ok" in quotes is an
      // unknown step.
      const std::string& w = step[0].quoted ? std::string() : step[0].text;
      NewDocStep s;
      s.text = step.Text();
      const StepWord* word = nullptr;
      for (const StepWord& k : kSteps)
        if (k.word == w) word = &k;
      if (!word)
        return Error("unknown newdoc step " + step[0].text +
                     " (name, set, case, diagram, tab, ok, cancel, close)");
      s.kind = word->kind;
      size_t want = word->takes_word ? 1 : 0;
      if (step.size() != want + 1)
        return Error("newdoc step " + w + (want ? " takes one word" : " takes no words"));
      if (want) s.arg = step[1].text;
      bool last =
          s.kind == NewDocStepKind::Ok || s.kind == NewDocStepKind::Cancel || s.kind == NewDocStepKind::Close;
      cmd.steps.push_back(std::move(s));
      if (last) return true;
      // Separate from the check above so that a list ending in a step such as tab gets the message
      // about the missing ending.
      if (next >= part.size()) return Error("newdoc must end with ok, cancel or close");
    }
  }

  // Reads the event and then the commands of its reaction, passing each back to ParseCommand
  // except newdoc. With nothing after the colon the reaction is empty.
  bool ParseOn(const Part& part, Command& cmd) {
    if (part.size() < 2 || part[1].separator) return Error("on takes EVENT: COMMAND; COMMAND; ...");
    std::string event = part[1].text;
    size_t next = 2;
    // The colon may end the event's word or stand alone as the next one. "EVENT:unload" without a
    // blank is one word and is refused.
    if (!event.empty() && event.back() == ':') {
      event.pop_back();
    } else if (part.size() > 2 && !part[2].quoted && part[2].text == ":") {
      next = 3;
    } else {
      return Error("on takes EVENT: (with a colon) and then the host commands");
    }
    if (!IsEventName(event)) return Error("no event " + event);
    cmd.event = event;
    // ParseCommand had copied all the words here; the reaction holds them from now on.
    cmd.args.clear();
    while (next < part.size()) {
      size_t b = next;
      while (next < part.size() && !part[next].separator) ++next;
      if (b == next) return Error("empty command in the reaction to " + event);
      // Still readable after ParseCommand below, which moves text only out of the words behind the
      // head.
      const Word& head = part[b];
      if (!head.quoted && head.text == "newdoc") {
        // newdoc's own steps run up to its last step; the reaction goes on after it.
        Command nd;
        nd.op = Op::NewDoc;
        nd.line = line_;
        size_t pos = b + 1;
        if (!ParseSteps(part, pos, nd)) return false;
        // Leaves a closing ';' out of the text. In "on EVENT: newdoc tab; ok; filters" the words
        // are numbered 0 to 7, newdoc is 2, and pos ends at 7 with word 6 a ';', so the text
        // covers words 2 to 5 and filters is read next.
        size_t text_end = part[pos - 1].separator ? pos - 1 : pos;
        nd.text = Part{part.words, part.first + b, part.first + text_end, part.line}.Text();
        cmd.reaction.push_back(std::move(nd));
        next = pos;
        continue;
      }
      Command sub;
      if (!ParseCommand(Part{part.words, part.first + b, part.first + next, part.line}, sub)) return false;
      if (next < part.size()) ++next;  // the ';'
      // A display passes, being a host command, but it gets no block here.
      if (sub.op == Op::On) return Error("on cannot be given inside a reaction");
      if (CategoryOf(sub.op) == Category::User)
        return Error("user command " + head.text + " in a reaction (a reaction holds host commands)");
      cmd.reaction.push_back(std::move(sub));
    }
    // The loop steps over the ';' after a command and ends, so a trailing one has to be caught
    // here.
    if (!part[part.size() - 1].separator) return true;
    return Error("empty command in the reaction to " + event);
  }

  // A reference, so the reader must outlive the parser; Parse uses the parser within a single
  // call.
  const FileReader& read_file_;
  int line_ = 0;
  int display_line_ = 0;
  std::string reason_;
};

}  // namespace

// Decides where a command may stand: Host at the top level and in reactions, User only inside a
// display block, Queue and Dump in all three.
Category CategoryOf(Op op) {
  switch (op) {
    case Op::Name:
    case Op::AllowAllStatii:
    case Op::AllowCreate:
    case Op::AllowCreateQuery:
    case Op::Templates:
    case Op::Workspace:
    case Op::Load:
    case Op::LoadDom:
    case Op::LoadNumber:
    case Op::Refresh:
    case Op::PutSelection:
    case Op::PutSelectionElement:
    case Op::PutSelectionNumber:
    case Op::GetSelection:
    case Op::Filters:
    case Op::Unload:
    case Op::On:
    case Op::Display:
      return Category::Host;
    case Op::Answer:
    case Op::Menu:
    case Op::MenuDismiss:
    case Op::NewDoc:
      return Category::Queue;
    case Op::Dump:
      return Category::Dump;
    default:
      return Category::User;
  }
}

// Quoted and bare parts that touch form one word: a"b c"d reads as ab cd, and "" gives an empty
// word. Outside quotes a backslash is an ordinary character. The offsets include the quotes. On
// failure, out keeps the words read before the bad one.
bool SplitWords(std::string_view line, bool separators, std::vector<Word>& out, std::string& reason) {
  size_t i = 0, n = line.size();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < n) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) break;
    Word w;
    w.begin = i;
    if (separators && line[i] == ';') {
      w.text = ";";
      w.separator = true;
      // A separator ends the word before it without a blank, so "tab;ok" gives three words.
      w.end = ++i;
      out.push_back(std::move(w));
      continue;
    }
    while (i < n && !blank(line[i]) && !(separators && line[i] == ';')) {
      if (line[i] != '"') {
        w.text += line[i++];
        continue;
      }
      w.quoted = true;
      ++i;
      bool closed = false;
      while (i < n) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          w.text += c;
          continue;
        }
        // A backslash at the end of the line escapes nothing, so this ends as an unclosed quote.
        if (i >= n) break;
        char e = line[i++];
        switch (e) {
          case '"':
            w.text += '"';
            break;
          case '\\':
            w.text += '\\';
            break;
          case 't':
            w.text += '\t';
            break;
          case 'n':
            w.text += '\n';
            break;
          default:
            reason = std::string("unknown escape \\") + e + " in quotes (\\\" \\\\ \\t \\n)";
            return false;
        }
      }
      if (!closed) {
        reason = "a quote is not closed";
        return false;
      }
    }
    w.end = i;
    out.push_back(std::move(w));
  }
  return true;
}

bool IsEventName(std::string_view name) {
  for (const auto& e : kDocManagerEvents)
    if (e.name == name) return true;
  return false;
}

std::optional<int32_t> AnswerCode(std::string_view word) {
  for (const auto& a : kAnswers)
    if (a.word == word) return a.code;
  return std::nullopt;
}

// The reverse of AnswerCode: 6 gives "yes". A code not in the table comes back as its digits, so
// the result is never empty.
std::string AnswerWord(int32_t code) {
  for (const auto& a : kAnswers)
    if (a.code == code) return std::string(a.word);
  return std::to_string(code);
}

ParseResult Parse(std::string_view text, const FileReader& read_file) { return Parser(read_file).Run(text); }

}  // namespace qn::script
