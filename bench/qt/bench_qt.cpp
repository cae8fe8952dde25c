// The list as the Qt renderer draws it, offscreen. Each figure is a ratio
// against a baseline of the same run:
//   - the first paint of the window at 1,000,000 rows against 10,000 (the
//     rows are already in the list control and the view has been reset: the
//     rebuild is not counted), and the same with the view's reset counted;
//     and the two first paints in turns in one loop, their medians (a paint
//     takes milliseconds, so separate runs measure the machine's load);
//   - scrolling to the end and repainting, at 1,000,000 rows against 10,000;
//   - ours (rebuild of the control from a source of rows, as the browser
//     hands its level over, plus first paint) against a
//     QStandardItemModel filled with the same 100,000 rows of six columns
//     and shown in a QTreeView;
//   - a click on each visible header of the document list (its columns and
//     hidden sort keys as the browser builds them) until the new order is
//     painted, at 100,000 rows, against the click on "Name".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/support/RecordingReporter.h"
#include "platform/controls/Form.h"
#include "platform/controls/ListView.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/ListWidget.h"
#include "platform/qt/QtPlatform.h"

namespace {

using namespace qn;
using Clock = std::chrono::steady_clock;

constexpr int kColumns = 6;
const char* const kHeaders[kColumns] = {"Name", "Diagram", "Case", "Revision", "Status", "Sheet"};

qn::bench::RecordingReporter& Reporter() {
  static qn::bench::RecordingReporter reporter;
  return reporter;
}

// The seconds an iteration of each benchmark took, once they have run.
const std::map<std::string, double>& Seconds() { return Reporter().Seconds(); }

// The row texts, made once for all the benchmarks.
struct RowTexts {
  std::string key, name, cells[kColumns - 1];
};
const std::vector<RowTexts>& Rows(int n) {
  static std::map<int, std::vector<RowTexts>> made;
  auto& rows = made[n];
  if (rows.empty()) {
    rows.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      RowTexts& r = rows[static_cast<size_t>(i)];
      char name[32];
      std::snprintf(name, sizeof name, "Drawing-%07d", (i * 7919) % n);
      r.key = "R" + std::to_string(i);
      r.name = name;
      r.cells[0] = i % 2 ? "PID" : "PFD";
      r.cells[1] = "Case " + std::to_string(i % 7);
      r.cells[2] = std::to_string(i % 12);
      r.cells[3] = i % 3 ? "Current" : "Issued";
      r.cells[4] = "IsoA1Wide";
    }
  }
  return rows;
}

// The rows as the list reads them, the way the browser hands its level over:
// nothing is copied into the list.
class RowSource : public controls::ListSource {
 public:
  explicit RowSource(const std::vector<RowTexts>& rows) : rows_(rows) {}
  size_t Count() const override { return rows_.size(); }
  std::string_view Key(size_t row) const override { return rows_[row].key; }
  std::string_view Text(size_t row, int column) const override {
    if (column == 0) return rows_[row].name;
    return column >= 1 && column < kColumns ? std::string_view(rows_[row].cells[column - 1])
                                            : std::string_view();
  }
  std::string_view Icon(size_t) const override { return {}; }

 private:
  const std::vector<RowTexts>& rows_;
};

// A window of 800 x 600 pixels that is all list, on the Qt platform.
struct Window {
  std::shared_ptr<controls::Form> form;
  std::unique_ptr<qt::FormWindow> window;
  controls::ListView* list = nullptr;

  Window() : Window(0) {
    for (const char* h : kHeaders) list->AddColumn(h, 1800);
    Show();
  }
  // With no column yet: Show() once they are added.
  explicit Window(int) {
    form = controls::Form::Create<controls::Form>(controls::FormDecl{
        .name = "frmBench", .caption = "Bench", .client_width = 12000, .client_height = 9000,
        .controls = {{.kind = Kind::ListView, .name = "lst", .place = {0, 0, 12000, 9000},
                      .flags = controls::kMultiSelect}}});
    form->EnsureLoaded();
    list = &form->Get<controls::ListView>("lst");
  }
  void Show() {
    window = std::make_unique<qt::FormWindow>(*form, nullptr);
    window->show();
    QCoreApplication::processEvents();
  }
  using Kind = controls::Kind;
  void Rebuild(int n) {
    list->ShowSource(std::make_shared<RowSource>(Rows(n)));
    list->SetSelectedItem(&list->Item(1));  // as the window restores its selection
  }
  // Brings the view up to date and paints the whole window.
  void Paint() {
    window->Flush();
    benchmark::DoNotOptimize(window->grab());
  }
};

