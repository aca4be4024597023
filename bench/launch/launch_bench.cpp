// Cost of the launch path with the runtime in record mode (nothing runs): an
// exported launch function called with a filled record, and the runtime's own
// part of the same path (push, pop and launch by the same stub with the same
// arguments, replayed from the record), measured in one run that alternates the
// two; beside them a bare call through a function pointer. Counts the heap
// allocations and lock acquisitions of each.
//
// Options of this binary, read before Google Benchmark's own:
//   --launch_core=N   core the benchmark thread is pinned to (default: the last
//                     core this process may run on; -1: not pinned)
//   --launch_pairs=N  pairs timed per launch function (default 5000)
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fft/device_transform.h"
#include "call_counters.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace vantor::bench {
namespace {

// Enough transforms for several workgroups; the record names them, nothing runs.
constexpr size_t kBatch = 64;
constexpr size_t kRecordRing = 1024;

// The argument offsets of the in-place interleaved layout's segment: twiddles,
// dim, lengths, stride, batch, load_cb_fn, load_cb_data, load_cb_lds_bytes,
// store_cb_fn, store_cb_data, buffer.
constexpr uint32_t kInPlaceOffsets[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80};

// Calls counted apart from the timed loop, so that the benchmark framework's
// own bookkeeping around the loop does not show in the counts.
constexpr int kCountedCalls = 100000;

// Calls per timed batch: some 5 µs of launches, long against the clock's own
// cost (some 1 ns per call here, in both halves of a pair alike) and resolution.
constexpr int kCallsPerBatch = 32;
// Batches of each of the two callables in one pair, alternating.
constexpr int kBatchesPerHalf = 8;
// Pairs timed and thrown away before the measured ones.
constexpr int kWarmUpPairs = 200;

int pairs_per_function = 5000;

// Allocations and lock acquisitions per call of `call`, over kCountedCalls
// calls, as counters of `state` named `prefix` + what was counted. Also warms
// the path up.
template <typename F>
void count_per_call(benchmark::State& state, const std::string& prefix, F call) {
    if (!call_counters_work()) state.SkipWithError("allocations and locks cannot be counted in this process");
    const CallCounts start = call_counts();
    for (int i = 0; i < kCountedCalls; ++i) call();
    const CallCounts end = call_counts();
    state.counters[prefix + "allocations_per_call"] =
        static_cast<double>(end.allocations - start.allocations) / kCountedCalls;
    state.counters[prefix + "mutex_locks_per_call"] =
        static_cast<double>(end.mutex_locks - start.mutex_locks) / kCountedCalls;
    state.counters[prefix + "rwlock_locks_per_call"] =
        static_cast<double>(end.rwlock_locks - start.rwlock_locks) / kCountedCalls;
}

bool runtime_faulted() {
    for (int f = 0; f < tuvexctlFaultCount; ++f)
        if (tuvexctl_fault_count(static_cast<tuvexctlFault>(f)) != 0) return true;
    return false;
}

__attribute__((noinline)) void empty_launch(const void* record, void* result) {
    benchmark::DoNotOptimize(record);
    benchmark::DoNotOptimize(result);
}

// A call through a function pointer with the launch-function signature, to a
// function that does nothing.
void bare_call(benchmark::State& state) {
    LaunchFunction* fn = &empty_launch;
    benchmark::DoNotOptimize(fn);
    const int dummy = 0;
    auto call = [&] { fn(&dummy, nullptr); };
    count_per_call(state, "", call);
    for (auto _ : state) call();
}

// The last record of the log, which must be the launch of the transform's kernel.
bool last_launch(size_t n, tuvexctlRecord& out) {
    const size_t count = tuvexctl_record_count();
    if (count == 0 || !tuvexctl_record_get(count - 1, &out)) return false;
    const std::string expected = "fft_fwd_ip_len" + std::to_string(n);
    return out.kind == tuvexctlRecordLaunch && out.status == tuvexSuccess && out.device_name &&
           std::strstr(out.device_name, expected.c_str()) != nullptr;
}

// Nanoseconds per call of kCallsPerBatch calls of `call`.
template <typename F>
double time_batch(F& call) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCallsPerBatch; ++i) call();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / kCallsPerBatch;
}

