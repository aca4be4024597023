// The sample host's second-generation transforms: a few single-kernel lengths
// (batched 1D transforms) and a block-column length (the columns of a 2D
// array), through the launch functions the pool holds for them, checked against
// FFTW in the same precision and against long double.
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "device_buffer.h"
#include "kernels/stockham2/table.h"
#include "launch/enums.h"
#include "launch/types.h"
#include "pooled.h"
#include "record_builder.h"
#include "reference.h"
#include "samples.h"
#include "twiddles.h"

namespace {

using namespace vantor::testhost;

// One sample: `count` transforms of `length`, as a batch of 1D transforms one
// after the other, or as the columns of a length x count array (a row's
// elements side by side).
struct Sample {
    const char* family;
    size_t length;
    bool columns;  // block-column (key scheme CS_KERNEL_STOCKHAM_BLOCK_CC), else CS_KERNEL_STOCKHAM
};

const Sample kSamples[] = {
    {"stoc", 9, false}, {"stoc", 160, false}, {"stoc", 343, false}, {"stoc", 960, false}, {"sbcc", 64, true},
};

// The sample's radix plan (t, and B or C) and workgroup size, from its table.
std::pair<const vantor::engine::PassPlan*, uint32_t> plan_of(const Sample& s) {
    if (s.columns) {
        for (const auto& r : vantor::stockham2::kSbcc)
            if (r.length() == s.length) return {&r.plan, r.workgroup};
    }
    for (const auto& r : vantor::stockham2::kSbrr)
        if (r.length() == s.length) return {&r.plan, r.workgroup};
    return {nullptr, 0};
}

// Runs the sample's transforms forward in place and returns (error vs FFTW in
// the same precision, error vs long double), relative L2 over all of them.
template <typename S>
std::pair<double, double> run(const Sample& s, LaunchFunction* launch, size_t count) {
    using T = TUVEX_vector_type<S, 2u>;
    const size_t n = s.length;
    const size_t dist = s.columns ? 1 : n, stride = s.columns ? count : 1;
    const auto [plan, workgroup] = plan_of(s);

    const auto table = stockham_twiddles<S>({plan->radix, plan->radix + plan->passes});
    DeviceBuffer<T> twiddles(table.size());
    twiddles.upload(table);
    NodeFields node;
    if (s.columns) {
        node.length = {n, count};  // one row of `count` columns side by side
        node.in_stride = node.out_stride = {stride, 1};
        node.batch = 1;
    } else {
        node.length = {n};
        node.in_stride = node.out_stride = {1};
        node.batch = count;
    }
    // The distance between batch members: a transform's length, or the whole array.
    const size_t batch_dist = s.columns ? n * count : n;
    KernelArgs args(node.length, node.in_stride, batch_dist, node.out_stride, batch_dist);

    const std::vector<CplxL> input = random_signal(n * count, 4321 + static_cast<unsigned>(n));
    std::vector<T> host(n * count);
    for (size_t i = 0; i < host.size(); ++i)
        host[i] = {static_cast<S>(input[i].real()), static_cast<S>(input[i].imag())};
    DeviceBuffer<T> data(host.size());
    data.upload(host);

    node.direction = -1;
    node.placement = 0;
    node.twiddles = twiddles.get();
    node.kernel_args = args.device();
    RecordFields rec;
    rec.buf_in[0] = data.get();
    rec.grid[0] = static_cast<uint32_t>((count + plan->per_block - 1) / plan->per_block);
    rec.block[0] = workgroup;
    LaunchRecordImage image(node, rec);
    launch(image.data(), nullptr);
    const std::vector<T> out = data.download();

    std::vector<CplxL> ours, peer, exact;
    for (size_t g = 0; g < count; ++g) {
        std::vector<std::complex<S>> one(n);
        std::vector<CplxL> one_l(n);
        for (size_t j = 0; j < n; ++j) {
            const T& v = host[g * dist + j * stride];
            one[j] = {v.x, v.y};
            one_l[j] = {v.x, v.y};
        }
        const auto f = fftw_dft(one, -1);
        const auto e = reference_dft(one_l, -1);
        for (size_t k = 0; k < n; ++k) {
            const T& v = out[g * dist + k * stride];
            ours.emplace_back(v.x, v.y);
            peer.emplace_back(f[k].real(), f[k].imag());
            exact.push_back(e[k]);
        }
    }
    return {static_cast<double>(relative_l2(ours, peer)), static_cast<double>(relative_l2(ours, exact))};
}

}  // namespace

namespace vantor::sample {

bool run_stockham2() {
    bool ok = true;
    std::printf("%-6s %-6s %-9s %6s %14s %14s\n", "family", "length", "precision", "count", "vs FFTW", "vs exact");
    for (const Sample& s : kSamples) {
        const size_t count = s.columns ? 77 : std::max<size_t>(2, 20000 / s.length);
        for (int precision = 0; precision < 2; ++precision) {
            LaunchFunction* launch = pooled(s.length, 0, precision == 0 ? vantor_precision_single : vantor_precision_double,
                                            s.columns ? CS_KERNEL_STOCKHAM_BLOCK_CC : CS_KERNEL_STOCKHAM);
            if (launch == nullptr) {
                ok = false;
                std::printf("%-6s %-6zu %-9s not in this build's pool\n", s.family, s.length,
                            precision == 0 ? "single" : "double");
                continue;
            }
            const auto [vs_peer, vs_exact] = precision == 0 ? run<float>(s, launch, count) : run<double>(s, launch, count);
            const double eps = precision == 0 ? std::ldexp(1.0, -24) : std::ldexp(1.0, -53);
            const double bound = 2 * eps * std::max(1.0, std::log2(static_cast<double>(s.length)));
            const bool good = vs_exact <= bound;
            ok = ok && good;
            std::printf("%-6s %-6zu %-9s %6zu %14.3e %14.3e %s\n", s.family, s.length,
                        precision == 0 ? "single" : "double", count, vs_peer, vs_exact,
                        good ? "" : "  <-- above 2 eps log2 N");
        }
    }
    return ok;
}

}  // namespace vantor::sample
