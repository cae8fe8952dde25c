// docmanager-check FILE [--name NAME] [--no-recurse] | --help | --version
//
// Loads FILE as a workgroup message, the way the component loads text, reads
// it into a workgroup named NAME and writes the workgroup back into a new
// document. Prints every report, trace line and message box as it happens,
// then why the text did not parse (the parser's line, column and reason), or
// the result of the read and the written message; one tab-separated line
// each.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "model/WorkgroupLoader.h"
#include "platform/ErrorService.h"
#include "platform/MessageBox.h"
#include "platform/xml.h"

namespace {

constexpr std::string_view kUsage =
    "usage: docmanager-check FILE [--name NAME] [--no-recurse] | --help | --version\n"
    "  Loads FILE as a workgroup message, reads it into a workgroup named NAME\n"
    "  (recursively unless --no-recurse) and writes it back. Prints one line per\n"
    "  report (log), trace line (trace), message box (msgbox), then for text that\n"
    "  does not parse the parser's line, column and reason (parse-error), else\n"
    "  the read result (read) and the written message (xml), fields separated by\n"
    "  tabs.\n";

// Keeps a record on one line and its fields apart, whatever the text holds. The backslash is
// doubled so that the escapes stay unambiguous: a tab comes out as \t, while a backslash followed
// by the letter t comes out as \\t. Other bytes pass through unchanged.
std::string Escape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (char c : field) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

// One output record, gathered in text_ and written by the destructor. A temporary Line therefore
// prints at the end of its statement, after its last field. A copy would print the record a second
// time, which is why the operators return a reference.
class Line {
 public:
  explicit Line(std::string_view kind) : text_(kind) {}
  Line& operator<<(std::string_view field) {
    text_ += '\t';
    text_ += Escape(field);
    return *this;
  }
  Line& operator<<(int32_t number) { return *this << std::string_view(std::to_string(number)); }
  // A bare string literal would pick this overload, since pointer to bool is a built-in conversion
  // and string_view is not; hence the explicit string_view here and in the callers.
  Line& operator<<(bool flag) { return *this << std::string_view(flag ? "True" : "False"); }
  ~Line() {
    text_ += '\n';
    std::fwrite(text_.data(), 1, text_.size(), stdout);
  }

 private:
  std::string text_;
};

class PrintingErrorService : public qn::ErrorService {
 public:
  void Log(const qn::LogEntry& e) override {
    Line("log") << e.source << e.description << e.help_file << e.help_context << e.number
                << e.procedure << e.style << e.value << e.flag;
  }
  void Trace(const std::string& text) override { Line("trace") << text; }
};

class FirstButtonMessageBoxes : public qn::MessageBoxService {
 public:
  // The answer is worked out from buttons alone, so a run never waits for a user.
  int32_t ShowMessageBox(const std::string& prompt, int32_t buttons,
                         const std::string& title) override {
    Line("msgbox") << title << prompt << buttons;
    return qn::mb::FirstButton(buttons);
  }
};

struct Options {
  std::string file;
  std::string name;
  bool recurse = true;
};

// 0: run; 1: help asked; 2: bad arguments; 3: version asked.
int ParseArguments(int argc, char** argv, Options& options) {
  bool have_file = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Arguments are taken from left to right, so this wins over anything after it, but not over a
    // bad argument before it.
    if (arg == "--help" || arg == "-h") return 1;
    if (arg == "--version") return 3;
    if (arg == "--no-recurse") {
      options.recurse = false;
    } else if (arg == "--name") {
      // The next argument is the name whatever it looks like: "--name --help" names the workgroup
      // "--help".
      if (++i >= argc) return 2;
      options.name = argv[i];
    } else if (arg.starts_with("--name=")) {
      options.name = std::string(arg.substr(7));
    } else if (arg == "--") {
      // Exactly one argument may follow "--", which lets FILE begin with a dash. With "-- -x",
      // argc is 3 and i becomes 2, so i + 1 equals argc and "-x" is the file.
      if (++i >= argc || have_file || i + 1 != argc) return 2;
      options.file = argv[i];
      have_file = true;
    } else if (arg.starts_with("-") && arg != "-") {
      return 2;
    } else {
      // A lone "-" also comes here and is an ordinary file name, not standard input.
      if (have_file) return 2;
      options.file = std::string(arg);
      have_file = true;
    }
  }
  return have_file ? 0 : 2;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::error_code ec;
  // Some platforms let a directory be opened as a stream, so it is refused beforehand. With ec the
  // test does not throw for a path it cannot examine; opening then decides.
  if (std::filesystem::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  // An empty file sets failbit on buffer, not on in, so it still counts as read and gives an empty
  // text.
  buffer << in.rdbuf();
  if (in.bad()) return false;
  text = std::move(buffer).str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  switch (ParseArguments(argc, argv, options)) {
    case 1: std::fwrite(kUsage.data(), 1, kUsage.size(), stdout); return 0;
    case 2: std::fwrite(kUsage.data(), 1, kUsage.size(), stderr); return 2;
    case 3: std::printf("docmanager-check (docmanager) %s\n", QN_TOOL_VERSION); return 0;
    default: break;
  }
  std::string text;
  if (!ReadFile(options.file, text)) {
    std::fprintf(stderr, "docmanager-check: cannot read %s\n", options.file.c_str());
    return 2;
  }

  // Both services are in place before Load, so what it reports while loading is printed too.
  qn::ScopedErrorService errors(std::make_shared<PrintingErrorService>());
  auto previous_boxes = qn::InstallMessageBoxService(std::make_shared<FirstButtonMessageBoxes>());

  // The text is moved into the Variant and must not be used after this.
  auto loaded = qn::WorkgroupLoader::Load(qn::Variant(std::move(text)), options.name,
                                          options.recurse);
  if (const auto& failure = loaded.parse_failure) {
    Line("parse-error") << std::string_view(std::to_string(failure->line))
                        << std::string_view(std::to_string(failure->column)) << failure->reason;
  }
  if (loaded.workgroup) {
    Line("read") << loaded.read;
    auto written = qn::xml::Document::Create();
    qn::Variant target(written);
    loaded.workgroup->WriteState(target, true);
    Line("xml") << written->Xml();
  }

  std::fflush(stdout);
  qn::InstallMessageBoxService(std::move(previous_boxes));
  // Text that does not parse also ends with 0: the status only tells bad arguments or an
  // unreadable file (2) from a finished run.
  return 0;
}
