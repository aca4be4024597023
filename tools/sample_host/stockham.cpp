// The sample host's first-generation 1D transforms: a few batched lengths through
// the Stockham launch functions the pool holds for them, checked against FFTW
// and long double.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch_errors.h"
#include "device_buffer.h"
#include "kernels/stockham/table.h"
#include "launch/types.h"
#include "pooled.h"
#include "record_builder.h"
#include "reference.h"
#include "samples.h"
#include "twiddles.h"

namespace {

using namespace vantor::testhost;

struct Member {
    size_t length;
};

const Member kMembers[] = {{7}, {64}, {81}, {1000}, {2187}, {4096}};

// Linear search by transform length; null when the table has no such row. run() dereferences the
// result directly, so a length added to kMembers needs a row in kLengths as well as a pool entry.
const vantor::stockham::LengthRow* row_of(size_t n) {
    for (const auto& r : vantor::stockham::kLengths)
        if (r.length() == n) return &r;
    return nullptr;
}

// Runs `batch` forward transforms in place and returns (error vs FFTW in the same
// precision, error vs long double), both relative L2 over the whole batch.
template <typename S>
std::pair<double, double> run(const Member& m, LaunchFunction* launch, size_t batch) {
    using T = TUVEX_vector_type<S, 2u>;
    const vantor::stockham::LengthRow& row = *row_of(m.length);
    const size_t n = m.length;

    std::vector<size_t> radices(row.plan.radix, row.plan.radix + row.plan.passes);
    const auto table = stockham_twiddles<S>(radices);
    // An empty table still gets a one-element buffer, so the size requested is never zero.
    DeviceBuffer<T> twiddles(std::max<size_t>(table.size(), 1));
    twiddles.upload(table);
    // Unit stride and distance n, the same for input and output: the transforms lie back to back
    // and are overwritten in place.
    KernelArgs args({n}, {1}, n, {1}, n);

    std::vector<CplxL> input = random_signal(n * batch, 1234 + static_cast<unsigned>(n));
    std::vector<T> host(n * batch);
    // The rounded values are also what the references transform, so rounding the input to S does
    // not count as kernel error.
    for (size_t i = 0; i < host.size(); ++i)
        host[i] = {static_cast<S>(input[i].real()), static_cast<S>(input[i].imag())};
    DeviceBuffer<T> data(host.size());
    data.upload(host);

    NodeFields node = dense_forward_node({n}, batch, sizeof(S) == sizeof(float) ? 0 : 1);
    node.twiddles = twiddles.get();
    node.kernel_args = args.device();
    // The record holds raw device addresses, so twiddles, args and data must outlive the launch.
    RecordFields rec;
    rec.buf_in[0] = data.get();
    // Rounds up so a partly filled last workgroup still runs: 312 transforms at 10 per block would
    // give 321 / 10 = 32 groups.
    rec.grid[0] = static_cast<uint32_t>((batch + row.plan.per_block - 1) / row.plan.per_block);
    rec.block[0] = row.workgroup;
    LaunchRecordImage image(node, rec);

    launch(image.data(), nullptr);
    const std::vector<T> out = data.download();

    return vantor::sample::batch_errors<S>(host, out, n, -1);
}

}  // namespace

namespace vantor::sample {

bool run_stockham() {
    bool ok = true;
    std::printf("%-6s %-9s %6s %14s %14s\n", "length", "precision", "batch", "vs FFTW", "vs exact");
    for (const Member& m : kMembers) {
        // Keeps each run near 20000 points: 2857 transforms of length 7, but 4 of length 4096.
        const size_t batch = std::max<size_t>(2, 20000 / m.length);
        for (int precision = 0; precision < 2; ++precision) {
            LaunchFunction* launch = pooled_stockham(m.length, precision == 1);
            // A missing function fails the result, yet the remaining cases still run and print.
            if (launch == nullptr) {
                ok = false;
                std::printf("%-6zu %-9s not in this build's pool\n", m.length, precision == 0 ? "single" : "double");
                continue;
            }
            const auto [vs_peer, vs_exact] = precision == 0 ? run<float>(m, launch, batch) : run<double>(m, launch, batch);
            const double eps = precision == 0 ? std::ldexp(1.0, -24) : std::ldexp(1.0, -53);
            // For length 4096 this is 2 * 12 = 24 eps; the floor of 1 keeps the bound above zero
            // at length 1.
            const double bound = 2 * eps * std::max(1.0, std::log2(static_cast<double>(m.length)));
            // Only the long double error decides; the FFTW figure is just printed. A NaN error
            // compares false and so fails.
            const bool good = vs_exact <= bound;
            ok = ok && good;
            std::printf("%-6zu %-9s %6zu %14.3e %14.3e %s\n", m.length, precision == 0 ? "single" : "double", batch,
                        vs_peer, vs_exact, good ? "" : "  <-- above 2 eps log2 N");
        }
    }
    return ok;
}

}  // namespace vantor::sample
