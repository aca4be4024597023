// The sample host's Bluestein transforms: prime lengths N assembled from the
// chirp, the three multiplies and the first-generation Stockham launch
// functions of the padded length M, checked against FFTW and long double.
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "bluestein_steps.h"
#include "batch_errors.h"
#include "device_buffer.h"
#include "launch/types.h"
#include "reference.h"
#include "samples.h"

// The padded lengths' launch functions, as the host library declares them.
#define VANTOR_PADDED_LENGTHS(X) X(64) X(2187) X(4096)
#define VANTOR_DECLARE(m) \
    void vantor_internal_dfn_sp_ci_ci_stoc_##m(const void*, void*); \
    void vantor_internal_dfn_dp_ci_ci_stoc_##m(const void*, void*);
VANTOR_PADDED_LENGTHS(VANTOR_DECLARE)
#undef VANTOR_DECLARE

namespace {

using namespace vantor::testhost;

struct Member {
    size_t n, m;
    LaunchFunction* single;
    LaunchFunction* dbl;
};

const Member kMembers[] = {
    {17, 64, &vantor_internal_dfn_sp_ci_ci_stoc_64, &vantor_internal_dfn_dp_ci_ci_stoc_64},
    {1009, 2187, &vantor_internal_dfn_sp_ci_ci_stoc_2187, &vantor_internal_dfn_dp_ci_ci_stoc_2187},
    {2039, 4096, &vantor_internal_dfn_sp_ci_ci_stoc_4096, &vantor_internal_dfn_dp_ci_ci_stoc_4096},
};

// Runs `batch` forward transforms of length N out of place and returns (error vs
// FFTW in the same precision, error vs long double), relative L2 over the batch.
template <typename S>
std::pair<double, double> run(const Member& m, LaunchFunction* launch, size_t batch) {
    using T = TUVEX_vector_type<S, 2u>;
    const size_t n = m.n;
    const std::vector<CplxL> input = random_signal(n * batch, 4321 + static_cast<unsigned>(n));
    std::vector<T> host(n * batch);
    for (size_t i = 0; i < host.size(); ++i)
        host[i] = {static_cast<S>(input[i].real()), static_cast<S>(input[i].imag())};
    DeviceBuffer<T> x(host.size()), y(host.size());
    x.upload(host);

    BluesteinShape shape{n, m.m, {}, batch, {1}, n, {1}, n};
    void* const xs[2] = {x.get(), nullptr};
    void* const ys[2] = {y.get(), nullptr};
    run_bluestein<S>(shape, -1, xs, 0, ys, 0, stockham_padded<S>(m.m, launch));
    const std::vector<T> out = y.download();

    return vantor::sample::batch_errors<S>(host, out, n, -1);
}

}  // namespace

namespace vantor::sample {

bool run_bluestein() {
    bool ok = true;
    std::printf("%-6s %-6s %-9s %6s %14s %14s\n", "length", "padded", "precision", "batch", "vs FFTW", "vs exact");
    for (const Member& m : kMembers) {
        const size_t batch = std::max<size_t>(2, 20000 / m.n);
        for (int precision = 0; precision < 2; ++precision) {
            const auto [vs_peer, vs_exact] = precision == 0 ? run<float>(m, m.single, batch)
                                                            : run<double>(m, m.dbl, batch);
            const double eps = precision == 0 ? std::ldexp(1.0, -24) : std::ldexp(1.0, -53);
            const double bound = 4 * eps * std::log2(static_cast<double>(m.m));
            const bool good = vs_exact <= bound;
            ok = ok && good;
            std::printf("%-6zu %-6zu %-9s %6zu %14.3e %14.3e %s\n", m.n, m.m, precision == 0 ? "single" : "double",
                        batch, vs_peer, vs_exact, good ? "" : "  <-- above 4 eps log2 M");
        }
    }
    return ok;
}

}  // namespace vantor::sample
