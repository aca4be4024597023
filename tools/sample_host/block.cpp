// The sample host's large and 3D transforms through the first-generation block
// kernels: a large 1D transform of 10,000 points as a length-100 block-column
// pass with large twiddles and a length-100 block-row pass, and a 3D transform
// of 50 x 100 x 200 points as three XY-to-Z block-row passes, each checked
// against FFTW in the same precision and against long double.
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "device_buffer.h"
#include "kernels/block/table.h"
#include "launch/enums.h"
#include "launch/types.h"
#include "pooled.h"
#include "record_builder.h"
#include "reference.h"
#include "samples.h"
#include "twiddles.h"

namespace {

using namespace vantor::testhost;
using vantor::engine::PassPlan;

template <typename S>
using Elem = TUVEX_vector_type<S, 2u>;

template <typename S>
std::vector<Elem<S>> plan_twiddles(const PassPlan& p) {
    return stockham_twiddles<S>(std::vector<size_t>(p.radix, p.radix + p.passes));
}

template <typename S>
std::vector<Elem<S>> random_data(size_t n, unsigned seed) {
    const std::vector<CplxL> signal = random_signal(n, seed);
    std::vector<Elem<S>> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = {static_cast<S>(signal[i].real()), static_cast<S>(signal[i].imag())};
    return data;
}

// FFTW's transform of `dims` (slowest first) in precision S, forward.
template <typename S>
std::vector<std::complex<S>> fftw_forward(std::vector<std::complex<S>> in, const std::vector<int>& dims) {
    std::vector<std::complex<S>> out(in.size());
    if constexpr (sizeof(S) == sizeof(float)) {
        fftwf_plan p = fftwf_plan_dft(static_cast<int>(dims.size()), dims.data(), reinterpret_cast<fftwf_complex*>(in.data()),
                                      reinterpret_cast<fftwf_complex*>(out.data()), FFTW_FORWARD, FFTW_ESTIMATE);
        fftwf_execute(p);
        fftwf_destroy_plan(p);
    } else {
        fftw_plan p = fftw_plan_dft(static_cast<int>(dims.size()), dims.data(), reinterpret_cast<fftw_complex*>(in.data()),
                                    reinterpret_cast<fftw_complex*>(out.data()), FFTW_FORWARD, FFTW_ESTIMATE);
        fftw_execute(p);
        fftw_destroy_plan(p);
    }
    return out;
}

// The same in long double.
std::vector<CplxL> exact_forward(std::vector<CplxL> in, const std::vector<int>& dims) {
    std::vector<CplxL> out(in.size());
    fftwl_plan p = fftwl_plan_dft(static_cast<int>(dims.size()), dims.data(), reinterpret_cast<fftwl_complex*>(in.data()),
                                  reinterpret_cast<fftwl_complex*>(out.data()), FFTW_FORWARD, FFTW_ESTIMATE);
    fftwl_execute(p);
    fftwl_destroy_plan(p);
    return out;
}

// (error vs FFTW in the same precision, error vs long double) of the device's
// result for the input, both relative L2.
template <typename S>
std::pair<double, double> errors(const std::vector<Elem<S>>& input, const std::vector<Elem<S>>& result,
                                 const std::vector<int>& dims) {
    std::vector<std::complex<S>> in(input.size());
    std::vector<CplxL> in_l(input.size()), ours(input.size()), peer(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        in[i] = {input[i].x, input[i].y};
        in_l[i] = {input[i].x, input[i].y};
        ours[i] = {result[i].x, result[i].y};
    }
    const auto f = fftw_forward<S>(in, dims);
    for (size_t i = 0; i < f.size(); ++i) peer[i] = {f[i].real(), f[i].imag()};
    const auto exact = exact_forward(in_l, dims);
    return {static_cast<double>(relative_l2(ours, peer)), static_cast<double>(relative_l2(ours, exact))};
}

// A block step's node and record for lengths, stride sections (distance last).
struct Step {
    NodeFields node;
    RecordFields rec;
    KernelArgs args;
    Step(const std::vector<size_t>& lengths, const std::vector<size_t>& is, const std::vector<size_t>& os)
        : args(lengths, is, is.back(), os, os.back()) {
        node.length = lengths;
        node.in_stride.assign(is.begin(), is.end() - 1);
        node.out_stride.assign(os.begin(), os.end() - 1);
        node.direction = -1;
        node.kernel_args = args.device();
    }
    void run(LaunchFunction* launch) {
        LaunchRecordImage image(node, rec);
        launch(image.data(), nullptr);
    }
};

// 10,000 points as x[100 n1 + n2]: the block-column pass transforms the 100
// columns n2 in place (elements 100 apart) and multiplies result k1 of column
// n2 by exp(-2 pi i n2 k1 / 10000); the block-row pass transforms the rows k1
// (length 100) and writes X[k1 + 100 k2].
template <typename S>
std::pair<double, double> large_1d(LaunchFunction* columns, LaunchFunction* rows) {
    constexpr size_t kSize = 10000, kBase = 6;
    using Column = vantor::block::ColumnLength<100>;
    using Row = vantor::block::RowLength<100>;
    const std::vector<Elem<S>> input = random_data<S>(kSize, 10000);
    DeviceBuffer<Elem<S>> data(kSize), out(kSize);
    data.upload(input);
    DeviceBuffer<Elem<S>> column_twiddles(99), row_twiddles(99);
    column_twiddles.upload(plan_twiddles<S>(Column::plan));
    row_twiddles.upload(plan_twiddles<S>(Row::plan));
    const auto large = large_twiddles<S>(kSize, kBase, 3);
    DeviceBuffer<Elem<S>> large_table(large.size());
    large_table.upload(large);

    Step column_step({100, 100}, {100, 1, kSize}, {100, 1, kSize});
    column_step.node.placement = 0;
    column_step.node.twiddles = column_twiddles.get();
    column_step.node.large1D = kSize;
    column_step.node.large_twiddle_base = kBase;
    column_step.node.large_twiddles = large_table.get();
    column_step.rec.buf_in[0] = data.get();
    column_step.rec.grid[0] = 100 / Column::columns;
    column_step.rec.block[0] = Column::workgroup;
    column_step.run(columns);

    Step row_step({100, 100}, {1, 100, kSize}, {100, 1, kSize});
    row_step.node.placement = 1;
    row_step.node.twiddles = row_twiddles.get();
    row_step.rec.buf_in[0] = data.get();
    row_step.rec.buf_out[0] = out.get();
    row_step.rec.grid[0] = 100 / Row::rows;
    row_step.rec.block[0] = Row::workgroup;
    row_step.rec.lds_bytes = static_cast<uint32_t>(Row::rows * 100 * sizeof(Elem<S>));
    row_step.run(rows);
    return errors<S>(input, out.download(), {static_cast<int>(kSize)});
}

// One XY-to-Z pass over an N x L1 x L2 array (N fastest, packed): row (y, z)
// transformed and written so that z runs fastest, then x, then y; three passes
// over x[z][y][x] of 50 x 100 x 200 give the 3D transform X[z][y][x] back in
// the same order.
template <typename S, size_t N>
void xy_to_z(LaunchFunction* launch, Elem<S>* in, Elem<S>* out, size_t l1, size_t l2) {
    using Row = vantor::block::RowLength<N>;
    DeviceBuffer<Elem<S>> twiddles(N - 1);  // its release waits for the queued pass
    twiddles.upload(plan_twiddles<S>(Row::plan));
    Step step({N, l1, l2}, {1, N, N * l1, N * l1 * l2}, {1, l2, l2 * N, N * l1 * l2});
    step.node.twiddles = twiddles.get();
    step.rec.buf_in[0] = in;
    step.rec.buf_out[0] = out;
    step.rec.grid[0] = static_cast<uint32_t>(l1 * (l2 / Row::rows));
    step.rec.block[0] = Row::workgroup;
    step.rec.lds_bytes = static_cast<uint32_t>(Row::rows * N * sizeof(Elem<S>));
    step.run(launch);
}

template <typename S>
std::pair<double, double> three_d(LaunchFunction* x50, LaunchFunction* y100, LaunchFunction* z200) {
    constexpr size_t nx = 50, ny = 100, nz = 200, size = nx * ny * nz;
    const std::vector<Elem<S>> input = random_data<S>(size, 3);
    DeviceBuffer<Elem<S>> a(size), b(size);
    a.upload(input);
    xy_to_z<S, nx>(x50, a.get(), b.get(), ny, nz);  // (x, y, z) -> (z, x, y)
    xy_to_z<S, nz>(z200, b.get(), a.get(), nx, ny);  // -> (y, z, x)
    xy_to_z<S, ny>(y100, a.get(), b.get(), nz, nx);  // -> (x, y, z)
    return errors<S>(input, b.download(), {static_cast<int>(nz), static_cast<int>(ny), static_cast<int>(nx)});
}

bool report(const char* what, const char* precision, std::pair<double, double> e, double n) {
    const double eps = precision[0] == 's' ? std::ldexp(1.0, -24) : std::ldexp(1.0, -53);
    const double bound = 2 * eps * (std::log2(n) + 3);
    const bool good = e.second <= bound;
    std::printf("%-34s %-9s %14.3e %14.3e %s\n", what, precision, e.first, e.second, good ? "" : "  <-- above bound");
    return good;
}

}  // namespace

