// Start-up work that every request pays before it is read: filling the registries. Each
// process does this once, so the figures here are per request.
#include <benchmark/benchmark.h>

#include "service/TypeRegistry.h"

namespace {

// The built-in type set, as the type registry's first use creates it.
void BM_BuiltInTypeSet(benchmark::State& state) {
  for (auto _ : state) {
    norvo::TRemotableTypeRegistry registry;
    benchmark::DoNotOptimize(registry.Entries().size());
  }
}
BENCHMARK(BM_BuiltInTypeSet);

}  // namespace
