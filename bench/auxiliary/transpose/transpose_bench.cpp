// Throughput of the transposes on the CPU device in GB/s (bytes read plus bytes
// written), on one host thread and on all of them, beside a plain copy of the
// same bytes by as many threads: the memory system's limit for moving them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "auxiliary/transpose/transpose.h"
#include "device_buffer.h"
#include "transpose_steps.h"
#include "record_builder.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace vantor::bench {
namespace {

// A square matrix of 2048 x 2048 elements: 32 MiB in single precision, 64 MiB
// in double, far beyond the caches.
constexpr size_t kEdge = 2048;

// 0: one host thread; 1: one per core.
unsigned threads_of(int64_t all) { return all != 0 ? std::thread::hardware_concurrency() : 1; }

template <typename S>
void report(benchmark::State& state, size_t bytes_moved, unsigned threads) {
    state.counters["GB/s"] = benchmark::Counter(static_cast<double>(bytes_moved), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = threads;
    state.SetLabel(sizeof(S) == 8 ? "double" : "single");
}

// One transpose of the matrix through the transpose launch; the layouts,
// twiddle levels (from the large-1D size) and precision as the case says.
template <typename S>
void transpose(benchmark::State& state, bool planar, size_t large1D) {
    using T = TUVEX_vector_type<S, 2u>;
    const unsigned threads = threads_of(state.range(0));
    tuvexctl_set_host_threads(threads);
    const size_t n = kEdge * kEdge;
    testhost::DeviceBuffer<T> in(n), out(n);
    testhost::DeviceBuffer<S> in_re(planar ? n : 1), in_im(planar ? n : 1), out_re(planar ? n : 1),
        out_im(planar ? n : 1);
    const auto table = testhost::large_twiddles<S>(large1D == 0 ? 1 : large1D);
    testhost::DeviceBuffer<T> twiddles(table.size());
    twiddles.upload(table);
    testhost::KernelArgs args({kEdge, kEdge}, {1, kEdge}, n, {1, kEdge}, n);
    testhost::NodeFields node;
    node.length = {kEdge, kEdge};
    node.in_stride = node.out_stride = {1, kEdge};
    node.in_dist = node.out_dist = n;
    node.precision = sizeof(S) == 8 ? 1 : 0;
    node.in_array_type = node.out_array_type = planar ? 1 : 0;
    node.large1D = large1D;
    node.large_twiddles = twiddles.get();
    node.kernel_args = args.device();
    testhost::RecordFields rec;
    rec.buf_in[0] = planar ? static_cast<void*>(in_re.get()) : in.get();
    rec.buf_in[1] = in_im.get();
    rec.buf_out[0] = planar ? static_cast<void*>(out_re.get()) : out.get();
    rec.buf_out[1] = out_im.get();
    testhost::LaunchRecordImage image(node, rec);
    for (auto _ : state) {
        vantor_internal_transpose_var2(image.data(), nullptr);
        tuvexDeviceSynchronize();
    }
    report<S>(state, 2 * n * sizeof(T), threads);
    tuvexctl_set_host_threads(0);
}

// The same bytes copied by `threads` threads, each a contiguous share.
template <typename S>
void plain_copy(benchmark::State& state) {
    using T = TUVEX_vector_type<S, 2u>;
    const unsigned threads = threads_of(state.range(0));
    const size_t bytes = kEdge * kEdge * sizeof(T);
    std::vector<char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::vector<std::thread> pool;
        const size_t share = (bytes + threads - 1) / threads;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                const size_t begin = std::min(bytes, t * share), end = std::min(bytes, begin + share);
                std::memcpy(to.data() + begin, from.data() + begin, end - begin);
            });
        for (auto& th : pool) th.join();
        benchmark::DoNotOptimize(to.data());
    }
    report<S>(state, 2 * bytes, threads);
}

void single_interleaved(benchmark::State& s) { transpose<float>(s, false, 0); }
void double_interleaved(benchmark::State& s) { transpose<double>(s, false, 0); }
void single_planar(benchmark::State& s) { transpose<float>(s, true, 0); }
void single_interleaved_3_twiddle_levels(benchmark::State& s) { transpose<float>(s, false, kEdge * kEdge); }
void single_copy(benchmark::State& s) { plain_copy<float>(s); }
void double_copy(benchmark::State& s) { plain_copy<double>(s); }

#define VANTOR_BENCH_CASE(f) \
    BENCHMARK(f)->ArgName("all_threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()
VANTOR_BENCH_CASE(single_copy);
VANTOR_BENCH_CASE(single_interleaved);
VANTOR_BENCH_CASE(single_planar);
VANTOR_BENCH_CASE(single_interleaved_3_twiddle_levels);
VANTOR_BENCH_CASE(double_copy);
VANTOR_BENCH_CASE(double_interleaved);
#undef VANTOR_BENCH_CASE

}  // namespace
}  // namespace vantor::bench

BENCHMARK_MAIN();