// One pair: kBatchesPerHalf batches of `a` and as many of `b`, alternating,
// `a` first. Each half's figure is its fastest batch: an interrupt, or the
// virtual core's being descheduled, only adds time, and seldom hits every
// batch of a half.
template <typename A, typename B>
void time_pair(A& a, B& b, double& a_ns, double& b_ns) {
    a_ns = b_ns = std::numeric_limits<double>::infinity();
    for (int i = 0; i < kBatchesPerHalf; ++i) {
        a_ns = std::min(a_ns, time_batch(a));
        b_ns = std::min(b_ns, time_batch(b));
    }
}

// The q-quantile of `v` (sorted here), interpolated between neighbours.
double quantile(std::vector<double>& v, double q) {
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const size_t below = static_cast<size_t>(at);
    if (below + 1 >= v.size()) return v.back();
    return v[below] + (at - static_cast<double>(below)) * (v[below + 1] - v[below]);
}

// The exported launch function of length n, recorded (the selection, the
// configuration push, the stub's pop and argument array, the runtime's
// recording of the launch), and the runtime's part of the same launch alone
// (push, pop and launch by the stub the launch function named, with the
// arguments it passed, replayed from the record).
//
// The two are timed in turn within each pair (see time_pair), and each pair
// gives one difference: the system's part. A pair lasts some 70 µs, so both of
// its halves meet the same state of the machine (clock frequency, neighbours
// on the shared caches), which two separate runs do not; which half starts
// alternates from pair to pair. Google Benchmark times one callable per
// benchmark and reports its mean, which cannot pair two: its loop runs once
// here around a plain timed loop, and the figures are its counters.
template <typename S>
void launch_pair(benchmark::State& state, size_t n) {
    DeviceTransform<S> transform(n, kBatch);
    tuvexctl_set_record(kRecordRing);
    tuvexctl_reset_faults();
    LaunchFunction* fn = transform.launch_function();
    const void* record = transform.record();
    benchmark::DoNotOptimize(fn);
    fn(record, nullptr);  // the runtime resolves the kernel at its first launch
    tuvexctlRecord r;
    if (!last_launch(n, r)) {
        state.SkipWithError("the recorded launch is not the transform's kernel");
        tuvexctl_set_record(0);
        return;
    }
    unsigned char segment[TUVEXCTL_MAX_ARG_BYTES];
    std::memcpy(segment, r.args, sizeof(segment));
    void* args[std::size(kInPlaceOffsets)];
    for (size_t i = 0; i < std::size(kInPlaceOffsets); ++i) args[i] = segment + kInPlaceOffsets[i];
    const tuvexctlRecord replayed = r;

    auto whole = [&] { fn(record, nullptr); };
    auto runtime = [&] {
        if (__tuvexPushCallConfiguration(replayed.grid, replayed.block, 0, replayed.stream) != 0) return;
        tuvexDim3 grid, block;
        size_t shared_mem;
        ituvexStream_t stream;
        __tuvexPopCallConfiguration(&grid, &block, &shared_mem, &stream);
        tuvexLaunchKernel(replayed.stub, grid, block, args, shared_mem, stream);
    };

    count_per_call(state, "", whole);
    if (!last_launch(n, r)) state.SkipWithError("the recorded launch is not the transform's kernel");
    count_per_call(state, "runtime_", runtime);
    if (!last_launch(n, r)) state.SkipWithError("the replayed launch is not the transform's kernel");

    const size_t pairs = static_cast<size_t>(pairs_per_function);
    std::vector<double> whole_ns(pairs), runtime_ns(pairs), system_ns(pairs);
    for (auto _ : state) {
        for (int p = 0; p < kWarmUpPairs; ++p) time_pair(whole, runtime, whole_ns[0], runtime_ns[0]);
        for (size_t p = 0; p < pairs; ++p) {
            if (p % 2 == 0)
                time_pair(whole, runtime, whole_ns[p], runtime_ns[p]);
            else
                time_pair(runtime, whole, runtime_ns[p], whole_ns[p]);
            system_ns[p] = whole_ns[p] - runtime_ns[p];
        }
    }
    if (runtime_faulted()) state.SkipWithError("the runtime reported a fault during the timed calls");
    tuvexctl_set_record(0);

    state.counters["core"] = sched_getcpu();
    state.counters["pairs"] = static_cast<double>(pairs);
    state.counters["calls_per_batch"] = kCallsPerBatch;
    state.counters["batches_per_half"] = kBatchesPerHalf;
    state.counters["nonpositive_pairs"] =
        static_cast<double>(std::count_if(system_ns.begin(), system_ns.end(), [](double d) { return d <= 0; }));
    state.counters["whole_ns_median"] = quantile(whole_ns, 0.5);
    state.counters["runtime_ns_median"] = quantile(runtime_ns, 0.5);
    state.counters["system_ns_min"] = quantile(system_ns, 0.0);
    state.counters["system_ns_p10"] = quantile(system_ns, 0.1);
    state.counters["system_ns_median"] = quantile(system_ns, 0.5);
    state.counters["system_ns_p90"] = quantile(system_ns, 0.9);
    state.counters["system_ns_max"] = quantile(system_ns, 1.0);
}

