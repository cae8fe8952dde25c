// Loading and writing workgroup messages against bare parsers, in one run.
//
// Messages of 100, 10,000 and 100,000 documents in sets of 100, each
// document with twelve attributes.
//   load:  text -> model as WorkgroupLoader::Load does it, against a bare
//          pugixml parse of the same text (the tree and the model are let
//          go outside the timing), under the same conditions on both sides,
//          twice: warm, both running in pages the process already holds
//          (the heap keeps what is freed, nothing is mapped apart), and
//          cold, both on pages handed back to the system just before (each
//          side pays its page faults). The minor faults of each side are
//          printed beside. Besides, warm: a bare libexpat parse (no
//          handlers), libexpat's events building the model (the general
//          way), the subset check alone, libxml2's SAX2 parser, and the two
//          ways of filling the DOM from libexpat: the platform's (libexpat
//          checks, then pugixml parses) and building the pugixml tree from
//          libexpat's events;
//   memory: the peak resident memory of loading the 100,000- and the
//          1,000,000-document message and listing its documents, each in a
//          fresh process, against the size of the message;
//   write: the whole WriteState of the workgroup into a new document,
//          against pugixml serialising the parsed input (and the same tree
//          built by bare pugixml); each side starts from a heap handed back
//          to the system, so that none runs in pages another made resident.
// Each iteration runs the baseline and the model's work back to back and
// times both, so drift of the machine hits both sides alike. The ratios are
// printed after the table.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <expat.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <vector>

#include "bench/support/ProcStatus.h"
#include "model/QNDocSetElement.h"
#include "model/QNWorkgroupElement.h"
#include "model/WorkgroupLoader.h"
#include "platform/xml.h"
#include "platform/xml_subset.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kBareParse = pugi::parse_default | pugi::parse_declaration |
                                pugi::parse_comments | pugi::parse_pi;
constexpr int kCounts[] = {100, 10000, 100000};
const char* const kSizes[] = {"IsoA4Wide", "IsoA3Wide", "AnsiDTall", "CustomSheetSize"};

std::string Message(int documents) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Workgroup Name=\"Bench\">\n";
  text.reserve(static_cast<size_t>(documents) * 330);
  for (int d = 0; d < documents; ++d) {
    const std::string set = "S-" + std::to_string(d / 100);
    if (d % 100 == 0) {
      if (d) text += "</DocumentSet>\n";
      text += "<DocumentSet Name=\"Unit " + std::to_string(d / 100) + "\" ServerReference=\"" + set +
              "\" ClientId=\"cs" + std::to_string(d / 100) + "\">\n";
    }
    const std::string n = std::to_string(d);
    text += " <Document Name=\"Drawing " + n + "\" RevisionLevel=\"" + std::string(1, char('A' + d % 26)) +
            "\" Status=\"" + std::to_string(1 + d % 4) + "\" ServerReference=\"DOC-" + n +
            "\" ClientId=\"client-" + n + "\" Privileges=\"" + std::to_string(d % 512) +
            "\" DiagramClass=\"" + (d % 3 ? "PFD" : "PID") + "\" Case=\"" +
            (d % 5 ? std::to_string(d % 17) : std::string("NIL")) + "\" Parent=\"" + set +
            "\" SheetSizeOption=\"" + kSizes[d % 4] + "\" CaseName=\"Case " + std::to_string(d % 17) +
            "\" ReadOnly=\"" + (d % 7 ? "false" : "yes") + "\"/>\n";
  }
  if (documents) text += "</DocumentSet>\n";
  text += "</Workgroup>\n";
  return text;
}

