// docmanager-script loading a workgroup message and listing it, against a
// bare pugixml parse of the same bytes, in one run.
//
// For messages of 100,000 and 1,000,000 documents, flat (every document a
// child of the workgroup) and in sets of 100, each document with twelve
// attributes, and for a message of one document whose name is a single
// attribute value of 200 MB:
//   time:   the wall time of docmanager-script playing "name the workgroup,
//           allow every status, load the message, display the window, close
//           it" (the list shows every row of the top level), against a
//           process of this program that reads the same file the same way
//           (at its size, in one piece) and parses it with bare pugixml:
//           both sides start fresh, read the file and fault in every page
//           they take (each the median of --runs runs, three by default);
//           for the long value, also against a process that only reads
//           the file;
//   memory: the script's peak resident memory (its own copy of the message,
//           the model, the window) over that of the script loading an
//           empty workgroup, against the message's size; the whole
//           process's peak besides;
//   growth: of both, from 100,000 to 1,000,000 documents.
// Usage: million_bench [--quick] (100,000 documents and the long value
// only) [--runs N]. Inside: million_bench --bare FILE (read and parse),
// --read FILE (read only), the baselines' processes.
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

// The file at its size, in one piece, as docmanager-script reads it.
std::string ReadWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<size_t>(fs::file_size(path)), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) std::exit(2);
  return text;
}

int BareMain(const char* path, bool parse) {
  const std::string text = ReadWhole(path);
  if (!parse) return text.empty() ? 2 : 0;
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8))
    return 2;
  return 0;
}

struct ScriptRun {
  double seconds = 0;
  double peak_bytes = 0;
};

std::string g_self;

// Runs program with one or two arguments in a process of its own: its wall
// time and peak.
ScriptRun RunProcess(const char* program, const char* a, const char* b = nullptr) {
  std::fflush(stdout);  // the child would write out what is buffered again
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
    execl(program, program, a, b, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "million_bench: %s failed on %s\n", program, b ? b : a);
    std::exit(1);
  }
  ScriptRun run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peak_bytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return run;
}

ScriptRun RunScript(const fs::path& scenario) { return RunProcess(QN_SCRIPT_PATH, scenario.c_str()); }

struct Figures {
  double ratio = 0, script = 0, parse = 0, read = 0, peak = 0, parse_peak = 0, bytes = 0;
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
  const bool long_value = name.rfind("value", 0) == 0;
  std::vector<double> script, parse, read, peak, parse_peak;
  for (int i = 0; i < runs; ++i) {
    const ScriptRun bare = RunProcess(g_self.c_str(), "--bare", message.c_str());
    parse.push_back(bare.seconds);
    parse_peak.push_back(bare.peak_bytes);
    if (long_value) read.push_back(RunProcess(g_self.c_str(), "--read", message.c_str()).seconds);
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
  f.parse_peak = Median(parse_peak);
  f.bytes = static_cast<double>(text.size());
  if (long_value) f.read = Median(read);
  if (name != "empty")
    std::printf("%-14s load+list %.2fx bare pugixml (script %.3f s, bare read+parse %.3f s); peak %.2fx the message "
              "(%.1f MB over the %.1f MB of an empty load; the whole process %.2fx, %.1f MB; bare read+parse %.2fx; message %.1f MB)\n",
              name.c_str(), f.ratio, f.script, f.parse, (f.peak - g_base_peak) / f.bytes, (f.peak - g_base_peak) / 1e6,
              g_base_peak / 1e6, f.peak / f.bytes, f.peak / 1e6, f.parse_peak / f.bytes, f.bytes / 1e6);
  if (long_value)
    std::printf("%-14s time %.2fx reading the file (%.3f s)\n", name.c_str(), f.script / f.read, f.read);
  std::fflush(stdout);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--bare") == 0) return BareMain(argv[2], true);
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return BareMain(argv[2], false);
  g_self = fs::read_symlink("/proc/self/exe").string();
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