namespace vantor::sample {

bool run_block() {
    bool ok = true;
    std::printf("%-34s %-9s %14s %14s\n", "transform", "precision", "vs FFTW", "vs exact");
    for (const vantor_precision_e p : {vantor_precision_single, vantor_precision_double}) {
        const char* precision = p == vantor_precision_single ? "single" : "double";
        // The launch functions, found by their keys in the pool.
        LaunchFunction* columns = pooled(100, 0, p, CS_KERNEL_STOCKHAM_BLOCK_CC);
        LaunchFunction* rows = pooled(100, 0, p, CS_KERNEL_STOCKHAM_BLOCK_RC);
        LaunchFunction* xy_z[3];
        for (size_t i = 0; i < 3; ++i)
            xy_z[i] = pooled(size_t{50} << i, 0, p, CS_KERNEL_STOCKHAM_TRANSPOSE_XY_Z, TILE_ALIGNED);
        if (columns == nullptr || rows == nullptr || xy_z[0] == nullptr || xy_z[1] == nullptr || xy_z[2] == nullptr) {
            std::printf("%-34s %-9s not in this build's pool\n", "block passes", precision);
            ok = false;
            continue;
        }
        const auto large = p == vantor_precision_single ? large_1d<float>(columns, rows) : large_1d<double>(columns, rows);
        ok = report("1D 10000 (column 100 + row 100)", precision, large, 10000) && ok;
        const auto cube = p == vantor_precision_single ? three_d<float>(xy_z[0], xy_z[1], xy_z[2])
                                                       : three_d<double>(xy_z[0], xy_z[1], xy_z[2]);
        ok = report("3D 50 x 100 x 200 (3 x XY-to-Z)", precision, cube, 1e6) && ok;
    }
    return ok;
}

}  // namespace vantor::sample
