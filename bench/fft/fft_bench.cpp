// Throughput of batched in-place forward 1D transforms, of the large transform
// of 10,000 points composed of two block passes, and of 2D transforms of a few
// size pairs: the CPU device through the exported launch functions beside FFTW
// (FFTW_MEASURE plans; its 2D transform for the pairs) on the same data,
// single-threaded and with the device's thread count. fft_report.py turns the
// JSON output into the ratio tables.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/fft/bench_lengths.h"
#include "bench/fft/device_transform.h"
#include "bench/fft/fftw_api.h"
#include "bench/fft/large_transform.h"
#include "bench/fft/twod_transform.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace vantor::bench {
namespace {

// Elements per batch: 8 MiB of single- or 16 MiB of double-precision data, more
// than the cores' own caches hold, and at least 256 transforms at every length.
constexpr size_t kElements = size_t{1} << 20;

template <typename S>
using Elem = TUVEX_vector_type<S, 2u>;

template <typename S>
const char* precision_name() {
    return sizeof(S) == sizeof(float) ? "single" : "double";
}

// The input of one length (or size pair: `second` above 1) and precision and
// FFTW's result on it (an estimate plan, used only to check that every timed
// variant computed the transform).
template <typename S>
struct Case {
    size_t n;  // elements per transform
    size_t first, second;
    size_t batch;
    std::vector<Elem<S>> input;
    std::vector<Elem<S>> expected;

    explicit Case(size_t length, size_t second_length = 1)
        : n(length * second_length), first(length), second(second_length), batch(kElements / n),
          input(n * batch), expected(n * batch) {
        std::mt19937_64 random(n);
        std::uniform_real_distribution<S> uniform(-1, 1);
        for (auto& e : input) e = {uniform(random), uniform(random)};
        std::vector<Elem<S>> work(input);
        auto plan = make_plan(work.data(), expected.data(), FFTW_ESTIMATE);
        Fftw<S>::execute(plan);
        Fftw<S>::destroy(plan);
    }

    size_t bytes() const { return input.size() * sizeof(Elem<S>); }

    auto make_plan(void* in, void* out, unsigned flags) const {
        return second > 1 ? Fftw<S>::plan_batch_2d(first, second, batch, in, out, flags)
                          : Fftw<S>::plan_batch(n, batch, in, out, flags);
    }

    // Relative L2 distance of `out` from FFTW's result, within what the
    // precision allows: a variant that computed something else fails the run.
    bool matches(const Elem<S>* out) const {
        long double diff = 0, norm = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const long double dx = out[i].x - expected[i].x, dy = out[i].y - expected[i].y;
            diff += dx * dx + dy * dy;
            norm += static_cast<long double>(expected[i].x) * expected[i].x +
                    static_cast<long double>(expected[i].y) * expected[i].y;
        }
        const long double bound = sizeof(S) == sizeof(float) ? 1e-5L : 1e-13L;
        return std::sqrt(diff / norm) < bound;
    }
};

template <typename S>
const Case<S>& case_of(size_t n, size_t second = 1) {
    static std::map<std::pair<size_t, size_t>, std::unique_ptr<Case<S>>> cases;
    auto& c = cases[{n, second}];
    if (!c) c = std::make_unique<Case<S>>(n, second);
    return *c;
}

// CPU time of the whole process (every thread), in seconds: on a shared machine
// it counts only what ran, where wall time also counts waiting for a core.
double process_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Process CPU time of the timed part of every iteration, accumulated by the caller.
void set_cpu_counter(benchmark::State& state, double cpu_seconds, size_t batch) {
    state.counters["cpu_us_per_transform"] =
        cpu_seconds * 1e6 / static_cast<double>(std::max<int64_t>(state.iterations(), 1)) / static_cast<double>(batch);
}

template <typename S>
void set_counters(benchmark::State& state, const Case<S>& c, unsigned threads) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.batch));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * c.bytes()));  // read and written once
    state.counters["length"] = static_cast<double>(c.n);
    if (c.second > 1) {
        state.counters["n1"] = static_cast<double>(c.first);
        state.counters["n2"] = static_cast<double>(c.second);
    }
    state.counters["batch"] = static_cast<double>(c.batch);
    state.counters["threads"] = threads;
}

// Every variant starts each iteration from the same input; the copy is not timed.
template <typename S>
void fftw_batch(benchmark::State& state, size_t n, unsigned threads, size_t second = 1) {
    const Case<S>& c = case_of<S>(n, second);
    auto* data = static_cast<Elem<S>*>(Fftw<S>::alloc(c.bytes()));
    Fftw<S>::plan_with_threads(static_cast<int>(threads));
    auto plan = c.make_plan(data, data, FFTW_MEASURE);
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(data, c.input.data(), c.bytes());
        state.ResumeTiming();
        const double start = process_cpu_seconds();
        Fftw<S>::execute(plan);
        cpu += process_cpu_seconds() - start;
    }
    set_cpu_counter(state, cpu, c.batch);
    if (!c.matches(data)) state.SkipWithError("FFTW's result differs from its estimate plan's");
    Fftw<S>::destroy(plan);
    Fftw<S>::release(data);
    set_counters(state, c, threads);
}

