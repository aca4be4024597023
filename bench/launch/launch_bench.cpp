// Cost of the launch path with the runtime in record mode (nothing runs): an
// exported launch function called with a filled record, beside a bare call
// through a function pointer and beside the runtime's own part of the path
// (push, pop and launch by the same stub with the same arguments, replayed from
// the record). Counts the heap allocations and lock acquisitions of each.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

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

// Allocations and lock acquisitions per call of `call`, over kCountedCalls
// calls, as counters of `state`. Also warms the path up.
template <typename F>
void count_per_call(benchmark::State& state, F call) {
    if (!call_counters_work()) state.SkipWithError("allocations and locks cannot be counted in this process");
    const CallCounts start = call_counts();
    for (int i = 0; i < kCountedCalls; ++i) call();
    const CallCounts end = call_counts();
    state.counters["allocations_per_call"] = static_cast<double>(end.allocations - start.allocations) / kCountedCalls;
    state.counters["mutex_locks_per_call"] = static_cast<double>(end.mutex_locks - start.mutex_locks) / kCountedCalls;
    state.counters["rwlock_locks_per_call"] =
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
    count_per_call(state, call);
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

// The exported launch function of length n, recorded: the selection, the
// configuration push, the stub (pop, argument array) and the runtime's
// recording of the launch.
template <typename S>
void launch_function(benchmark::State& state, size_t n) {
    DeviceTransform<S> transform(n, kBatch);
    tuvexctl_set_record(kRecordRing);
    LaunchFunction* fn = transform.launch_function();
    const void* record = transform.record();
    benchmark::DoNotOptimize(fn);
    tuvexctl_reset_faults();
    fn(record, nullptr);  // the runtime resolves the kernel at its first launch
    auto call = [&] { fn(record, nullptr); };
    count_per_call(state, call);
    for (auto _ : state) call();
    tuvexctlRecord r;
    if (!last_launch(n, r) || runtime_faulted())
        state.SkipWithError("the recorded launch is not the transform's kernel");
    tuvexctl_set_record(0);
}

// The runtime's part of the same launch: push, pop and launch by the stub the
// launch function named, with the arguments it passed (replayed from the record).
template <typename S>
void runtime_part(benchmark::State& state, size_t n) {
    DeviceTransform<S> transform(n, kBatch);
    tuvexctl_set_record(kRecordRing);
    tuvexctl_reset_faults();
    transform.launch();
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
    const void* stub = r.stub;
    auto call = [&] {
        if (__tuvexPushCallConfiguration(r.grid, r.block, 0, r.stream) != 0) return;
        tuvexDim3 grid, block;
        size_t shared_mem;
        ituvexStream_t stream;
        __tuvexPopCallConfiguration(&grid, &block, &shared_mem, &stream);
        tuvexLaunchKernel(stub, grid, block, args, shared_mem, stream);
    };
    count_per_call(state, call);
    for (auto _ : state) call();
    if (!last_launch(n, r) || runtime_faulted())
        state.SkipWithError("the replayed launch is not the transform's kernel");
    tuvexctl_set_record(0);
}

template <typename S>
void register_length(size_t n) {
    const std::string suffix = std::string(sizeof(S) == sizeof(float) ? "single/" : "double/") + std::to_string(n);
    benchmark::RegisterBenchmark(("launch/function/" + suffix).c_str(),
                                 [n](benchmark::State& s) { launch_function<S>(s, n); });
    benchmark::RegisterBenchmark(("launch/runtime_part/" + suffix).c_str(),
                                 [n](benchmark::State& s) { runtime_part<S>(s, n); });
}

}  // namespace
}  // namespace vantor::bench

int main(int argc, char** argv) {
    using namespace vantor::bench;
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