std::map<int, std::string>& Messages() {
  static std::map<int, std::string> messages;
  return messages;
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

long MinorFaults() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Accumulates the time (and the minor page faults) of one side of a pair.
class Stopwatch {
 public:
  template <class Body>
  void Time(Body&& body) {
    const long faults = MinorFaults();
    auto start = Clock::now();
    body();
    total_ += Clock::now() - start;
    faults_ += MinorFaults() - faults;
  }
  double Seconds() const { return std::chrono::duration<double>(total_).count(); }
  double Faults() const { return static_cast<double>(faults_); }

 private:
  Clock::duration total_{};
  long faults_ = 0;
};

void SetPairCounters(benchmark::State& state, const Stopwatch& baseline, const Stopwatch& model) {
  const double n = static_cast<double>(state.iterations());
  state.counters["baseline_ms"] = baseline.Seconds() * 1e3 / n;
  state.counters["model_ms"] = model.Seconds() * 1e3 / n;
  state.counters["ratio"] = model.Seconds() / baseline.Seconds();
}

bool BareExpatParse(const std::string& text) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

// The other conforming candidate: libxml2's SAX2 parser with namespaces,
// told to refuse what it would only warn of (a namespace error) or allow
// (a document type declaration); no tree is built, so it is the floor of
// that way.
struct SaxState {
  bool refused = false;
};

bool Libxml2SaxParse(const std::string& text) {
  xmlSAXHandler sax{};
  xmlSAXVersion(&sax, 2);
  sax.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                          const xmlChar**) {};
  sax.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
  sax.characters = [](void*, const xmlChar*, int) {};
  sax.internalSubset = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    static_cast<SaxState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private)->refused = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
  };
  sax.serror = [](void* ctx, xmlErrorPtr error) {
    auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
    if (error && error->domain == XML_FROM_NAMESPACE) {
      static_cast<SaxState*>(parser->_private)->refused = true;
      xmlStopParser(parser);
    }
  };
  sax.warning = nullptr;
  sax.error = nullptr;
  SaxState state;
  xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  if (!parser) return false;
  parser->_private = &state;
  xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_HUGE);
  const int status = xmlParseChunk(parser, text.data(), static_cast<int>(text.size()), 1);
  const bool ok = status == 0 && parser->wellFormed && !state.refused;
  xmlFreeParserCtxt(parser);
  return ok;
}

// The other way of filling the DOM: a pugixml tree built from libexpat's
// events (the checks of the platform's parse left out, so it is the floor
// of that way).
struct EventBuilder {
  pugi::xml_document doc;
  pugi::xml_node current = doc;
  std::string text;
  void Flush() {
    if (text.empty()) return;
    if (text.find_first_not_of(" \t\r\n") != std::string::npos)
      current.append_child(pugi::node_pcdata).set_value(text.c_str());
    text.clear();
  }
};

bool EventBuiltParse(const std::string& text) {
  EventBuilder b;
  XML_Parser parser = XML_ParserCreateNS("UTF-8", '\x01');
  XML_SetUserData(parser, &b);
  XML_SetReturnNSTriplet(parser, XML_FALSE);
  XML_SetElementHandler(
      parser,
      [](void* d, const XML_Char* name, const XML_Char** atts) {
        auto* b = static_cast<EventBuilder*>(d);
        b->Flush();
        b->current = b->current.append_child(name);
        for (int i = 0; atts[i]; i += 2) b->current.append_attribute(atts[i]).set_value(atts[i + 1]);
      },
      [](void* d, const XML_Char*) {
        auto* b = static_cast<EventBuilder*>(d);
        b->Flush();
        b->current = b->current.parent();
      });
  XML_SetCharacterDataHandler(parser, [](void* d, const XML_Char* s, int n) {
    static_cast<EventBuilder*>(d)->text.append(s, static_cast<size_t>(n));
  });
  XML_SetXmlDeclHandler(parser, [](void* d, const XML_Char* version, const XML_Char* encoding, int) {
    auto decl = static_cast<EventBuilder*>(d)->doc.append_child(pugi::node_declaration);
    if (version) decl.append_attribute("version").set_value(version);
    if (encoding) decl.append_attribute("encoding").set_value(encoding);
  });
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok && b.doc.first_child();
}

