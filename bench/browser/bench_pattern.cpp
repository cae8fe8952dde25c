// The filter tests every document name against one pattern. A hostile
// pattern should cost about what the everyday prefix pattern costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/support/RecordingReporter.h"
#include "browser/NamePattern.h"

namespace {

constexpr int kNames = 100000;
constexpr size_t kNameLength = 60;

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    v.reserve(kNames);
    for (int i = 0; i < kNames; ++i) v.emplace_back(kNameLength, 'A');
    return v;
  }();
  return names;
}

void MatchAll(benchmark::State& state, const char* pattern) {
  const auto compiled = qn::NamePattern::Compile(pattern);
  const auto& names = Names();
  for (auto _ : state) {
    int hits = 0;
    for (const auto& name : names) hits += compiled.Matches(name);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_Prefix(benchmark::State& state) { MatchAll(state, "AAAA*"); }
void BM_WorstStars(benchmark::State& state) { MatchAll(state, "*A*A*A*A*A*A*B"); }
// The same stars with the B in the middle: the last run must be searched for
// along the whole name instead of being rejected at the end.
void BM_WorstStarsOpenEnd(benchmark::State& state) { MatchAll(state, "*A*A*A*A*A*A*B*"); }

BENCHMARK(BM_Prefix);
BENCHMARK(BM_WorstStars);
BENCHMARK(BM_WorstStarsOpenEnd);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qn::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& r = reporter.Seconds();
  const auto prefix = r.find("BM_Prefix");
  if (prefix == r.end() || prefix->second <= 0) return 0;
  for (const char* name : {"BM_WorstStars", "BM_WorstStarsOpenEnd"}) {
    const auto it = r.find(name);
    if (it == r.end()) continue;
    std::printf("%s / BM_Prefix = %.2f (goal <= 3 for BM_WorstStars)\n", name,
                it->second / prefix->second);
  }
  return 0;
}
