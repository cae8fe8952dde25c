// The browser window at a level with 100,000 documents: a rebuild of the
// list, a re-sort on a header click, a workgroup refresh that restores
// 10,000 selected rows, and the filter under a hostile name pattern. Each is
// set against a baseline measured in the same run, and the ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "browser/frmDocManager.h"
#include "model/DocumentUtilities.h"
#include "model/QNWorkgroupElement.h"
#include "platform/ErrorService.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/ListView.h"
#include "platform/controls/TextBox.h"
#include "platform/headless/HeadlessPlatform.h"

namespace {

using namespace qn;

constexpr int kDocuments = 100000;
constexpr int kSelected = 10000;
constexpr size_t kLongName = 60;

// Documents named "Drawing-NNNNNN" in shuffled order, or all named with a
// long run of "A" (for the hostile pattern).
QNWorkgroupElementPtr MakeWorkgroup(bool long_a_names) {
  auto workgroup = std::make_shared<QNWorkgroupElement>();
  workgroup->SetName("Plant");
  std::vector<int> order(kDocuments);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(42));
  for (int i = 0; i < kDocuments; ++i) {
    const int n = order[static_cast<size_t>(i)];
    const std::string status = std::to_string(1 + n % 4);
    auto doc = workgroup->Documents()->Add("R" + std::to_string(i), status);
    doc->SetServerReference("R" + std::to_string(i));
    doc->SetStatus(status);
    char name[32];
    std::snprintf(name, sizeof name, "Drawing-%06d", n);
    doc->SetName(long_a_names ? std::string(kLongName, 'A') : std::string(name));
    doc->SetDiagramClass(n % 2 ? "PID" : "PFD");
    doc->SetCaseName("Case " + std::to_string(n % 7));
    doc->SetRevision(std::to_string(n % 12));
  }
  return workgroup;
}

// The window shown (modelessly) on the headless platform, at the
// workgroup level with "<All>" statuses offered.
struct Window {
  explicit Window(bool long_a_names) : workgroup(MakeWorkgroup(long_a_names)) {
    window->AllowAllDocumentStatii(true);
    window->WorkGroup(workgroup);
    window->Show();
  }
  controls::ListView& list() { return window->Get<controls::ListView>("lstElements"); }
  // A click on "Filter": one rebuild.
  void Rebuild() {
    window->Get<controls::CommandButton>("cmdFilter").UserClick();
    benchmark::DoNotOptimize(list().ItemCount());
  }
  void SetPattern(const std::string& pattern) {
    window->Get<controls::TextBox>("txtDocName").SetText(pattern);
  }

  std::shared_ptr<headless::HeadlessPlatform> platform = headless::HeadlessPlatform::Create();
  headless::HeadlessPlatform::Installation installed = platform->Install();
  QNWorkgroupElementPtr workgroup;
  std::shared_ptr<frmDocManager> window = frmDocManager::New();
};

Window& Drawings() {
  static Window w(false);
  return w;
}
Window& LongNames() {
  static Window w(true);
  return w;
}

std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> results;
  return results;
}

// ---- Baselines

void BM_PlainVector(benchmark::State& state) {
  const auto& docs = *Drawings().workgroup->Documents();
  for (auto _ : state) {
    std::vector<std::array<std::string, 6>> rows;
    rows.reserve(static_cast<size_t>(docs.Count()));
    for (const auto& doc : docs) {
      const int32_t status = Variant(doc->Status()).ToInteger();
      rows.push_back({doc->Name(), doc->DiagramClass(), doc->CaseName(), doc->Revision(),
                      std::string(DocumentUtilities::StatusName(status)), std::string()});
    }
    benchmark::DoNotOptimize(rows.data());
  }
}

void BM_PlainSort(benchmark::State& state) {
  std::vector<std::string> names;
  for (const auto& doc : *Drawings().workgroup->Documents()) names.push_back(doc->Name());
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> copy = names;
    state.ResumeTiming();
    std::stable_sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}