// What a side makes is let go outside its timing: the figure is text ->
// tree against text -> model. state.range(1): 1 warm, 0 cold.
void BM_LoadVsBareParse(benchmark::State& state) {
  const std::string& text = Messages().at(static_cast<int>(state.range(0)));
  const qn::Variant message(text);
  const bool warm = state.range(1) != 0;
  Stopwatch bare, load, expat, event_built, platform_parse, libxml2_sax, general, subset_check;
  // Cold: the pages of the heap's free memory go back to the system, so
  // the side that follows faults in every page it takes.
  auto start_side = [warm] {
    if (!warm) malloc_trim(0);
  };
  auto check = [&state](const qn::WorkgroupLoader::Loaded& loaded, const char* what) {
    if (!loaded.read || loaded.workgroup->DocumentSets()->Count() != state.range(0) / 100) state.SkipWithError(what);
  };
  auto pair = [&](bool timed) {
    std::optional<pugi::xml_document> tree;
    start_side();
    auto parse = [&] {
      auto result = tree.emplace().load_buffer(text.data(), text.size(), kBareParse, pugi::encoding_utf8);
      benchmark::DoNotOptimize(result.status);
    };
    if (timed) bare.Time(parse); else parse();
    tree.reset();
    qn::WorkgroupLoader::Loaded loaded;
    start_side();
    auto read = [&] { loaded = qn::WorkgroupLoader::Load(message, "Bench"); };
    if (timed) load.Time(read); else read();
    check(loaded, "the message did not load");
  };
  // Warm: each side once before, so that the heap holds what both take.
  if (warm) pair(false);
  for (auto _ : state) {
    pair(true);
    if (!warm) continue;
    libxml2_sax.Time([&] {
      if (!Libxml2SaxParse(text)) state.SkipWithError("libxml2 refused the message");
    });
    expat.Time([&] {
      if (!BareExpatParse(text)) state.SkipWithError("libexpat refused the message");
    });
    event_built.Time([&] {
      if (!EventBuiltParse(text)) state.SkipWithError("libexpat refused the message");
    });
    platform_parse.Time([&] {
      auto doc = qn::xml::Document::Create();
      benchmark::DoNotOptimize(doc->LoadXml(text));
    });
    subset_check.Time([&] {
      if (!qn::xml::detail::SubsetAccepts(text)) state.SkipWithError("the message is outside the subset");
    });
    qn::WorkgroupLoader::Loaded loaded;
    general.Time([&] { loaded = qn::WorkgroupLoader::LoadGenerally(message, "Bench"); });
    check(loaded, "the message did not load the general way");
  }
  SetPairCounters(state, bare, load);
  const double n = static_cast<double>(state.iterations());
  state.counters["baseline_faults"] = bare.Faults() / n;
  state.counters["model_faults"] = load.Faults() / n;
  if (!warm) return;
  state.counters["platform_parse_ratio"] = platform_parse.Seconds() / bare.Seconds();
  state.counters["expat_ms"] = expat.Seconds() * 1e3 / n;
  state.counters["expat_ratio"] = load.Seconds() / expat.Seconds();
  state.counters["platform_parse_expat_ratio"] = platform_parse.Seconds() / expat.Seconds();
  state.counters["event_built_expat_ratio"] = event_built.Seconds() / expat.Seconds();
  state.counters["libxml2_sax_ratio"] = libxml2_sax.Seconds() / bare.Seconds();
  state.counters["general_ratio"] = general.Seconds() / bare.Seconds();
  state.counters["subset_check_ratio"] = subset_check.Seconds() / bare.Seconds();
}

void BM_WriteVsBareSerialise(benchmark::State& state) {
  const std::string& text = Messages().at(static_cast<int>(state.range(0)));
  pugi::xml_document parsed;
  parsed.load_buffer(text.data(), text.size(), kBareParse, pugi::encoding_utf8);
  auto workgroup = qn::WorkgroupLoader::Load(qn::Variant(text), "Bench").workgroup;
  Stopwatch serialise, bare_build, write;
  for (auto _ : state) {
    // Each side starts from a heap given back to the system, so none runs
    // in memory the side before it made resident and let go: each pays for
    // the pages it takes.
    malloc_trim(0);
    serialise.Time([&] {
      StringWriter writer;
      parsed.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
      benchmark::DoNotOptimize(writer.out.data());
    });
    // The floor of any DOM writer: the same tree built with bare pugixml
    // (copying the parsed input, element by element).
    malloc_trim(0);
    bare_build.Time([&] {
      pugi::xml_document built;
      built.append_copy(parsed.document_element());
      benchmark::DoNotOptimize(built.first_child());
    });
    malloc_trim(0);
    write.Time([&] {
      auto doc = qn::xml::Document::Create();
      qn::Variant target(doc);
      if (!workgroup->WriteState(target, true)) state.SkipWithError("WriteState failed");
    });
  }
  SetPairCounters(state, serialise, write);
  state.counters["bare_build_ratio"] = bare_build.Seconds() / serialise.Seconds();
}

