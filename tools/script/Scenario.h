// The scenario language of docmanager-script: what a scenario file says,
// read into commands before anything runs.
//
// One command a line; a line whose first non-blank character is '#' is a
// comment; blank lines are skipped. Words are separated by blanks; a part of
// a word in double quotes may hold blanks and the escapes \" \\ \t \n. An
// unquoted word @PATH is replaced by the whole text of the file PATH,
// relative to the scenario's folder. In `on` and `newdoc` lines an unquoted
// ';' separates the parts.
//
// The whole file is read first: a line that cannot be read stops the
// scenario before anything has run, with its line number and the reason.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qn::script {

enum class Op {
  // Host commands (top level and reactions).
  Name,
  AllowAllStatii,
  AllowCreate,
  AllowCreateQuery,
  Templates,
  Workspace,
  Load,
  LoadDom,
  LoadNumber,
  Refresh,
  PutSelection,
  PutSelectionElement,
  PutSelectionNumber,
  GetSelection,
  Filters,
  Unload,
  On,
  Display,
  // User commands (between display and end).
  Click,
  Key,
  Tool,
  LookIn,
  Choose,
  Type,
  Focus,
  Row,
  RowCtrl,
  Right,
  DblClick,
  Label,
  Empty,
  RightEmpty,
  Header,
  Edit,
  EditEscape,
  EditType,
  Resize,
  Wait,
  // Queued answers (anywhere).
  Answer,
  Menu,
  MenuDismiss,
  NewDoc,
  // Dumps (anywhere).
  Dump,
};

enum class Category { Host, User, Queue, Dump };
Category CategoryOf(Op op);

enum class NewDocStepKind { Name, Set, Case, Diagram, Tab, Ok, Cancel, Close };

struct NewDocStep {
  NewDocStepKind kind;
  std::string arg;
  std::string text;  // as written, for messages
};

struct Case {
  int32_t id = 0;
  std::string name;
};

struct Command {
  Op op = Op::Dump;
  int line = 0;
  std::string text;               // the command as written (trimmed)
  std::vector<std::string> args;  // the words after the command word, @files read
  // Display: true for `display new`; block holds the user commands up to
  // `end` (empty for a display inside a reaction).
  bool new_doc = false;
  std::vector<Command> block;
  // On: the event's name and the host commands run when it arrives.
  std::string event;
  std::vector<Command> reaction;
  // NewDoc: the dialog steps, ending with ok, cancel or close.
  std::vector<NewDocStep> steps;
  // Workspace: the cases in order.
  std::vector<Case> cases;
  // Answer: the button code; Header: the column; Resize: width and height;
  // LoadNumber, PutSelectionNumber: the number (integral when it reads as one).
  int32_t code = 0;
  double number = 0, number2 = 0;
  bool integral = false;
  bool flag = false;  // true|false arguments
};

struct Scenario {
  std::vector<Command> commands;
};

struct ParseError {
  int line = 0;
  std::string reason;
};

// Reads the text of an @PATH word (PATH as written); nullopt when it cannot.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

struct ParseResult {
  std::optional<Scenario> scenario;
  ParseError error;  // when there is no scenario
};

ParseResult Parse(std::string_view text, const FileReader& read_file);

// Splits one line into words (exposed for tests). separators: an unquoted ';'
// is a word of its own, ";" with quoted false. Fails with a reason.
struct Word {
  std::string text;
  bool quoted = false;  // some part of it was in quotes
  bool separator = false;
  size_t begin = 0, end = 0;  // where it stands in the line
};
bool SplitWords(std::string_view line, bool separators, std::vector<Word>& out, std::string& reason);

// The names of the events, as `on` takes them.
bool IsEventName(std::string_view name);

// Message-box answers by word and code.
std::optional<int32_t> AnswerCode(std::string_view word);
std::string AnswerWord(int32_t code);

}  // namespace qn::script
