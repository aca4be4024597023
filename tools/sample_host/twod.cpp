// The sample host's 2D transforms: batches of a few size pairs (square, and
// non-square in both orders) through the launch functions the pool holds for
// them, forward in place, checked against FFTW's 2D transform and a long-double reference.
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "batch_errors.h"
#include "device_buffer.h"
#include "kernels/2d/table.h"
#include "launch/enums.h"
#include "launch/types.h"
#include "pooled.h"
#include "record_builder.h"
#include "reference.h"
#include "samples.h"
#include "twiddles.h"

namespace {

using namespace vantor::testhost;
namespace twod = vantor::twod;

const std::pair<size_t, size_t> kPairs[] = {{32, 32}, {8, 9}, {9, 8}, {243, 4}, {4, 243}, {25, 81}};

std::vector<size_t> radices(size_t n) {
    const vantor::engine::PassPlan& plan = twod::kLengths[twod::length_index(n)];
    return std::vector<size_t>(plan.radix, plan.radix + plan.passes);
}

// Runs `batch` forward 2D transforms in place and returns (error vs FFTW's 2D
// transform in the same precision, error vs long double), relative L2 over the batch.
template <typename S>
std::pair<double, double> run(LaunchFunction* launch, size_t n1, size_t n2, size_t batch) {
    using T = TUVEX_vector_type<S, 2u>;
    const size_t n = n1 * n2;
    const auto table = twod_twiddles<S>(radices(n1), radices(n2));
    DeviceBuffer<T> twiddles(table.size());
    twiddles.upload(table);
    KernelArgs args({n1, n2}, {1, n1}, n, {1, n1}, n);

    std::vector<CplxL> input = random_signal(n * batch, 99 + static_cast<unsigned>(n1 * 1000 + n2));
    std::vector<T> host(n * batch);
    for (size_t i = 0; i < host.size(); ++i)
        host[i] = {static_cast<S>(input[i].real()), static_cast<S>(input[i].imag())};
    DeviceBuffer<T> data(host.size());
    data.upload(host);

    NodeFields node = dense_forward_node({n1, n2}, batch, sizeof(S) == sizeof(float) ? 0 : 1);
    node.scheme = CS_KERNEL_2D_SINGLE;
    node.twiddles = twiddles.get();
    node.kernel_args = args.device();
    RecordFields rec;
    rec.buf_in[0] = data.get();
    rec.grid[0] = static_cast<uint32_t>(batch);  // one workgroup per plane
    rec.block[0] = twod::kPairs[twod::pair_index(n1, n2)].workgroup;
    LaunchRecordImage image(node, rec);

    launch(image.data(), nullptr);
    const std::vector<T> out = data.download();

    return vantor::sample::batch_errors<S>(
        host, out, n, [n1, n2](const auto& x) { return fftw_dft_2d(x, n1, n2, -1); },
        [n1, n2](const auto& x) { return reference_dft_2d(x, n1, n2, -1); });
}

}  // namespace

namespace vantor::sample {

bool run_twod() {
    bool ok = true;
    std::printf("%-7s %-9s %6s %14s %14s\n", "N1xN2", "precision", "batch", "vs FFTW 2D", "vs exact");
    for (auto [n1, n2] : kPairs) {
        const size_t batch = std::max<size_t>(2, 20000 / (n1 * n2));
        const std::string pair = std::to_string(n1) + "x" + std::to_string(n2);
        for (bool dp : {false, true}) {
            LaunchFunction* launch = pooled(n1, n2, dp ? vantor_precision_double : vantor_precision_single, CS_KERNEL_2D_SINGLE);
            if (launch == nullptr) {
                std::printf("%-7s %-9s   not in this build's pool\n", pair.c_str(), dp ? "double" : "single");
                continue;
            }
            const auto [vs_peer, vs_exact] =
                dp ? run<double>(launch, n1, n2, batch) : run<float>(launch, n1, n2, batch);
            const double eps = dp ? std::ldexp(1.0, -53) : std::ldexp(1.0, -24);
            const double bound = 2 * eps * std::max(1.0, std::log2(static_cast<double>(n1 * n2)));
            const bool good = vs_exact <= bound;
            ok = ok && good;
            std::printf("%-7s %-9s %6zu %14.3e %14.3e %s\n", pair.c_str(), dp ? "double" : "single", batch, vs_peer,
                        vs_exact, good ? "" : "  <-- above 2 eps log2(N1 N2)");
        }
    }
    return ok;
}

}  // namespace vantor::sample