// Times `transform` (DeviceTransform or LargeTransform) on the case's input
// with the host threads set before; then back to the default.
template <typename S, typename Transform>
void time_device(benchmark::State& state, const Case<S>& c, Transform& transform) {
    transform.launch();  // the first launch starts the host threads
    tuvexDeviceSynchronize();
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        transform.upload(c.input);
        state.ResumeTiming();
        const double start = process_cpu_seconds();
        transform.launch();
        tuvexDeviceSynchronize();
        cpu += process_cpu_seconds() - start;
    }
    set_cpu_counter(state, cpu, c.batch);
    if (!c.matches(transform.download().data())) state.SkipWithError("the device's result differs from FFTW's");
    set_counters(state, c, tuvexctl_host_threads());
    tuvexctl_set_host_threads(0);
}

// threads 0: the device's default, one host thread per core. A second length
// above 1 runs the pair's 2D transforms.
template <typename S>
void device_batch(benchmark::State& state, size_t n, unsigned threads, size_t second = 1) {
    const Case<S>& c = case_of<S>(n, second);
    tuvexctl_set_host_threads(threads);
    if (second > 1) {
        DeviceTwoD<S> transform(n, second, c.batch);
        time_device(state, c, transform);
    } else {
        DeviceTransform<S> transform(n, c.batch);
        time_device(state, c, transform);
    }
}

// The large transform of 10,000 points composed of a block-column and a
// block-row pass.
template <typename S>
void large_batch(benchmark::State& state, unsigned threads) {
    const Case<S>& c = case_of<S>(LargeTransform<S>::kLength);
    tuvexctl_set_host_threads(threads);
    LargeTransform<S> transform(c.batch);
    time_device(state, c, transform);
}

// Reads and writes the batch's bytes once, on one thread: the memory traffic of
// a transform with no arithmetic.
template <typename S>
void copy_batch(benchmark::State& state) {
    const Case<S>& c = case_of<S>(1024);
    std::vector<Elem<S>> data(c.input.size());
    for (auto _ : state) {
        std::memcpy(data.data(), c.input.data(), c.bytes());
        benchmark::ClobberMemory();
    }
    set_counters(state, c, 1);
}

template <typename S>
void register_length(size_t n) {
    const unsigned all = tuvexctl_host_threads();
    const std::string prefix = std::string("fft/") + precision_name<S>() + "/" + std::to_string(n) + "/";
    auto add = [&](const std::string& name, auto fn) {
        return benchmark::RegisterBenchmark((prefix + name).c_str(), fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("fftw_1_thread", [n](benchmark::State& s) { fftw_batch<S>(s, n, 1); });
    add("fftw_all_threads", [n, all](benchmark::State& s) { fftw_batch<S>(s, n, all); });
    add("device_all_threads", [n](benchmark::State& s) { device_batch<S>(s, n, 0); });
    add("device_1_thread", [n](benchmark::State& s) { device_batch<S>(s, n, 1); });
}

// The composed large transform beside FFTW's transform of the same length.
template <typename S>
void register_large() {
    const unsigned all = tuvexctl_host_threads();
    const size_t n = LargeTransform<S>::kLength;
    const std::string prefix = std::string("fft/") + precision_name<S>() + "/" + std::to_string(n) + "/";
    auto add = [&](const std::string& name, auto fn) {
        return benchmark::RegisterBenchmark((prefix + name).c_str(), fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("fftw_1_thread", [n](benchmark::State& s) { fftw_batch<S>(s, n, 1); });
    add("fftw_all_threads", [n, all](benchmark::State& s) { fftw_batch<S>(s, n, all); });
    add("device_all_threads", [](benchmark::State& s) { large_batch<S>(s, 0); });
    add("device_1_thread", [](benchmark::State& s) { large_batch<S>(s, 1); });
}

// A size pair beside FFTW's 2D transform of the same batch.
template <typename S>
void register_pair(size_t n1, size_t n2) {
    const unsigned all = tuvexctl_host_threads();
    const std::string prefix = std::string("fft/") + precision_name<S>() + "/2D_" + std::to_string(n1) + "x" +
                               std::to_string(n2) + "/";
    auto add = [&](const std::string& name, auto fn) {
        return benchmark::RegisterBenchmark((prefix + name).c_str(), fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("fftw_1_thread", [n1, n2](benchmark::State& s) { fftw_batch<S>(s, n1, 1, n2); });
    add("fftw_all_threads", [n1, n2, all](benchmark::State& s) { fftw_batch<S>(s, n1, all, n2); });
    add("device_all_threads", [n1, n2](benchmark::State& s) { device_batch<S>(s, n1, 0, n2); });
    add("device_1_thread", [n1, n2](benchmark::State& s) { device_batch<S>(s, n1, 1, n2); });
}

template <typename S>
void register_precision() {
#define VANTOR_BENCH_REGISTER(n) register_length<S>(n);
    VANTOR_BENCH_LENGTHS(VANTOR_BENCH_REGISTER)
    VANTOR_BENCH_SECOND_GENERATION_LENGTHS(VANTOR_BENCH_REGISTER)
#undef VANTOR_BENCH_REGISTER
    register_large<S>();
    for (const TwoDMember& m : kTwoDMembers) register_pair<S>(m.n1, m.n2);
    benchmark::RegisterBenchmark((std::string("fft/") + precision_name<S>() + "/copy").c_str(), copy_batch<S>)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace
}  // namespace vantor::bench

int main(int argc, char** argv) {
    using namespace vantor::bench;
    Fftw<float>::init_threads();
    Fftw<double>::init_threads();
    register_precision<float>();
    register_precision<double>();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("device_threads", std::to_string(tuvexctl_host_threads()));
    benchmark::AddCustomContext("elements_per_batch", std::to_string(kElements));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
