// The cost of one call through the binary interface, by dispatch id and by
// name (the name looked up, then the call), against the same property read
// straight from the C++ component in the same run. Goal: by id within 1.1x
// of 37 ns and by name within 1.1x of 95 ns on the machine where those were
// measured; the ratios to the direct call compare runs across machines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/support/RecordingReporter.h"
#include "component/QNDocManager.h"
#include "component/server/QN380DocumentManager.h"
#include "component/server/ServerObjects.h"
#include "platform/dispatch/Binary.h"

namespace {

using namespace qn;

qn_dispatch* Manager() {
  static qn_dispatch* manager = [] {
    QNSetWindowPlatform(QN_WINDOWS_NONE);
    static const qn_guid clsid = QN_CLSID_QNDOCMANAGER;
    void* f = nullptr;
    DllGetClassObject(&clsid, &binary::kIidClassFactory, &f);
    auto* factory = static_cast<qn_class_factory*>(f);
    void* object = nullptr;
    factory->vtbl->create_instance(factory, nullptr, &binary::kIidDispatch, &object);
    factory->vtbl->release(binary::AsUnknown(factory));
    return static_cast<qn_dispatch*>(object);
  }();
  return manager;
}

void BM_DirectCall(benchmark::State& state) {
  QNDocManager* m = server::DocManagerOf(Manager());
  for (auto _ : state) benchmark::DoNotOptimize(m->AllowCreate());
}

void BM_ById(benchmark::State& state) {
  qn_dispatch* d = Manager();
  qn_args none{nullptr, 0};
  for (auto _ : state) {
    qn_value result{};
    qn_exception e{};
    uint32_t bad = 0;
    benchmark::DoNotOptimize(d->vtbl->invoke(d, QN_DISPID_ALLOWCREATE, 1033, QN_INVOKE_GET, &none, &result, &e, &bad));
    benchmark::DoNotOptimize(result.u.boolean);
  }
}

void BM_ByName(benchmark::State& state) {
  qn_dispatch* d = Manager();
  static const char16_t name[] = u"AllowCreate";
  qn_args none{nullptr, 0};
  for (auto _ : state) {
    int32_t id = 0;
    d->vtbl->id_of_name(d, reinterpret_cast<const uint16_t*>(name), 11, 1033, &id);
    qn_value result{};
    qn_exception e{};
    uint32_t bad = 0;
    benchmark::DoNotOptimize(d->vtbl->invoke(d, id, 1033, QN_INVOKE_GET, &none, &result, &e, &bad));
    benchmark::DoNotOptimize(result.u.boolean);
  }
}

// A call with an argument to convert and check: Name put with a text.
void BM_ByIdWithArgument(benchmark::State& state) {
  qn_dispatch* d = Manager();
  qn_value arg{};
  arg.kind = QN_KIND_TEXT;
  arg.u.text = binary::NewText("Plant");
  qn_args args{&arg, 1};
  for (auto _ : state) {
    qn_exception e{};
    uint32_t bad = 0;
    benchmark::DoNotOptimize(d->vtbl->invoke(d, QN_DISPID_NAME, 1033, QN_INVOKE_PUT, &args, nullptr, &e, &bad));
  }
  qn_value_clear(&arg);
}

BENCHMARK(BM_DirectCall);
BENCHMARK(BM_ById);
BENCHMARK(BM_ByName);
BENCHMARK(BM_ByIdWithArgument);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  Manager()->vtbl->release(binary::AsUnknown(Manager()));

  const auto& r = reporter.Seconds();
  const auto direct = r.find("BM_DirectCall");
  if (direct == r.end() || direct->second <= 0) return 0;
  for (const char* name : {"BM_ById", "BM_ByName", "BM_ByIdWithArgument"}) {
    const auto it = r.find(name);
    if (it != r.end()) std::printf("%s / BM_DirectCall = %.1f (%.1f ns)\n", name, it->second / direct->second, it->second * 1e9);
  }
  return 0;
}