BENCHMARK(BM_LoadVsBareParse)
    ->ArgNames({"docs", "warm"})
    ->ArgsProduct({{100, 10000, 100000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);
// Two seconds a size: the largest takes a few hundred milliseconds an
// iteration, and a handful of iterations would leave its ratio to chance.
BENCHMARK(BM_WriteVsBareSerialise)->Arg(100)->Arg(10000)->Arg(100000)->MinTime(2.0)->Unit(benchmark::kMillisecond);

// Keeps the counters of every run so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (!run.error_occurred)
        for (const auto& [name, counter] : run.counters) counters[BaseName(run)][name] = counter.value;
  }
  std::map<std::string, std::map<std::string, double>> counters;

 private:
  // The name and argument, without the options of the run ("/min_time:2.000").
  static std::string BaseName(const Run& run) {
    std::string name = run.benchmark_name();
    if (size_t at = name.find("/min_time:"); at != std::string::npos) name.erase(at);
    return name;
  }
};

}  // namespace

// In a fresh process: the message is made, the peak is reset to what is
// resident then, and the growth of the peak over loading the message and
// listing every document (the name of each, as a list shows them) is
// printed against the message's size.
int PeakMemory(int documents) {
  const qn::Variant message(Message(documents));
  const size_t bytes = message.TextIf()->size();
  malloc_trim(0);
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
  }
  const long before = qn::bench::StatusKb("VmRSS");
  size_t listed = 0;
  {
    auto loaded = qn::WorkgroupLoader::Load(message, "Bench");
    if (!loaded.read) return 1;
    std::vector<std::string> names;
    for (const auto& doc : *loaded.workgroup->Documents()) names.emplace_back(doc->Name());
    for (const auto& set : *loaded.workgroup->DocumentSets())
      for (const auto& doc : *set->Documents()) names.emplace_back(doc->Name());
    listed = names.size();
  }
  const long peak = qn::bench::StatusKb("VmHWM");
  if (before < 0 || peak < 0) return 1;
  const double grown = static_cast<double>(peak - before) * 1024.0;
  std::printf("peak memory %d docs: %.2fx the message (%zu bytes; peak grew by %.1f MB; %zu documents listed)\n",
              documents, grown / static_cast<double>(bytes), bytes, grown / 1e6, listed);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) return PeakMemory(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (int n : kCounts) Messages().emplace(n, Message(n));
  // Every allocation from the heap, and nothing freed handed back unless
  // asked (malloc_trim): a warm side runs in pages the process holds, and a
  // cold one only in pages just handed back, whatever their sizes.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT32_MAX);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int n : kCounts) {
    for (int warm : {1, 0}) {
      auto& load = reporter.counters["BM_LoadVsBareParse/docs:" + std::to_string(n) + "/warm:" + std::to_string(warm)];
      if (!load.count("ratio")) continue;
      std::printf("load ratio %d docs %s: %.2f against bare pugixml  (bare parse %.3f ms, %.0f faults; load %.3f ms, %.0f faults)\n",
                  n, warm ? "warm" : "cold", load["ratio"], load["baseline_ms"], load["baseline_faults"],
                  load["model_ms"], load["model_faults"]);
      if (!warm) continue;
      std::printf("  warm, against bare pugixml: the model built from libexpat's events (LoadGenerally) %.2fx; subset check alone %.2fx; platform parse alone %.2fx; libxml2 SAX2 check alone %.2fx\n",
                  load["general_ratio"], load["subset_check_ratio"], load["platform_parse_ratio"],
                  load["libxml2_sax_ratio"]);
      std::printf("  warm, load %.2fx bare libexpat (%.3f ms); DOM filled by check then pugixml %.2fx, built from libexpat events %.2fx\n",
                  load["expat_ratio"], load["expat_ms"], load["platform_parse_expat_ratio"],
                  load["event_built_expat_ratio"]);
    }
    auto& write = reporter.counters["BM_WriteVsBareSerialise/" + std::to_string(n)];
    if (write.count("ratio"))
      std::printf("write ratio %d docs: %.2f  (bare serialise %.2f ms, WriteState %.2f ms; bare pugixml build %.2fx)\n",
                  n, write["ratio"], write["baseline_ms"], write["model_ms"], write["bare_build_ratio"]);
  }
  std::fflush(stdout);
  // The memory figure comes from a process of its own, so nothing measured
  // above is counted in it.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const char* documents : {"100000", "1000000"})
    if (std::system(("'" + self + "' --peak-memory " + documents).c_str()) != 0)
      std::printf("peak memory %s docs: not measured\n", documents);
  benchmark::Shutdown();
  return 0;
}
