// The demo host's workgroup message, built on every refresh, over a store of
// 100,000 documents spread over 5,000 document sets, against the same
// documents in a single set: the message must cost what its documents cost,
// whatever the number of sets. The ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "tools/demo/DemoHost.h"
#include "tools/demo/DemoStore.h"

namespace {

using namespace qn;

constexpr int kDocuments = 100000;

// A store in a scratch folder, filled in one transaction with kDocuments
// documents spread evenly over `sets` sets; removed with its folder.
class BigStore {
 public:
  explicit BigStore(int sets) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qn-bench-demo-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    const std::string path = (folder_ / "store.sqlite").string();
    demo::DemoStore::Open(path, {.seed = false});
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* add_set = nullptr;
    sqlite3_stmt* add_doc = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO document_sets (server_ref, name) VALUES (?1, ?2)", -1, &add_set, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO documents (server_ref, set_id, name, status, diagram_class, sheet_size)"
                       " VALUES (?1, ?2, ?3, 1 + ?4 % 4, 'PFD', 'IsoA3Wide')",
                       -1, &add_doc, nullptr);
    for (int s = 0; s < sets; ++s) {
      const std::string ref = "S" + std::to_string(s), name = "Set " + std::to_string(s);
      sqlite3_bind_text(add_set, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(add_set, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(add_set) != SQLITE_DONE) std::abort();
      sqlite3_reset(add_set);
    }
    for (int d = 0; d < kDocuments; ++d) {
      const std::string ref = "D" + std::to_string(d), name = "Drawing " + std::to_string(d);
      sqlite3_bind_text(add_doc, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(add_doc, 2, 1 + d % sets);
      sqlite3_bind_text(add_doc, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(add_doc, 4, d);
      if (sqlite3_step(add_doc) != SQLITE_DONE) std::abort();
      sqlite3_reset(add_doc);
    }
    sqlite3_finalize(add_set);
    sqlite3_finalize(add_doc);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    store = demo::DemoStore::Open(path, {.seed = false});
  }
  ~BigStore() {
    store.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::unique_ptr<demo::DemoStore> store;

 private:
  std::filesystem::path folder_;
};

void Message(benchmark::State& state, int sets) {
  BigStore big(sets);
  std::ostringstream out;
  demo::DemoHost host(*big.store, demo::Role::Author, nullptr, out);
  for (auto _ : state) benchmark::DoNotOptimize(host.WorkgroupMessage());
}

void BM_MessageOneSet(benchmark::State& state) { Message(state, 1); }
void BM_MessageManySets(benchmark::State& state) { Message(state, 5000); }
BENCHMARK(BM_MessageOneSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageManySets)->Unit(benchmark::kMillisecond);

std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.iterations > 0 && !run.error_occurred)
        Seconds()[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto m = Seconds().find("BM_MessageManySets"), b = Seconds().find("BM_MessageOneSet");
  if (m == Seconds().end() || b == Seconds().end()) return 0;
  const double ratio = m->second / b->second;
  std::printf("\nRatios (same run):\nworkgroup message, 5,000 sets vs 1 set  = %5.2f  (goal <= 1.5)%s\n", ratio,
              ratio <= 1.5 ? "" : "  MISSED");
  return 0;
}
