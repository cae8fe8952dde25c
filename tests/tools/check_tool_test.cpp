// Runs docmanager-check as a host author would and compares what it prints.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs the docmanager-check program as a child process and compares its exit status, standard
// output and standard error with fixed expectations. Check quotes the arguments into one shell
// command, reads standard output through a pipe and standard error through a scratch file, and
// hands both back in a ToolRun. Inputs come from the data folder by way of Data, or are written on
// the spot by Scratch when the exact bytes matter. The tests go through reports and boxes,
// escaping, parse failures, options, a large message and bad arguments.
struct ToolRun {
  // Stays -1 when the tool could not be started, and is -1 too when a signal ended it, so neither
  // can pass for an exit code.
  int status = -1;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ToolRun Check(const std::vector<std::string>& args) {
  const std::string err_path = std::string(QN_SCRATCH) + "/check_tool_stderr.txt";
  std::string command = Quote(QN_CHECK_TOOL);
  for (const auto& a : args) command += " " + Quote(a);
  // The pipe of popen carries standard output alone, so standard error goes to a file. Each run
  // overwrites that file.
  command += " 2>" + Quote(err_path);
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  int status = pclose(pipe);
  // pclose waits for the tool to end, so the error file is complete when it is read next.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadAll(err_path);
  return run;
}

std::string Data(const char* name) { return std::string(QN_CHECK_DATA) + "/" + name; }

std::string Scratch(const char* name, const std::string& content) {
  std::string path = std::string(QN_SCRATCH) + "/" + name;
  // The stream is a temporary: it is flushed and closed at the end of this statement, before a
  // tool run can read the file.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST(CheckTool, BundledExampleMatchesItsExpectedOutput) {
  ToolRun run = Check({std::string(QN_EXAMPLES) + "/workgroup.xml", "--name", "Refinery"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, ReadAll(std::string(QN_CHECK_EXPECTED) + "/workgroup.out"));
  EXPECT_EQ(run.err, "");
}

TEST(CheckTool, ReportsAndBoxesComeInCallOrderBeforeTheResult) {
  // Faults inside a well-formed message leave the exit status at 0. They show as log and msgbox
  // lines, and the read and xml lines still follow them.
  ToolRun run = Check({Data("faults.xml"), "--name", "W"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "log\tprojDocManager\tAdding sKey = #a#2\t\t0\t457\tQNDocElements::Add\t48\t0\tFalse\n"
            "log\t\tFailed to Add Document a#2\t\t0\t0\tQNWorkgroupElement::ReadState\t48\t0\tFalse\n"
            "log\tprojDocManager.QNWorkGroupElements\tObject variable or With block variable not set"
            "\t\t0\t91\tReadState\t48\t0\tFalse\n"
            "msgbox\tDocument Manager\tFailed to interpret XML message\t1\n"
            "log\tprojDocManager.QNDocSetElements\tThis key is already associated with an element "
            "of this collection\t\t0\t457\tAdd\t48\t0\tFalse\n"
            "log\t\tFailed to Add DocumentSet s\t\t0\t0\tQNWorkgroupElement::ReadState\t48\t0\tFalse\n"
            "read\tTrue\n"
            "xml\t<Workgroup Name=\"W\"><Document Name=\"first\" Status=\"2\" ServerReference=\"A\" "
            "Privileges=\"0\" DiagramClass=\"PFD\" Case=\"NIL\" SheetSizeOption=\"IsoA3Wide\"/>"
            "<Document Name=\"status carried\" ServerReference=\"B\" Privileges=\"0\" "
            "DiagramClass=\"PFD\" Case=\"NIL\" SheetSizeOption=\"IsoA3Wide\"/>"
            "<DocumentSet Name=\"Set\" ServerReference=\"S\"><Document ServerReference=\"C\" "
            "Privileges=\"0\" DiagramClass=\"PID\" Case=\"NIL\" SheetSizeOption=\"IsoA3Wide\"/>"
            "</DocumentSet></Workgroup>\n");
}

TEST(CheckTool, FieldsEscapeTabsNewlinesAndBackslashes) {
  ToolRun run = Check({Data("escapes.xml"), "--name", "a\\b"});
  EXPECT_EQ(run.status, 0);
  // The name holds a real tab and a backslash. They come out as the two characters \t and as a
  // doubled backslash, so the tabs left in the line are field separators.
  EXPECT_NE(run.out.find("log\tprojDocManager\tAdding sKey = #a\\tb\\\\c#\t\t0\t457\t"), std::string::npos);
  EXPECT_NE(run.out.find("xml\t<Workgroup Name=\"a\\\\b\">"), std::string::npos);
  // Every line has the fields its kind gives it: no raw tab or newline leaks out of a field.
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    size_t tabs = std::count(line.begin(), line.end(), '\t');
    if (line.starts_with("log\t")) {
      // A log line has ten fields counting its kind, hence nine tabs.
      EXPECT_EQ(tabs, 9u) << line;
    } else {
      // The read and xml lines hold one value each. A msgbox line would have three tabs and fail
      // here, so this input must not raise a box.
      EXPECT_EQ(tabs, 1u) << line;
    }
  }
}

TEST(CheckTool, TextThatDoesNotParseShowsTheFormatBoxThenTheParserReason) {
  const std::string box =
      "msgbox\tDocument Manager\tXML message passed to Document Manger is not in the correct "
      "format or type\t1\n";
  // A start tag is 11 characters long, so 256 of them fill columns 1 to 2816 and the 257th begins
  // at column 2817.
  std::string deep;
  for (int i = 0; i < 400; ++i) deep += "<Workgroup>";
  for (int i = 0; i < 400; ++i) deep += "</Workgroup>";
  const struct {
    std::string file;
    // Columns count from 1. The undefined entity is reported at the start tag that holds it, after
    // two spaces, and the NUL byte at column 13, right after the 12 characters of <Workgroup/>.
    // The length of 16 given for that text keeps it from ending at the NUL.
    const char* reason;  // line, column, reason
  } cases[] = {
      {Data("malformed.xml"), "1\t44\tmismatched tag"},
      {Scratch("empty.xml", ""), "1\t1\tno element found"},
      // The 257th start tag is the one refused.
      {Scratch("deep.xml", deep), "1\t2817\tElements are nested too deeply"},
      {Scratch("doctype.xml", "<!DOCTYPE w [<!ENTITY x \"y\">]><w>&x;</w>"),
       "1\t13\tDocument type declarations are not allowed"},
      {Scratch("entity.xml", "<Workgroup>\n  <Document Name=\"&foo;\"/></Workgroup>"),
       "2\t3\tundefined entity"},
      {Scratch("nul.xml", std::string("<Workgroup/>\0<x", 16)), "1\t13\tnot well-formed (invalid token)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ToolRun run = Check({c.file});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, box + "parse-error\t" + c.reason + "\n");
  }
}

TEST(CheckTool, NoRecurseReadsNothing) {
  // The option stands before the file and the name is joined with an equals sign, so this also
  // covers that order and that spelling.
  ToolRun run = Check({"--no-recurse", Data("faults.xml"), "--name=W"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "read\tTrue\nxml\t<Workgroup Name=\"W\"/>\n");
}

TEST(CheckTool, ALargeMessageRunsThrough) {
  std::string message = "<Workgroup>";
  for (int s = 0; s < 50; ++s) {
    // References run from D0 to D19999 (49 * 400 + 399), so no two documents share a key and no
    // duplicate is reported.
    message += "<DocumentSet ServerReference=\"S" + std::to_string(s) + "\">";
    for (int d = 0; d < 400; ++d)
      message += "<Document ServerReference=\"D" + std::to_string(s * 400 + d) +
                 "\" Status=\"1\" Name=\"Drawing\"/>";
    message += "</DocumentSet>";
  }
  message += "</Workgroup>";
  ToolRun run = Check({Scratch("large.xml", message)});
  EXPECT_EQ(run.status, 0);
  // Found at position 0: no log or msgbox line comes before the result.
  EXPECT_EQ(run.out.find("read\tTrue\nxml\t<Workgroup><DocumentSet ServerReference=\"S0\">"), 0u);
  size_t documents = 0;
  // The space after the tag name keeps DocumentSet tags out of the count.
  for (size_t at = run.out.find("<Document "); at != std::string::npos; at = run.out.find("<Document ", at + 1))
    ++documents;
  EXPECT_EQ(documents, 20000u);
}

TEST(CheckTool, BadArgumentsAndMissingFilesExitWithTwo) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--name"},
      {Data("faults.xml"), "--name"},
      {Data("faults.xml"), "--bogus"},
      {Data("faults.xml"), Data("escapes.xml")},
  };
  for (const auto& args : bad) {
    ToolRun run = Check(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // A refused command line prints the usage on standard error and leaves standard output empty,
    // while --help prints it on standard output and exits with 0.
    EXPECT_NE(run.err.find("usage: docmanager-check FILE"), std::string::npos);
  }
  ToolRun missing = Check({Data("no-such-file.xml")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("no-such-file.xml"), std::string::npos);
  ToolRun directory = Check({QN_CHECK_DATA});
  EXPECT_EQ(directory.status, 2);

  ToolRun help = Check({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.find("usage: docmanager-check FILE [--name NAME] [--no-recurse]"), 0u);
}

}  // namespace
