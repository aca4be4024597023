// Speed of the CPU device runtime: the cost of one work-item passing one
// barrier, the speed-up of a compute-bound kernel from one host thread to all,
// and the launch path (push, stub, launch) in record mode.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>
#include <vector>

#include "kernel_codes.h"
#include "test_kernels.h"
#include "workgroup_runner.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace tuvex::test {
namespace {

constexpr uint32_t kBlock = 256;
constexpr uint32_t kGroups = 1000;
constexpr uint64_t kBarriers = 8;

template <typename... P, typename... A>
void launch(void (*stub)(P...), uint32_t grid, uint32_t block, A... args) {
    if (__tuvexPushCallConfiguration({grid, 1, 1}, {block, 1, 1}, 0, nullptr) == 0) stub(static_cast<P>(args)...);
}

void set_mode(tuvexctlExecutor executor, unsigned threads) {
    tuvexctl_set_record(0);
    tuvexctl_set_executor(executor);
    tuvexctl_set_host_threads(threads);
}

// 256 work-items, 8 barriers, 1,000 workgroups; the counter is the time of one
// work-item passing one barrier on one host thread (wall time x threads).
void barrier_cost(benchmark::State& state, tuvexctlExecutor executor, unsigned threads, tuvexctlOrder order) {
    set_mode(executor, threads);
    tuvexctl_set_order(order, 1);
    std::chrono::duration<double, std::nano> elapsed{0};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        launch(&TUVEX_STUB_NAME(barriers_only), kGroups, kBlock, kBarriers);
        tuvexDeviceSynchronize();
        elapsed += std::chrono::steady_clock::now() - start;
    }
    const double passes = double(kGroups) * kBlock * kBarriers * state.iterations();
    const unsigned used = executor == tuvexctlExecutorInOrder ? 1 : tuvexctl_host_threads();
    state.counters["ns_per_item_barrier"] = elapsed.count() * used / passes;
    state.counters["threads"] = used;
    tuvexctl_set_order(tuvexctlOrderInOrder, 0);
}
BENCHMARK_CAPTURE(barrier_cost, in_order_executor, tuvexctlExecutorInOrder, 1, tuvexctlOrderInOrder)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(barrier_cost, one_thread, tuvexctlExecutorThreaded, 1, tuvexctlOrderInOrder)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(barrier_cost, one_thread_random_order, tuvexctlExecutorThreaded, 1, tuvexctlOrderRandom)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(barrier_cost, all_threads, tuvexctlExecutorThreaded, 0, tuvexctlOrderInOrder)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The same workgroups run directly by one thread's workgroup runner, without
// streams or pool: the fiber switching alone, timed as this thread's CPU time.
void barrier_cost_runner(benchmark::State& state) {
    const uint32_t block = static_cast<uint32_t>(state.range(0));
    const rt::KernelCode code = code_of<&barriers_only>("barriers_only", 0, block);
    const std::vector<std::byte> kernarg = kernarg_of(code, kBarriers);
    rt::KernelLaunch launch;
    launch.entry = code.entry;
    launch.kernarg = kernarg.data();
    launch.grid = {kGroups, 1, 1};
    launch.block = {block, 1, 1};
    rt::WorkgroupRunner& runner = rt::WorkgroupRunner::for_this_thread();
    for (auto _ : state) {
        for (uint32_t g = 0; g < kGroups; ++g) runner.run(launch, g);
    }
    state.counters["ns_per_item_barrier"] = benchmark::Counter(
        double(kGroups) * block * kBarriers, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(barrier_cost_runner)->Arg(kBlock)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

double process_cpu_seconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// A compute-bound kernel (no barriers) on 1 to all host threads: compare the
// times for the speed-up.
void compute_scaling(benchmark::State& state) {
    const unsigned threads = static_cast<unsigned>(state.range(0));
    set_mode(tuvexctlExecutorThreaded, threads);
    constexpr uint32_t groups = 1024, block = 256;
    void* out = nullptr;
    tuvexMalloc(&out, size_t{groups} * block * sizeof(uint64_t));
    // The process's CPU time beside the wall time: on a machine shared with other
    // work, CPU seconds per launch that stay flat while the wall time does not
    // shrink mean the cores were busy elsewhere, not that the pool lost time.
    const double cpu_before = process_cpu_seconds();
    for (auto _ : state) {
        launch(&TUVEX_STUB_NAME(hash_rounds), groups, block, uint64_t{2000}, static_cast<uint64_t*>(out));
        tuvexDeviceSynchronize();
    }
    state.counters["cpu_s_per_launch"] = (process_cpu_seconds() - cpu_before) / state.iterations();
    tuvexFree(out);
    state.counters["threads"] = tuvexctl_host_threads();
}
BENCHMARK(compute_scaling)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(std::max(1u, std::thread::hardware_concurrency()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Push, stub (pop, argument pointers) and launch, recorded instead of run.
void launch_path_recorded(benchmark::State& state) {
    set_mode(tuvexctlExecutorThreaded, 0);
    // A ring that stays in cache: the launch path is measured, not the memory
    // bandwidth of a long log.
    tuvexctl_set_record(1024);
    uint64_t value = 0;
    for (auto _ : state) {
        launch(&TUVEX_STUB_NAME(mixed_args), 4, 64, static_cast<const uint64_t*>(&value), uint32_t{1}, uint64_t{2},
               &value);
    }
    tuvexctl_set_record(0);
    if (tuvexctl_fault_count(tuvexctlFaultLookupFailed) || tuvexctl_fault_count(tuvexctlFaultUnknownStub))
        state.SkipWithError("the kernel was not found");
}
BENCHMARK(launch_path_recorded);

}  // namespace
}  // namespace tuvex::test