// The browser's list: five visible columns, the row-kind marker and a
// hidden ascending and descending sort key for each of the six, derived
// from the row's texts; a header click sorts on the column's ascending key,
// or on its descending key when the list is sorted ascending on it already.
struct DocumentList : Window {
  static constexpr const char* kVisible[] = {"Name", "Diagram", "Case", "Revision", "Status"};
  static constexpr const char* kStatus[] = {"Current", "Submitted", "Checked", "Issued"};
  std::vector<RowTexts> rows;
  DocumentList() : Window(0) {
    for (const char* h : kVisible) list->AddColumn(h, 1800);
    list->AddColumn("Type", 0);
    for (int c = 1; c <= 6; ++c) {
      list->AddColumn("Sort Asc", 0);
      list->AddColumn("Sort Dec", 0);
      list->DeriveSubItem(2 * c + 4, {.source = c - 1, .marker = 5, .marker_text = "Document-Set",
                                      .marked_prefix = "A", .plain_prefix = "B"});
      list->DeriveSubItem(2 * c + 5, {.source = c - 1, .marker = 5, .marker_text = "Document-Set",
                                      .marked_prefix = "B", .plain_prefix = "A"});
    }
    list->OnColumnClick = [this](controls::ColumnHeader& header) {
      const int asc = 2 * header.Index() + 4;
      const bool on = list->SortKey() == asc || list->SortKey() == asc + 1;
      const bool turn = list->Sorted() && on && list->SortOrder() == controls::kSortAscending;
      list->SetSortKey(turn ? asc + 1 : asc);
      list->SetSortOrder(turn ? controls::kSortDescending : controls::kSortAscending);
      list->SetSorted(true);
    };
    list->SetSortKey(6);
    list->SetSorted(true);
    Show();
    std::mt19937 random(7);
    rows.resize(100000);
    for (int i = 0; i < 100000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Drawing-%06d", static_cast<int>(random() % 1000000));
      RowTexts& r = rows[static_cast<size_t>(i)];
      r.key = "#R" + std::to_string(i) + "#" + std::to_string(1 + i % 4);
      r.name = name;
      r.cells[0] = i % 2 ? "PID" : "PFD";
      r.cells[1] = "Case " + std::to_string(i % 7);
      r.cells[2] = std::to_string(i % 12);
      r.cells[3] = kStatus[i % 4];
      // cells[4], the row-kind marker, stays empty: every row a document.
    }
    list->ShowSource(std::make_shared<RowSource>(rows));
    list->SetSelectedItem(&list->Item(1));
    form->Show();  // the control takes clicks only on a shown form
    Paint();
  }
};

