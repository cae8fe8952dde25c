// The browser window at a level with 100,000 documents: a rebuild of the
// list, a re-sort on a header click, a workgroup refresh that restores
// 10,000 selected rows, and the filter under a hostile name pattern. Each is
// set against a baseline measured in the same run, and the ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "browser/frmDocManager.h"
#include "model/DocumentUtilities.h"
#include "model/QNWorkgroupElement.h"
#include "model/WorkgroupLoader.h"
#include "platform/ErrorService.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/ListView.h"
#include "platform/controls/TextBox.h"
#include "platform/headless/HeadlessPlatform.h"

// Every allocation is counted (as the allocator's real block size), so that
// the heap a structure holds is the live count after it was built minus
// before.
namespace heap {
std::atomic<int64_t> live{0};
int64_t Live() { return live.load(std::memory_order_relaxed); }
// Out of line, so the compiler does not pair the free with a new it inlined.
[[gnu::noinline]] void Release(void* p) noexcept {
  live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace heap

void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  heap::live.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}
void operator delete(void* p) noexcept {
  if (p) heap::Release(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
// The list's row blocks are aligned to cache lines.
void* operator new(size_t size, std::align_val_t align) {
  const auto a = static_cast<size_t>(align);
  void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
  if (!p) throw std::bad_alloc();
  heap::live.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { operator delete(p); }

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
  explicit Window(bool long_a_names) : Window(MakeWorkgroup(long_a_names)) {}
  explicit Window(QNWorkgroupElementPtr documents) : workgroup(std::move(documents)) {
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

// The rows a user selected before a refresh: every tenth, 10,000 in all.
void SelectEveryTenth(controls::ListView& list) {
  const auto& rows = list.Items();
  for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(kSelected) * 10; i += 10)
    rows[i]->SetSelected(true);
}

std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> results;
  return results;
}

// ---- Baselines

// The six texts of each row in a plain vector: what a list costs at least.
std::vector<std::array<std::string, 6>> PlainRows(const QNDocElements& docs) {
  std::vector<std::array<std::string, 6>> rows;
  rows.reserve(static_cast<size_t>(docs.Count()));
  for (const auto& doc : docs) {
    const int32_t status = Variant(doc->Status()).ToInteger();
    rows.push_back({std::string(doc->Name()), std::string(doc->DiagramClass()), std::string(doc->CaseName()), std::string(doc->Revision()),
                    std::string(DocumentUtilities::StatusName(status)), std::string()});
  }
  return rows;
}

void BM_PlainVector(benchmark::State& state) {
  const auto& docs = *Drawings().workgroup->Documents();
  for (auto _ : state) benchmark::DoNotOptimize(PlainRows(docs).data());
}

void BM_PlainSort(benchmark::State& state) {
  std::vector<std::string> names;
  for (const auto& doc : *Drawings().workgroup->Documents()) names.emplace_back(doc->Name());
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> copy = names;
    state.ResumeTiming();
    std::stable_sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}

// The list control alone, filled with 18 stored texts a row (in one AddRow
// a row) and sorted on one of them: what the control costs when nothing is
// derived.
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
  SelectEveryTenth(w.list());
  if (w.list().SelectedCount() < kSelected) state.SkipWithError("selection not set up");
  for (auto _ : state) {
    w.window->RefreshWorkgroup(w.workgroup);
    benchmark::DoNotOptimize(w.list().SelectedCount());
  }
  if (w.list().SelectedCount() != kSelected) state.SkipWithError("selection not kept");
}

// ---- In turns: each measured step and its baseline alternate in one loop,
// so that a change in the machine's load (other processes) strikes both
// alike. The ratio of their summed times is printed.

using Clock = std::chrono::steady_clock;

std::map<std::string, std::pair<double, double>>& InTurns() {
  static std::map<std::string, std::pair<double, double>> sums;
  return sums;
}

template <class Fn>
double Time(Fn&& fn) {
  const auto start = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_InTurnsRebuildVsPlainVector(benchmark::State& state) {
  Window& w = Drawings();
  w.SetPattern("");
  const auto& docs = *w.workgroup->Documents();
  auto& [measured, baseline] = InTurns()["rebuild / plain vector of the six texts"];
  for (auto _ : state) {
    baseline += Time([&] { benchmark::DoNotOptimize(PlainRows(docs).data()); });
    measured += Time([&] { w.Rebuild(); });
  }
}

// The workgroup refreshed with itself: its rows are kept in place.
void BM_InTurnsRefreshVsRebuild(benchmark::State& state) {
  Window& w = Drawings();
  w.SetPattern("");
  auto& [measured, baseline] = InTurns()["refresh keeping 10,000 selected / rebuild"];
  for (auto _ : state) {
    baseline += Time([&] { w.Rebuild(); });
    state.PauseTiming();
    SelectEveryTenth(w.list());
    state.ResumeTiming();
    measured += Time([&] { w.window->RefreshWorkgroup(w.workgroup); });
    if (w.list().SelectedCount() != kSelected) {
      state.SkipWithError("selection not kept");
      break;
    }
  }
}

// The same, with a document more in the refreshed workgroup every other
// time: the list is rebuilt and the 10,000 rows found again (rather than
// kept in place, as a refresh with the same documents keeps them).
void BM_InTurnsRebuildingRefreshVsRebuild(benchmark::State& state) {
  Window& w = Drawings();
  w.SetPattern("");
  static const QNWorkgroupElementPtr one_more = [] {
    QNWorkgroupElementPtr workgroup = MakeWorkgroup(false);
    auto doc = workgroup->Documents()->Add("Extra", "1");
    doc->SetServerReference("Extra");
    doc->SetStatus("1");
    doc->SetName("Extra drawing");
    return workgroup;
  }();
  auto& [measured, baseline] =
      InTurns()["refresh keeping 10,000 selected, the list rebuilt / rebuild"];
  bool more = true;
  for (auto _ : state) {
    baseline += Time([&] { w.Rebuild(); });
    state.PauseTiming();
    SelectEveryTenth(w.list());
    // The extra document (first in a descending sort) is not kept by a
    // refresh without it.
    const controls::ListItem* extra = w.list().FindItem("#Extra#1");
    const int kept = kSelected - (!more && extra && extra->Selected() ? 1 : 0);
    state.ResumeTiming();
    measured += Time([&] { w.window->RefreshWorkgroup(more ? one_more : w.workgroup); });
    more = !more;
    if (w.list().SelectedCount() != kept) {
      state.SkipWithError("selection not kept");
      break;
    }
  }
  w.window->RefreshWorkgroup(w.workgroup);
}

// The message of MakeWorkgroup's documents as a host sends it, and the same
// with the status of one document in the middle changed.
const std::string& Message(bool changed) {
  static std::string texts[2];
  std::string& text = texts[changed ? 1 : 0];
  if (text.empty()) {
    text = "<?xml version=\"1.0\"?>\n<Workgroup>\n";
    for (const auto& doc : *Drawings().workgroup->Documents()) {
      std::string status = std::string(doc->Status());
      if (changed && doc->ServerReference() == "R50000") status = status == "1" ? "2" : "1";
      text += "  <Document Name=\"" + std::string(doc->Name()) + "\" ServerReference=\"" + std::string(doc->ServerReference()) +
              "\" Status=\"" + status + "\" Privileges=\"3\" DiagramClass=\"" + std::string(doc->DiagramClass()) +
              "\" CaseName=\"" + std::string(doc->CaseName()) + "\" RevisionLevel=\"" + std::string(doc->Revision()) + "\"/>\n";
    }
    text += "</Workgroup>\n";
  }
  return text;
}

QNWorkgroupElementPtr Parse(bool changed) {
  return WorkgroupLoader::Load(Variant(Message(changed)), "Plant").workgroup;
}

// The host's refresh after one document of 100,000 changed: its message
// read into a workgroup, then the window refreshed with it, against reading
// the message alone. Each refresh changes one document against the last.
void BM_InTurnsRefreshOneChangedVsParse(benchmark::State& state) {
  static Window w(Parse(false));
  auto& [measured, baseline] = InTurns()["refresh, one of 100,000 changed / its parse"];
  bool changed = true;
  for (auto _ : state) {
    baseline += Time([&] { benchmark::DoNotOptimize(Parse(changed).get()); });
    measured += Time([&] { w.window->RefreshWorkgroup(Parse(changed)); });
    changed = !changed;
    if (w.list().ItemCount() != kDocuments) {
      state.SkipWithError("rows lost");
      break;
    }
  }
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
BENCHMARK(BM_InTurnsRebuildVsPlainVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InTurnsRefreshVsRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InTurnsRebuildingRefreshVsRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InTurnsRefreshOneChangedVsParse)->Unit(benchmark::kMillisecond);

// ---- Memory

// The heap one row costs: the window over the documents against the window
// over no document (what the list holds, rows, index and the sort's storage,
// after the first rebuild and sort), and the same rows kept by the bare
// control with all 18 texts stored, or as a plain vector of the six texts.
double WindowBytesPerRow() {
  auto documents = MakeWorkgroup(false);
  auto none = std::make_shared<QNWorkgroupElement>();
  none->SetName("Plant");
  auto held = [](const QNWorkgroupElementPtr& workgroup) {
    const int64_t before = heap::Live();
    auto w = std::make_unique<Window>(workgroup);
    w->list().UserClickHeader(5);  // the sort's storage at its widest keys
    if (w->list().ItemCount() > 0) benchmark::DoNotOptimize(&w->list().Item(1));
    return heap::Live() - before;
  };
  return static_cast<double>(held(documents) - held(none)) / kDocuments;
}

double StoredTextsBytesPerRow() {
  const auto& docs = *Drawings().workgroup->Documents();
  const int64_t before = heap::Live();
  {
    controls::ListView list(nullptr, controls::ControlDecl{.kind = controls::Kind::ListView,
                                                           .name = "lstStored"});
    for (int c = 0; c < 18; ++c) list.AddColumn("C", 100);
    list.SetSortKey(6);
    list.SetSorted(true);
    using Text = controls::ListView::SubItemText;
    for (const auto& doc : docs) {
      const int32_t status = Variant(doc->Status()).ToInteger();
      const std::string_view status_name = DocumentUtilities::StatusName(status);
      const std::string_view v[6] = {doc->Name(), doc->DiagramClass(), doc->CaseName(),
                                     doc->Revision(), status_name, {}};
      const std::array<Text, 17> subs = {v[1], v[2], v[3], v[4], v[5],
                                         Text("B", v[0]), Text("A", v[0]), Text("B", v[1]),
                                         Text("A", v[1]), Text("B", v[2]), Text("A", v[2]),
                                         Text("B", v[3]), Text("A", v[3]), Text("B", v[4]),
                                         Text("A", v[4]), Text("B", v[5]), Text("A", v[5])};
      list.AddRow(doc->Key(), doc->Name(), "Document", "Document", subs);
    }
    list.SetSortKey(14);
    benchmark::DoNotOptimize(&list.Item(1));
    const int64_t held = heap::Live() - before;
    return static_cast<double>(held) / docs.Count();
  }
}

double PlainVectorBytesPerRow() {
  const auto& docs = *Drawings().workgroup->Documents();
  const int64_t before = heap::Live();
  const auto rows = PlainRows(docs);
  return static_cast<double>(heap::Live() - before) / docs.Count();
}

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

  // Each of these divides two benchmarks timed one after the other: on a
  // machine shared with other work they move with its load, which the
  // figures in turns below cancel.
  std::printf("\nRatios of separate benchmarks (same run, timed apart):\n");
  PrintRatio("rebuild, default filter", "BM_Rebuild", "BM_PlainVector", 1.0);
  PrintRatio("18 stored texts a row (diagnostic)", "BM_ListViewOnly", "BM_PlainVector", 3.0);
  PrintRatio("rebuild, name pattern", "BM_RebuildWithPattern", "BM_PlainVector", 3.0);
  PrintRatio("header click re-sort", "BM_HeaderClickResort", "BM_PlainSort", 0.5);
  PrintRatio("refresh, 10,000 selected", "BM_RefreshWithSelection", "BM_Rebuild", 1.3);
  PrintRatio("worst pattern vs prefix", "BM_WorstPatternLongNames", "BM_PrefixPatternLongNames",
             3.0);

  std::printf("\nIn turns (same loop):\n");
  for (const auto& [what, sums] : InTurns()) {
    if (sums.second <= 0) continue;
    const double ratio = sums.first / sums.second;
    const double goal = what.starts_with("refresh, one") ? 1.2 : what.starts_with("refresh") ? 1.3 : 1.0;
    std::printf("%-48s = %5.2f  (goal <= %.1f)%s\n", what.c_str(), ratio, goal,
                ratio <= goal ? "" : "  MISSED");
  }

  const double window = WindowBytesPerRow(), stored = StoredTextsBytesPerRow(),
               plain = PlainVectorBytesPerRow();
  std::printf("\nHeap a row (bytes, same run):\n");
  std::printf("%-36s %8.1f\n", "the window's list", window);
  std::printf("%-36s %8.1f  (window / this = %.2f)\n", "control with all 18 texts stored", stored,
              window / stored);
  std::printf("%-36s %8.1f  (window / this = %.2f)\n", "plain vector of the six texts", plain,
              window / plain);
  return 0;
}
