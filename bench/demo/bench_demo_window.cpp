// The demo host with a real window (Qt, offscreen) over a store of 100,000
// documents, each figure a ratio against a baseline measured in this run:
//   - a change's round trip (the request handled against the store, the
//     window refreshed from the host's new message) against the component's
//     own Refresh of the same message;
//   - startup to the first paint of the window (store opened, message built
//     and loaded, window shown and painted) against a plain Qt host that
//     reads the same rows into a QStandardItemModel shown in a QTreeView.
// Each is run several times; min, median and max are printed.
#include <sqlite3.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/demo/BigStore.h"
#include "platform/controls/Form.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/QtPlatform.h"
#include "tools/demo/DemoHost.h"

namespace {

using namespace qn;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

struct Figures {
  std::vector<double> ms;
  double Median() const {
    auto v = ms;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  void Print(const char* what) const {
    auto [lo, hi] = std::minmax_element(ms.begin(), ms.end());
    std::printf("%-44s min %8.1f  median %8.1f  max %8.1f ms  (%zu runs)\n", what, *lo, Median(), *hi, ms.size());
  }
};

void Ratio(const char* what, const Figures& measured, const Figures& baseline, double goal) {
  const double r = measured.Median() / baseline.Median();
  std::printf("%-44s = %5.2f  (goal <= %.2f)%s\n", what, r, goal, r <= goal ? "" : "  MISSED");
}

// Runs user inside the shown window of a host on store, then closes it.
void WithWindow(const std::shared_ptr<qt::QtPlatform>& platform, demo::DemoStore& store,
                const std::function<void(QNDocManager&, demo::DemoHost&, qt::FormWindow&)>& user) {
  std::ostringstream out;
  QNDocManager dm(platform);
  auto host = std::make_shared<demo::DemoHost>(store, demo::Role::Author, nullptr, out);
  host->Attach(dm);
  platform->SetModalHook([&](controls::Form& form, qt::FormWindow& window) {
    if (form.Name() != "frmDocManager") return;
    user(dm, *host, window);
    dm.UnloadForm();
  });
  host->Run(false);
  platform->SetModalHook(nullptr);
}

void Paint(qt::FormWindow& window) {
  window.Flush();
  volatile bool painted = !window.grab().isNull();
  (void)painted;
}

constexpr int kRuns = 7;

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  auto platform = std::make_shared<qt::QtPlatform>();
  if (!platform->Open(nullptr)) return 1;
  // Every document in the workgroup itself, so the window lists all of them.
  bench::BigStore big(0);
  const std::string path = big.Path();
  big.store.reset();

  Figures startup, plain, round_trip, refresh;
  for (int run = 0; run < kRuns; ++run) {
    auto start = Clock::now();
    auto store = demo::DemoStore::Open(path, {.seed = false});
    WithWindow(platform, *store, [&](QNDocManager&, demo::DemoHost&, qt::FormWindow& window) {
      Paint(window);
      startup.ms.push_back(Since(start));
    });
  }

  for (int run = 0; run < kRuns; ++run) {
    auto start = Clock::now();
    QTreeView view;
    view.resize(800, 600);
    view.setRootIsDecorated(false);
    auto* model = new QStandardItemModel(0, 6, &view);
    const char* headers[] = {"Name", "Diagram", "Case", "Revision", "Status", "Sheet"};
    for (int c = 0; c < 6; ++c) model->setHeaderData(c, Qt::Horizontal, headers[c]);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db,
                       "SELECT d.name, d.diagram_class, ifnull(c.name, ''), d.revision, d.status, d.sheet_size"
                       " FROM documents d LEFT JOIN process_cases c ON c.id = d.case_id"
                       " ORDER BY d.name COLLATE NOCASE, d.id",
                       -1, &rows, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "bench_demo_window: %s\n", sqlite3_errmsg(db));
      return 1;
    }
    while (sqlite3_step(rows) == SQLITE_ROW) {
      QList<QStandardItem*> items;
      for (int c = 0; c < 6; ++c)
        items << new QStandardItem(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, c))));
      model->appendRow(items);
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    view.setModel(model);
    view.selectionModel()->select(model->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.show();
    QCoreApplication::processEvents();
    volatile bool painted = !view.grab().isNull();
    (void)painted;
    plain.ms.push_back(Since(start));
    if (model->rowCount() != bench::kDocuments) return 1;
  }

  {
    auto store = demo::DemoStore::Open(path, {.seed = false});
    WithWindow(platform, *store, [&](QNDocManager& dm, demo::DemoHost& host, qt::FormWindow& window) {
      Paint(window);
      for (int run = 0; run < kRuns; ++run) {
        // The window's request to rename a document, as its event carries it.
        auto message = xml::Document::Create();
        xml::Node doc = message->AsNode().AppendElement("Document");
        doc.SetAttribute("ServerReference", "D" + std::to_string(run * 1000));
        doc.SetAttribute("Name", "Renamed " + std::to_string(run));
        Variant argument(message);
        auto start = Clock::now();
        host.OnEvent(DocManagerEvent::ModifyDocument, &argument);
        window.Flush();
        round_trip.ms.push_back(Since(start));
      }
      xml::DocumentPtr same = host.WorkgroupMessage();
      for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        dm.Refresh(same);
        window.Flush();
        refresh.ms.push_back(Since(start));
      }
    });
  }

  std::printf("100,000 documents, all listed at the workgroup level\n");
  startup.Print("startup to first paint (ours)");
  plain.Print("startup to first paint (QStandardItemModel)");
  round_trip.Print("change round trip (request to refreshed)");
  refresh.Print("component Refresh of the same message");
  std::printf("\nRatios of medians (same run):\n");
  Ratio("round trip / component Refresh", round_trip, refresh, 1.5);
  Ratio("startup / QStandardItemModel host", startup, plain, 0.25);
  return 0;
}
