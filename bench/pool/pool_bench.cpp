// The pool constructor's run time (goal: under 100 microseconds): the 624
// insertions, with their node and factor allocations and the map's growth
// from one bucket, as the host library runs it once before its first lookup.
#include <benchmark/benchmark.h>

#include <new>

#include "pool/function_pool.h"

namespace {

// The constructor alone: the pool is destroyed outside the timed part.
void BM_PoolConstructor(benchmark::State& state) {
    alignas(function_pool) unsigned char storage[sizeof(function_pool)];
    for (auto _ : state) {
        auto* pool = new (storage) function_pool;
        benchmark::DoNotOptimize(pool);
        state.PauseTiming();
        pool->~function_pool();
        state.ResumeTiming();
    }
    state.counters["entries"] = 624;
}
BENCHMARK(BM_PoolConstructor)->Unit(benchmark::kMicrosecond);

// Construction and destruction together: the pool's whole life in the host.
void BM_PoolConstructAndDestroy(benchmark::State& state) {
    for (auto _ : state) {
        function_pool pool;
        benchmark::DoNotOptimize(pool.kernel_map.size());
    }
}
BENCHMARK(BM_PoolConstructAndDestroy)->Unit(benchmark::kMicrosecond);

}  // namespace
