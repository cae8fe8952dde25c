// The demo host with a real window (Qt, offscreen) over a store of 100,000
// documents, each figure a ratio against a baseline measured in this run:
//   - a change's round trip (the request handled against the store, the
//     window refreshed from the host's new message) against the component's
//     own Refresh of the same message;
//   - startup to the first paint of the window (store opened, the first
//     screen read and loaded, window shown and painted), and to the whole
//     store shown, against a plain Qt host that reads the same rows into a
//     QStandardItemModel shown in a QTreeView, at 100,000 and 1,000,000
//     documents, with the longest the window's thread went without turning
//     its event loop while the rest arrived, and how long closing the
//     window at once takes while the rest is still being read;
//   - Submit of k selected Current documents (the request, the store's
//     change, the message mended and the window refreshed, k rows kept
//     selected) against a full read of the store and a refresh with it.
// Each is run several times; min, median and max are printed.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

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
#include <thread>
#include <vector>

#include "bench/demo/BigStore.h"
#include "browser/frmDocManager.h"
#include "platform/controls/Form.h"
#include "platform/controls/ListView.h"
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

// goal < 0: a figure with no goal.
void Ratio(const char* what, const Figures& measured, const Figures& baseline, double goal) {
  const double r = measured.Median() / baseline.Median();
  if (goal < 0)
    std::printf("%-44s = %6.3f\n", what, r);
  else
    std::printf("%-44s = %6.3f  (goal <= %.2f)%s\n", what, r, goal, r <= goal ? "" : "  MISSED");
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

// Turns the event loop until the rest of the store is read, then shows it;
// the time that took on the window's thread goes to on_thread, and the
// longest the window's thread went without turning its event loop, from
// here to the rest painted, to stall.
void ShowAll(demo::DemoHost& host, qt::FormWindow& window, Figures* on_thread = nullptr, Figures* stall = nullptr) {
  double longest = 0;
  auto turned = Clock::now();
  while (!host.RestRead()) {
    QCoreApplication::processEvents();
    longest = std::max(longest, Since(turned));
    turned = Clock::now();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  auto start = Clock::now();
  host.CheckForChanges();
  Paint(window);
  if (on_thread) on_thread->ms.push_back(Since(start));
  if (stall) stall->ms.push_back(std::max(longest, Since(turned)));
}

constexpr int kRuns = 5;
constexpr int kSelectionRuns = 5;

// Startup of ours (to the first paint, and to the whole store shown) and of
// a plain Qt host that reads the same rows into a QStandardItemModel shown in
// a QTreeView, the two taking turns run after run on the same file.
struct StartupFigures {
  Figures first_paint, whole, rest, stall, plain;
  void Print(const char* what) const {
    std::printf("%s\n", what);
    first_paint.Print("startup to first paint (ours)");
    whole.Print("startup to the whole store shown (ours)");
    rest.Print("  the rest shown, on the window's thread");
    stall.Print("  longest stall of the window's thread");
    plain.Print("startup to first paint (QStandardItemModel)");
  }
};

// Lets the page cache forget the store's files, so a run reads them from
// the disk (cold); only these files, nobody else's pages.
void ForgetPages(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    int fd = open((path + suffix).c_str(), O_RDONLY);
    if (fd < 0) continue;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
}

bool Startup(const std::shared_ptr<qt::QtPlatform>& platform, const std::string& path, int documents, bool cold,
             StartupFigures& f) {
  Figures &first_paint = f.first_paint, &whole = f.whole, &rest = f.rest, &stall = f.stall, &plain = f.plain;
  for (int run = 0; run < kRuns; ++run) {
    {
      if (cold) ForgetPages(path);
      auto start = Clock::now();
      auto store = demo::DemoStore::Open(path, {.seed = false});
      WithWindow(platform, *store, [&](QNDocManager& dm, demo::DemoHost& host, qt::FormWindow& window) {
        Paint(window);
        first_paint.ms.push_back(Since(start));
        ShowAll(host, window, &rest, &stall);
        whole.ms.push_back(Since(start));
        if (dm.Window()->Get<controls::ListView>("lstElements").ItemCount() != documents)
          std::fprintf(stderr, "bench_demo_window: the window does not list every document\n");
      });
    }
    if (cold) ForgetPages(path);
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
      return false;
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
    if (model->rowCount() != documents) return false;
  }
  return true;
}

// Closing the window at once, while the rest of the store is still being
// read: from the host started to Run returned.
Figures CloseAtOnce(const std::shared_ptr<qt::QtPlatform>& platform, const std::string& path) {
  Figures f;
  for (int run = 0; run < kRuns; ++run) {
    auto store = demo::DemoStore::Open(path, {.seed = false});
    auto start = Clock::now();
    WithWindow(platform, *store, [&](QNDocManager&, demo::DemoHost& host, qt::FormWindow&) {
      if (host.RestRead()) std::fprintf(stderr, "bench_demo_window: the rest was read before the window closed\n");
    });
    f.ms.push_back(Since(start));
  }
  return f;
}

// The event a window raises for a command on these documents.
void Command(demo::DemoHost& host, DocManagerEvent id, const std::vector<std::string>& refs) {
  auto message = xml::Document::Create();
  xml::Node root = message->AsNode().AppendElement("Selection");
  for (const auto& ref : refs) root.AppendElement("Document").SetAttribute("ServerReference", ref);
  Variant argument(message);
  host.OnEvent(id, &argument);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  auto platform = std::make_shared<qt::QtPlatform>();
  if (!platform->Open(nullptr)) return 1;
  // Startup at 1,000,000 documents first (the larger store is let go
  // before the rest is measured).
  // Each warm (the store's pages in the page cache) and cold (read from
  // the disk), both sides alike.
  StartupFigures million_warm, million_cold, warm, cold;
  Figures close_at_once;
  {
    bench::BigStore million(0, 1000000);
    const std::string path = million.Path();
    million.store.reset();
    if (!Startup(platform, path, 1000000, false, million_warm)) return 1;
    if (!Startup(platform, path, 1000000, true, million_cold)) return 1;
    close_at_once = CloseAtOnce(platform, path);
  }
  // Every document in the workgroup itself, so the window lists all of them.
  bench::BigStore big(0);
  const std::string path = big.Path();
  big.store.reset();

  Figures round_trip, refresh;
  if (!Startup(platform, path, bench::kDocuments, false, warm)) return 1;
  if (!Startup(platform, path, bench::kDocuments, true, cold)) return 1;

  {
    auto store = demo::DemoStore::Open(path, {.seed = false});
    WithWindow(platform, *store, [&](QNDocManager& dm, demo::DemoHost& host, qt::FormWindow& window) {
      ShowAll(host, window);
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

  // Submit of k selected Current documents (those of d % 4 == 0), withdrawn
  // again afterwards, against a full read and refresh.
  const int ks[] = {1, 100, 1000, 10000};
  std::vector<Figures> submit(std::size(ks));
  Figures full;
  {
    auto store = demo::DemoStore::Open(path, {.seed = false});
    WithWindow(platform, *store, [&](QNDocManager& dm, demo::DemoHost& host, qt::FormWindow& window) {
      ShowAll(host, window);
      auto& list = dm.Window()->Get<controls::ListView>("lstElements");
      for (int run = 0; run < kSelectionRuns; ++run) {
        auto start = Clock::now();
        xml::DocumentPtr message = host.WorkgroupMessage();
        dm.Refresh(message);
        window.Flush();
        full.ms.push_back(Since(start));
      }
      for (size_t i = 0; i < std::size(ks); ++i) {
        for (int run = 0; run < kSelectionRuns; ++run) {
          std::vector<std::string> refs;
          std::vector<controls::ListItem*> rows;
          for (int d = 0; static_cast<int>(refs.size()) < ks[i]; d += 4) {
            refs.push_back("D" + std::to_string((d + 4 * run) % bench::kDocuments));
            rows.push_back(list.FindItem("#" + refs.back() + "#1"));
          }
          list.SelectItems(rows);
          auto start = Clock::now();
          Command(host, DocManagerEvent::SubmitDocument, refs);
          window.Flush();
          submit[i].ms.push_back(Since(start));
          Command(host, DocManagerEvent::WithdrawDocument, refs);
        }
      }
      if (host.FullReads() != 1) std::fprintf(stderr, "bench_demo_window: a Submit read the whole store\n");
    });
  }

  million_warm.Print("1,000,000 documents, all listed at the workgroup level, warm");
  million_cold.Print("1,000,000 documents, cold");
  close_at_once.Print("closed at once, 1,000,000: start to Run returned");
  warm.Print("100,000 documents, all listed at the workgroup level, warm");
  cold.Print("100,000 documents, cold");
  round_trip.Print("change round trip (request to refreshed)");
  refresh.Print("component Refresh of the same message");
  full.Print("full read and refresh");
  for (size_t i = 0; i < std::size(ks); ++i)
    submit[i].Print(("Submit of " + std::to_string(ks[i]) + " selected").c_str());
  std::printf("\nRatios of medians (same run):\n");
  Ratio("round trip / component Refresh", round_trip, refresh, 1.5);
  for (const auto& [what, f] : {std::pair{"100,000 warm", &warm}, std::pair{"100,000 cold", &cold},
                                std::pair{"1,000,000 warm", &million_warm}, std::pair{"1,000,000 cold", &million_cold}}) {
    Ratio(("first paint / plain host, " + std::string(what)).c_str(), f->first_paint, f->plain, 0.25);
    Ratio(("whole shown / plain host, " + std::string(what)).c_str(), f->whole, f->plain, -1);
  }
  for (size_t i = 0; i < std::size(ks); ++i)
    Ratio(("Submit of " + std::to_string(ks[i]) + " / full read and refresh").c_str(), submit[i], full,
          ks[i] <= 100 ? 0.1 : 1.0);
  return 0;
}