// From the click on header c to the window painted in the new order; each
// click turns the order of that column round.
void BM_HeaderClickPainted(benchmark::State& state) {
  DocumentList w;
  const int column = static_cast<int>(state.range(0));
  QHeaderView* header = w.window->ListOf("lst")->Report()->horizontalHeader();
  for (auto _ : state) {
    auto start = Clock::now();
    emit header->sectionClicked(column - 1);
    w.Paint();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_HeaderClickPainted)->DenseRange(1, 5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The rows are in the control and the view has had its one reset: the first
// paint of the window.
void BM_FirstPaint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Window w;
  for (auto _ : state) {
    w.Rebuild(n);  // not counted
    w.window->Flush();
    auto start = Clock::now();
    w.Paint();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_FirstPaint)->Arg(10000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The two first paints in turns in one loop, each side's median: a paint
// takes a few milliseconds, and a moment of load on a shared machine strikes
// one separate benchmark and not the other, where in turns it strikes both
// alike and the median leaves it out.
std::vector<double> g_first_paint[2];
void BM_InTurnsFirstPaint(benchmark::State& state) {
  Window small, large;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      Window& w = side == 0 ? small : large;
      w.Rebuild(side == 0 ? 10000 : 1000000);  // not counted
      w.window->Flush();
      auto start = Clock::now();
      w.Paint();
      g_first_paint[side].push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetIterationTime(g_first_paint[0].back() + g_first_paint[1].back());
  }
}
BENCHMARK(BM_InTurnsFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The same with the view's reset counted (Qt's header keeps an entry per row).
void BM_ResetAndFirstPaint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Window w;
  for (auto _ : state) {
    w.Rebuild(n);  // not counted
    auto start = Clock::now();
    w.Paint();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_ResetAndFirstPaint)->Arg(10000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ScrollToEnd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Window w;
  w.Rebuild(n);
  w.Paint();
  auto* view = w.window->ListOf("lst")->Report();
  for (auto _ : state) {
    view->scrollToTop();
    w.Paint();  // not counted
    auto start = Clock::now();
    view->scrollToBottom();
    w.Paint();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_ScrollToEnd)->Arg(10000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OursRebuildAndPaint(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    auto start = Clock::now();
    w.Rebuild(100000);
    w.Paint();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_OursRebuildAndPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a Qt developer would write instead: items in a standard model.
void BM_StandardItemModel(benchmark::State& state) {
  const bool uniform = state.range(0) != 0;
  for (auto _ : state) {
    auto start = Clock::now();
    {
      QTreeView view;
      view.resize(800, 600);
      view.setRootIsDecorated(false);
      view.setUniformRowHeights(uniform);
      auto* model = new QStandardItemModel(0, kColumns, &view);
      for (int c = 0; c < kColumns; ++c) model->setHeaderData(c, Qt::Horizontal, kHeaders[c]);
      for (const RowTexts& r : Rows(100000)) {
        QList<QStandardItem*> items;
        items.reserve(kColumns);
        items << new QStandardItem(QString::fromStdString(r.name));
        for (const std::string& cell : r.cells) items << new QStandardItem(QString::fromStdString(cell));
        model->appendRow(items);
      }
      view.setModel(model);
      view.selectionModel()->select(model->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
      view.show();
      QCoreApplication::processEvents();
      benchmark::DoNotOptimize(view.grab());
      state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
}
BENCHMARK(BM_StandardItemModel)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

void PrintRatio(const char* what, const char* measured, const char* baseline, double goal) {
  const auto& r = Seconds();
  auto m = r.find(measured), b = r.find(baseline);
  if (m == r.end() || b == r.end() || b->second <= 0) {
    std::printf("%-40s (not measured)\n", what);
    return;
  }
  const double ratio = m->second / b->second;
  std::printf("%-40s %-34s / %-34s = %5.2f  (goal <= %.2f)%s\n", what, measured, baseline, ratio,
              goal, ratio <= goal ? "" : "  MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string why;
  auto platform = qt::CreatePlatform(&why);
  if (!platform) {
    std::fprintf(stderr, "bench_qt: %s\n", why.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&Reporter());
  benchmark::Shutdown();

  std::printf("\nRatios (same run):\n");
  PrintRatio("first paint, 1,000,000 vs 10,000 rows", "BM_FirstPaint/1000000/manual_time",
             "BM_FirstPaint/10000/manual_time", 1.2);
  {
    const double small = Median(g_first_paint[0]), large = Median(g_first_paint[1]);
    const double ratio = small > 0 ? large / small : 0;
    std::printf("%-40s %-34s / %-34s = %5.2f  (goal <= %.2f)%s\n",
                "first paint, 1,000,000 vs 10,000, in turns", "median at 1,000,000", "median at 10,000",
                ratio, 1.1, ratio <= 1.1 ? "" : "  MISSED");
    std::printf("%-40s %.2f ms / %.2f ms over %zu turns\n", "", large * 1e3, small * 1e3,
                g_first_paint[0].size());
  }
  PrintRatio("reset + first paint, 1,000,000 vs 10,000", "BM_ResetAndFirstPaint/1000000/manual_time",
             "BM_ResetAndFirstPaint/10000/manual_time", 1.2);
  PrintRatio("scroll to end, 1,000,000 vs 10,000 rows", "BM_ScrollToEnd/1000000/manual_time",
             "BM_ScrollToEnd/10000/manual_time", 1.2);
  double worst = 0;
  for (int c = 1; c <= 5; ++c) {
    auto it = Seconds().find("BM_HeaderClickPainted/" + std::to_string(c) + "/manual_time");
    if (it == Seconds().end()) continue;
    std::printf("header click on %-9s -> painted, 100,000 rows: %6.1f ms (goal <= 50)%s\n",
                DocumentList::kVisible[c - 1], it->second * 1e3, it->second <= 0.05 ? "" : "  MISSED");
    worst = std::max(worst, it->second);
  }
  if (auto name = Seconds().find("BM_HeaderClickPainted/1/manual_time");
      name != Seconds().end() && name->second > 0)
    std::printf("%-40s %5.2f  (goal <= 1.50)%s\n", "header click, worst column vs Name",
                worst / name->second, worst / name->second <= 1.5 ? "" : "  MISSED");
  PrintRatio("ours vs standard items (uniform rows)", "BM_OursRebuildAndPaint/manual_time",
             "BM_StandardItemModel/1/manual_time", 0.1);
  PrintRatio("ours vs standard items (default view)", "BM_OursRebuildAndPaint/manual_time",
             "BM_StandardItemModel/0/manual_time", 0.1);
  return 0;
}
