// The sample host's transpose-based transforms: a 2D transform of a size no 2D
// kernel covers (1D Stockham launches along each dimension, transposes between)
// and a large 1D transform in four steps (the middle transpose applies the
// large-1D twiddles), checked against FFTW and long double.
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "complex_passes.h"
#include "device_buffer.h"
#include "launch/types.h"
#include "reference.h"
#include "samples.h"
#include "transpose_steps.h"

namespace {

using namespace vantor::testhost;

// One transform: `rows` x `cols` (columns fastest). The 2D transform runs the
// rows, transposes, runs the columns and transposes back; the large 1D one of
// length rows x cols is the four-step transform of x[r cols + c].
struct Sample {
    const char* kind;
    size_t rows, cols;
    bool large_1d;
};

// FFTW in one precision: its complex type, plan type and three calls.
template <typename C, typename P>
struct FftwApi {
    P (*plan)(int rank, const int* n, C* in, C* out, int sign, unsigned flags);
    void (*execute)(P);
    void (*destroy)(P);
};
constexpr FftwApi<fftwf_complex, fftwf_plan> kFftwSingle{&fftwf_plan_dft, &fftwf_execute, &fftwf_destroy_plan};
constexpr FftwApi<fftw_complex, fftw_plan> kFftwDouble{&fftw_plan_dft, &fftw_execute, &fftw_destroy_plan};
constexpr FftwApi<fftwl_complex, fftwl_plan> kFftwLong{&fftwl_plan_dft, &fftwl_execute, &fftwl_destroy_plan};

// FFTW's forward transform of the sample's data (rows x cols, or one length).
template <typename V, typename C, typename P>
std::vector<V> fftw(const std::vector<V>& in, const Sample& s, const FftwApi<C, P>& api) {
    std::vector<V> work(in), out(in.size());
    const int dims[2] = {static_cast<int>(s.rows), static_cast<int>(s.cols)};
    const int length = static_cast<int>(in.size());
    P p = api.plan(s.large_1d ? 1 : 2, s.large_1d ? &length : dims, reinterpret_cast<C*>(work.data()),
                   reinterpret_cast<C*>(out.data()), FFTW_FORWARD, FFTW_ESTIMATE);
    api.execute(p);
    api.destroy(p);
    return out;
}

// (error vs FFTW in the precision, error vs long double), relative L2.
template <typename S>
std::pair<double, double> run(const Sample& s) {
    using T = TUVEX_vector_type<S, 2u>;
    const size_t n = s.rows * s.cols;
    const std::vector<CplxL> signal = random_signal(n, 4321 + static_cast<unsigned>(n));
    std::vector<T> host(n);
    std::vector<std::complex<S>> same(n);
    std::vector<CplxL> stored(n);
    for (size_t k = 0; k < n; ++k) {
        host[k] = {static_cast<S>(signal[k].real()), static_cast<S>(signal[k].imag())};
        same[k] = {host[k].x, host[k].y};
        stored[k] = {host[k].x, host[k].y};
    }
    DeviceBuffer<T> a(n), b(n);
    a.upload(host);
    // `count` forward transforms of `length`, one after the other.
    auto rows = [](T* data, size_t length, size_t count) { run_pass<S>(data, {length, 1, {}, {}, count, length}); };
    if (s.large_1d) {
        transpose_step<S>(a.get(), b.get(), s.cols, s.rows, 1);
        rows(b.get(), s.rows, s.cols);
        transpose_step<S>(b.get(), a.get(), s.rows, s.cols, 1, n, -1);
        rows(a.get(), s.cols, s.rows);
        transpose_step<S>(a.get(), b.get(), s.cols, s.rows, 1);
    } else {
        rows(a.get(), s.cols, s.rows);
        transpose_step<S>(a.get(), b.get(), s.cols, s.rows, 1);
        rows(b.get(), s.rows, s.cols);
        transpose_step<S>(b.get(), a.get(), s.rows, s.cols, 1);
    }
    const std::vector<T> out = (s.large_1d ? b : a).download();

    std::vector<std::complex<S>> peer;
    if constexpr (sizeof(S) == 4) peer = fftw(same, s, kFftwSingle);
    else peer = fftw(same, s, kFftwDouble);
    const auto exact = fftw(stored, s, kFftwLong);
    std::vector<CplxL> ours(n), peer_l(n);
    for (size_t k = 0; k < n; ++k) {
        ours[k] = {out[k].x, out[k].y};
        peer_l[k] = {peer[k].real(), peer[k].imag()};
    }
    return {static_cast<double>(relative_l2(ours, peer_l)), static_cast<double>(relative_l2(ours, exact))};
}

}  // namespace

namespace vantor::sample {

bool run_transpose() {
    const Sample samples[] = {{"2D", 81, 1000, false}, {"2D", 2187, 64, false}, {"1D large", 64, 2187, true}};
    bool ok = true;
    std::printf("%-9s %-11s %-9s %14s %14s\n", "kind", "size", "precision", "vs FFTW", "vs exact");
    for (const Sample& s : samples) {
        for (int precision = 0; precision < 2; ++precision) {
            const auto [vs_peer, vs_exact] = precision == 0 ? run<float>(s) : run<double>(s);
            const double eps = precision == 0 ? std::ldexp(1.0, -24) : std::ldexp(1.0, -53);
            const double bound = 2 * eps * std::log2(static_cast<double>(s.rows * s.cols));
            const bool good = vs_exact <= bound;
            ok = ok && good;
            char size[32];
            std::snprintf(size, sizeof size, "%zux%zu", s.rows, s.cols);
            std::printf("%-9s %-11s %-9s %14.3e %14.3e %s\n", s.kind, size, precision == 0 ? "single" : "double",
                        vs_peer, vs_exact, good ? "" : "  <-- above 2 eps log2 N");
        }
    }
    return ok;
}

}  // namespace vantor::sample