template <typename S>
void register_length(size_t n) {
    const std::string suffix = std::string(sizeof(S) == sizeof(float) ? "single/" : "double/") + std::to_string(n);
    benchmark::RegisterBenchmark(("launch/paired/" + suffix).c_str(),
                                 [n](benchmark::State& s) { launch_pair<S>(s, n); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

// The value of option `name` (`--name=value`), removed from argv; null when absent.
const char* take_option(int& argc, char** argv, std::string_view name) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.size() > name.size() + 3 && arg.substr(0, 2) == "--" && arg.substr(2, name.size()) == name &&
            arg[name.size() + 2] == '=') {
            const char* value = argv[i] + name.size() + 3;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            return value;
        }
    }
    return nullptr;
}

// The last core of the calling thread's affinity mask, or -1.
int last_allowed_core() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return -1;
    for (int c = CPU_SETSIZE - 1; c >= 0; --c)
        if (CPU_ISSET(c, &set)) return c;
    return -1;
}

// Pins the calling thread, which runs the benchmarks, to `core`. It is the
// process's only thread: the runtime in record mode queues nothing and starts
// no thread of its own.
bool pin_to(int core) {
    if (core >= CPU_SETSIZE) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    return sched_setaffinity(0, sizeof(set), &set) == 0;
}

}  // namespace
}  // namespace vantor::bench

int main(int argc, char** argv) {
    using namespace vantor::bench;
    int core = last_allowed_core();
    if (const char* v = take_option(argc, argv, "launch_core")) core = std::atoi(v);
    if (const char* v = take_option(argc, argv, "launch_pairs")) pairs_per_function = std::max(1, std::atoi(v));
    if (core >= 0 && !pin_to(core)) {
        std::fprintf(stderr, "launch_bench: cannot pin the benchmark thread to core %d\n", core);
        return 1;
    }
    benchmark::AddCustomContext("launch_core", core >= 0 ? std::to_string(core) : "not pinned");
    benchmark::AddCustomContext("launch_pairs", std::to_string(pairs_per_function));
    benchmark::AddCustomContext("launch_calls_per_batch", std::to_string(kCallsPerBatch));
    benchmark::AddCustomContext("launch_batches_per_half", std::to_string(kBatchesPerHalf));
    benchmark::AddCustomContext("launch_warm_up_pairs", std::to_string(kWarmUpPairs));
    benchmark::RegisterBenchmark("launch/bare_call", bare_call);
    for (size_t n : {81, 1024}) {
        register_length<float>(n);
        register_length<double>(n);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
