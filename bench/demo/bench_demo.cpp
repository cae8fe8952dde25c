// The demo host's workgroup message, built on every refresh, over a store of
// 100,000 documents spread over 5,000 document sets, against the same
// documents in a single set: the message must cost what its documents cost,
// whatever the number of sets. Beside it the same message written as text,
// and the read of the rows alone. The ratios are printed at the end.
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

#include "bench/demo/BigStore.h"
#include "bench/support/RecordingReporter.h"
#include "tools/demo/DemoHost.h"

namespace {

using namespace qn;
using bench::BigStore;

void Message(benchmark::State& state, int sets) {
  BigStore big(sets);
  std::ostringstream out;
  demo::DemoHost host(*big.store, demo::Role::Author, nullptr, out);
  for (auto _ : state) benchmark::DoNotOptimize(host.WorkgroupMessage());
}

// The same message written as text, straight from the rows; and the read of
// the rows alone, which both writers make.
void BM_MessageTextOneSet(benchmark::State& state) {
  BigStore big(1);
  std::ostringstream out;
  demo::DemoHost host(*big.store, demo::Role::Author, nullptr, out);
  for (auto _ : state) benchmark::DoNotOptimize(host.WorkgroupText());
}
void BM_RowsOneSet(benchmark::State& state) {
  BigStore big(1);
  for (auto _ : state) {
    size_t bytes = 0;
    big.store->ForEachDocument([&](const demo::DocumentView& d) { bytes += d.name.size() + d.server_ref.size(); });
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_MessageOneSet(benchmark::State& state) { Message(state, 1); }
void BM_MessageManySets(benchmark::State& state) { Message(state, 5000); }
BENCHMARK(BM_MessageOneSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageManySets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageTextOneSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsOneSet)->Unit(benchmark::kMillisecond);

qn::bench::RecordingReporter& Reporter() {
  static qn::bench::RecordingReporter reporter;
  return reporter;
}

// The seconds an iteration of each benchmark took, once they have run.
const std::map<std::string, double>& Seconds() { return Reporter().Seconds(); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&Reporter());
  benchmark::Shutdown();
  const auto m = Seconds().find("BM_MessageManySets"), b = Seconds().find("BM_MessageOneSet");
  if (m == Seconds().end() || b == Seconds().end()) return 0;
  const double ratio = m->second / b->second;
  std::printf("\nRatios (same run):\nworkgroup message, 5,000 sets vs 1 set  = %5.2f  (goal <= 1.5)%s\n", ratio,
              ratio <= 1.5 ? "" : "  MISSED");
  const auto t = Seconds().find("BM_MessageTextOneSet"), r = Seconds().find("BM_RowsOneSet");
  if (t != Seconds().end()) std::printf("message as text vs as a DOM            = %5.2f\n", t->second / b->second);
  if (r != Seconds().end()) std::printf("reading the rows alone vs the DOM       = %5.2f\n", r->second / b->second);
  return 0;
}
