// docmanager-script loading a workgroup message and listing it, against a
// bare pugixml parse of the same bytes, in one run.
//
// For messages of 100,000 and 1,000,000 documents, flat (every document a
// child of the workgroup) and in sets of 100, each document with twelve
// attributes, and for a message of one document whose name is a single
// attribute value of 200 MB:
//   time:   the wall time of docmanager-script playing "name the workgroup,
//           allow every status, load the message, display the window, close
//           it" (the list shows every row of the top level), against a bare pugixml parse of the message in this
//           process (each the median of three runs);
//   memory: the script's peak resident memory (its own copy of the message,
//           the model, the window) over that of the script loading an
//           empty workgroup, against the message's size; the whole
//           process's peak besides;
//   growth: of both, from 100,000 to 1,000,000 documents.
// Usage: million_bench [--quick] (100,000 documents and the long value
// only) [--runs N].
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* const kSizes[] = {"IsoA4Wide", "IsoA3Wide", "AnsiDTall", "CustomSheetSize"};

void AppendDocument(std::string& text, int d, const std::string& parent) {
  const std::string n = std::to_string(d);
  text += " <Document Name=\"Drawing " + n + "\" RevisionLevel=\"" + std::string(1, char('A' + d % 26)) +
          "\" Status=\"" + std::to_string(1 + d % 4) + "\" ServerReference=\"DOC-" + n + "\" ClientId=\"client-" +
          n + "\" Privileges=\"" + std::to_string(d % 512) + "\" DiagramClass=\"" + (d % 3 ? "PFD" : "PID") +
          "\" Case=\"" + (d % 5 ? std::to_string(d % 17) : std::string("NIL")) + "\" Parent=\"" + parent +
          "\" SheetSizeOption=\"" + kSizes[d % 4] + "\" CaseName=\"Case " + std::to_string(d % 17) +
          "\" ReadOnly=\"" + (d % 7 ? "false" : "yes") + "\"/>\n";
}

std::string Message(int documents, bool sets) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Workgroup Name=\"Bench\">\n";
  text.reserve(static_cast<size_t>(documents) * 250);
  for (int d = 0; d < documents; ++d) {
    const std::string set = "S-" + std::to_string(d / 100);
    if (sets && d % 100 == 0) {
      if (d) text += "</DocumentSet>\n";
      text += "<DocumentSet Name=\"Unit " + std::to_string(d / 100) + "\" ServerReference=\"" + set +
              "\" ClientId=\"cs" + std::to_string(d / 100) + "\">\n";
    }
    AppendDocument(text, d, sets ? set : std::string("W"));
  }
  if (sets && documents) text += "</DocumentSet>\n";
  text += "</Workgroup>\n";
  return text;
}

std::string LongValueMessage(size_t bytes) {
  std::string text = "<Workgroup Name=\"Bench\">\n <Document ServerReference=\"DOC-1\" Status=\"1\" Name=\"";
  text.append(bytes, 'n');
  text += "\"/>\n</Workgroup>\n";
  return text;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double BareParseSeconds(const std::string& text) {
  const auto start = Clock::now();
  {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8))
      std::abort();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ScriptRun {
  double seconds = 0;
  double peak_bytes = 0;
};

// Plays the scenario in a process of its own: its wall time and peak.
ScriptRun RunScript(const fs::path& scenario) {
  std::fflush(stdout);  // the child would write out what is buffered again
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
    execl(QN_SCRIPT_PATH, QN_SCRIPT_PATH, scenario.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "million_bench: docmanager-script failed on %s\n", scenario.c_str());
    std::exit(1);
  }
  ScriptRun run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peak_bytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return run;
}

struct Figures {
  double ratio = 0, script = 0, parse = 0, peak = 0, bytes = 0;
};

// The peak of the script loading a message of no documents: what the
// process takes whatever the message.
double g_base_peak = 0;

Figures Measure(const fs::path& dir, const std::string& name, const std::string& text, int runs) {
  const fs::path message = dir / (name + ".xml");
  const fs::path scenario = dir / (name + ".scn");
  std::ofstream(message, std::ios::binary) << text;
  // The workgroup named and every status allowed, so that the window opens
  // on the top level with every row of it listed.
  std::ofstream(scenario) << "name Bench\nallow-all-statii true\nload @" << message.filename().string()
                          << "\ndisplay\nend\n";
  std::vector<double> script, parse, peak;
  for (int i = 0; i < runs; ++i) {
    parse.push_back(BareParseSeconds(text));
    const ScriptRun run = RunScript(scenario);
    script.push_back(run.seconds);
    peak.push_back(run.peak_bytes);
  }
  fs::remove(message);
  Figures f;
  f.script = Median(script);
  f.parse = Median(parse);
  f.ratio = f.script / f.parse;
  f.peak = Median(peak);
  f.bytes = static_cast<double>(text.size());
  if (name != "empty")
    std::printf("%-14s load+list %.2fx bare pugixml (script %.3f s, bare parse %.3f s); peak %.2fx the message "
              "(%.1f MB over the %.1f MB of an empty load; the whole process %.2fx, %.1f MB; message %.1f MB)\n",
              name.c_str(), f.ratio, f.script, f.parse, (f.peak - g_base_peak) / f.bytes, (f.peak - g_base_peak) / 1e6,
              g_base_peak / 1e6, f.peak / f.bytes, f.peak / 1e6, f.bytes / 1e6);
  std::fflush(stdout);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  char pattern[] = "/tmp/million_bench.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path dir(pattern);
  g_base_peak = Measure(dir, "empty", Message(0, false), runs).peak;
  for (bool sets : {false, true}) {
    const char* shape = sets ? "sets" : "flat";
    const Figures small = Measure(dir, std::string(shape) + "-100k", Message(100000, sets), runs);
    if (quick) continue;
    const Figures large = Measure(dir, std::string(shape) + "-1M", Message(1000000, sets), runs);
    std::printf("%-14s growth 100k -> 1M: time %.2fx, peak %.2fx (for 10x the documents)\n", shape,
                large.script / small.script, large.peak / small.peak);
  }
  Measure(dir, "value-200MB", LongValueMessage(200u * 1000u * 1000u), runs);
  fs::remove_all(dir);
  return 0;
}