// The list control alone, filled with the same 18 texts a row as the
// window's rebuild (in one AddRow a row, as the window does) and sorted the
// same way: what the control costs.
void BM_ListViewOnly(benchmark::State& state) {
  const auto& docs = *Drawings().workgroup->Documents();
  controls::ListView list(nullptr, controls::ControlDecl{.kind = controls::Kind::ListView,
                                                         .name = "lstAlone"});
  for (int c = 0; c < 18; ++c) list.AddColumn("C", 100);
  list.SetSortKey(6);
  list.SetSorted(true);
  using Text = controls::ListView::SubItemText;
  for (auto _ : state) {
    list.ClearItems();
    for (const auto& doc : docs) {
      const int32_t status = Variant(doc->Status()).ToInteger();
      const Text sort_key("B", doc->Name());
      const std::array<Text, 17> subs = {
          doc->DiagramClass(), doc->CaseName(), doc->Revision(),
          DocumentUtilities::StatusName(status), std::string_view(),
          sort_key, sort_key, sort_key, sort_key, sort_key, sort_key,
          sort_key, sort_key, sort_key, sort_key, sort_key, sort_key};
      list.AddRow(doc->Key(), doc->Name(), "Document", "Document", subs);
    }
    list.SetSelectedItem(&list.Item(1));
  }
}

// ---- The window

void BM_Rebuild(benchmark::State& state) {
  Window& w = Drawings();
  w.SetPattern("");
  for (auto _ : state) w.Rebuild();
}

void BM_RebuildWithPattern(benchmark::State& state) {
  Window& w = Drawings();
  w.SetPattern("draw*1");  // about a tenth of the names
  for (auto _ : state) w.Rebuild();
  w.SetPattern("");
}

// Each click on "Name" turns the order around; reading the first row makes
// the list sort.
void BM_HeaderClickResort(benchmark::State& state) {
  Window& w = Drawings();
  w.SetPattern("");
  w.Rebuild();
  for (auto _ : state) {
    w.list().UserClickHeader(1);
    benchmark::DoNotOptimize(&w.list().Item(1));
  }
}

void BM_RefreshWithSelection(benchmark::State& state) {
  Window& w = Drawings();
  w.SetPattern("");
  w.Rebuild();
  const auto& rows = w.list().Items();
  for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(kSelected) * 10; i += 10)
    rows[i]->SetSelected(true);
  if (w.list().SelectedCount() < kSelected) state.SkipWithError("selection not set up");
  for (auto _ : state) {
    w.window->RefreshWorkgroup(w.workgroup);
    benchmark::DoNotOptimize(w.list().SelectedCount());
  }
  if (w.list().SelectedCount() != kSelected) state.SkipWithError("selection not kept");
}

// Neither pattern matches a name of sixty "A"s: the rebuilds add no row and
// cost what the filter costs.
void BM_PrefixPatternLongNames(benchmark::State& state) {
  Window& w = LongNames();
  w.SetPattern("AAAB");
  for (auto _ : state) w.Rebuild();
}

void BM_WorstPatternLongNames(benchmark::State& state) {
  Window& w = LongNames();
  w.SetPattern("*A*A*A*A*A*A*B");
  for (auto _ : state) w.Rebuild();
}

BENCHMARK(BM_PlainVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListViewOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildWithPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderClickResort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshWithSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrefixPatternLongNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorstPatternLongNames)->Unit(benchmark::kMillisecond);

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.iterations > 0 && !run.error_occurred)
        Seconds()[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintRatio(const char* what, const char* measured, const char* baseline, double goal) {
  const auto& r = Seconds();
  auto m = r.find(measured), b = r.find(baseline);
  if (m == r.end() || b == r.end() || b->second <= 0) return;
  const double ratio = m->second / b->second;
  std::printf("%-36s %-26s / %-26s = %5.2f  (goal <= %.1f)%s\n", what, measured, baseline, ratio,
              goal, ratio <= goal ? "" : "  MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  // Reports would only be noise here; none is expected.
  struct Quiet : ErrorService {
    void Log(const LogEntry&) override {}
    void Trace(const std::string&) override {}
  };
  ScopedErrorService quiet(std::make_shared<Quiet>());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nRatios (same run):\n");
  PrintRatio("rebuild, default filter", "BM_Rebuild", "BM_PlainVector", 3.0);
  PrintRatio("list control alone (diagnostic)", "BM_ListViewOnly", "BM_PlainVector", 3.0);
  PrintRatio("rebuild vs list control alone", "BM_Rebuild", "BM_ListViewOnly", 1.5);
  PrintRatio("rebuild, name pattern", "BM_RebuildWithPattern", "BM_PlainVector", 3.0);
  PrintRatio("header click re-sort", "BM_HeaderClickResort", "BM_PlainSort", 1.5);
  PrintRatio("refresh, 10,000 selected", "BM_RefreshWithSelection", "BM_Rebuild", 1.3);
  PrintRatio("worst pattern vs prefix", "BM_WorstPatternLongNames", "BM_PrefixPatternLongNames",
             3.0);
  return 0;
}
