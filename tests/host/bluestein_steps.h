// A whole Bluestein transform of length N, run as the host library runs it:
// the chirp, the input step, length-M transforms of the chirp and of the padded
// products, the spectrum product, the backward length-M transforms and the
// output step, all through one interleaved work buffer. The length-M transforms
// are the caller's (FFTW on the host, or the library's Stockham launch
// functions). Used by the Bluestein tests and the sample host.
#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "auxiliary/bluestein/bluestein.h"
#include "bluestein_twiddles.h"
#include "device_buffer.h"
#include "kernels/stockham/table.h"
#include "launch/types.h"
#include "record_builder.h"
#include "reference.h"
#include "tuvex/runtime.h"
#include "twiddles.h"

namespace vantor::testhost {

// The transforms of one call: length N, padded length M, the higher dimensions
// and the batch, and where the input and the output lie.
struct BluesteinShape {
    size_t n = 1, m = 1;
    std::vector<size_t> higher;  // lengths 1 to dim - 1
    size_t batch = 1;
    std::vector<size_t> in_strides;  // one per dimension
    size_t in_dist = 0;
    std::vector<size_t> out_strides;
    size_t out_dist = 0;

    std::vector<size_t> lengths() const {
        std::vector<size_t> l{n};
        l.insert(l.end(), higher.begin(), higher.end());
        return l;
    }
    size_t count() const {
        size_t c = batch;
        for (size_t l : higher) c *= l;
        return c;
    }
    // f(input offset, output offset) of every transform, in nested loops over
    // the batch and the higher dimensions (the last one outermost).
    void each_sequence(const std::function<void(size_t, size_t)>& f) const {
        for (size_t b = 0; b < batch; ++b) each_below(higher.size(), b * in_dist, b * out_dist, f);
    }

  private:
    void each_below(size_t d, size_t io, size_t oo, const std::function<void(size_t, size_t)>& f) const {
        if (d == 0) return f(io, oo);
        for (size_t i = 0; i < higher[d - 1]; ++i) each_below(d - 1, io + i * in_strides[d], oo + i * out_strides[d], f);
    }
};

// `count` contiguous sequences of M elements at `data` (device memory),
// transformed in place, unnormalised, forward (-1) or backward (+1).
template <typename S>
using PaddedTransform = std::function<void(TUVEX_vector_type<S, 2u>* data, size_t count, int direction)>;

// The padded transforms by FFTW in precision S, on a host copy.
template <typename S>
PaddedTransform<S> fftw_padded(size_t m) {
    return [m](TUVEX_vector_type<S, 2u>* data, size_t count, int direction) {
        std::vector<TUVEX_vector_type<S, 2u>> host(count * m);
        tuvexMemcpy(host.data(), data, host.size() * sizeof host[0], tuvexMemcpyDeviceToHost);
        for (size_t q = 0; q < count; ++q) {
            std::vector<std::complex<S>> v(m);
            for (size_t k = 0; k < m; ++k) v[k] = {host[q * m + k].x, host[q * m + k].y};
            v = fftw_dft(v, direction);
            for (size_t k = 0; k < m; ++k) host[q * m + k] = {v[k].real(), v[k].imag()};
        }
        tuvexMemcpy(data, host.data(), host.size() * sizeof host[0], tuvexMemcpyHostToDevice);
    };
}

// The padded transforms by a first-generation Stockham launch function of
// length M (in place, interleaved, unit stride), with the twiddle table of its row.
template <typename S>
PaddedTransform<S> stockham_padded(size_t m, LaunchFunction* launch) {
    const stockham::LengthRow* row = nullptr;
    for (const auto& r : stockham::kLengths)
        if (r.length() == m) row = &r;
    if (row == nullptr || launch == nullptr) throw std::invalid_argument("no Stockham launch function of that length");
    auto table = std::make_shared<DeviceBuffer<TUVEX_vector_type<S, 2u>>>(m > 1 ? m - 1 : 1);
    table->upload(stockham_twiddles<S>(std::vector<size_t>(row->plan.radix, row->plan.radix + row->plan.passes)));
    auto args = std::make_shared<KernelArgs>(std::vector<size_t>{m}, std::vector<size_t>{1}, m,
                                             std::vector<size_t>{1}, m);
    return [m, row, launch, table, args](TUVEX_vector_type<S, 2u>* data, size_t count, int direction) {
        NodeFields node;
        node.batch = count;
        node.length = {m};
        node.in_stride = node.out_stride = {1};
        node.in_dist = node.out_dist = m;
        node.direction = direction;
        node.placement = 0;
        node.precision = sizeof(S) == 8 ? 1 : 0;
        node.twiddles = table->get();
        node.kernel_args = args->device();
        RecordFields rec;
        rec.buf_in[0] = data;
        rec.grid[0] = static_cast<uint32_t>((count + row->plan.per_block - 1) / row->plan.per_block);
        rec.block[0] = row->workgroup;
        LaunchRecordImage image(node, rec);
        launch(image.data(), nullptr);
    };
}

// Runs the steps on input `x` and output `y` (pointer pairs of the record:
// [0] the array or the real parts, [1] the imaginary parts; formats 0 or 1) in
// direction `direction`, and waits for them. The chirp's table has four levels;
// the node's large1D (2N) makes the chirp read as many as its indices need.
template <typename S>
void run_bluestein(const BluesteinShape& s, int direction, void* const x[2], uint32_t x_format, void* const y[2],
                   uint32_t y_format, const PaddedTransform<S>& padded) {
    using T = TUVEX_vector_type<S, 2u>;
    const size_t count = s.count(), m = s.m;
    DeviceBuffer<T> table(4 * 256);
    table.upload(chirp_twiddles<S>(s.n, 4));
    // The work buffer: the chirp twice, then the padded sequences one after another.
    DeviceBuffer<T> w(2 * m + count * m);
    std::vector<size_t> w_strides{1};
    size_t w_dist = m;
    for (size_t l : s.higher) w_strides.push_back(w_dist), w_dist *= l;
    const std::vector<size_t> lengths = s.lengths();
    KernelArgs in_args(lengths, s.in_strides, s.in_dist, w_strides, w_dist);
    KernelArgs work_args(lengths, w_strides, w_dist, w_strides, w_dist);
    KernelArgs out_args(lengths, w_strides, w_dist, s.out_strides, s.out_dist);

    NodeFields node;
    node.batch = s.batch;
    node.length = lengths;
    node.bluestein_length = m;
    node.direction = direction;
    node.precision = sizeof(S) == 8 ? 1 : 0;
    node.large1D = 2 * s.n;
    node.large_twiddles = table.get();
    auto step = [&](LaunchFunction* op, int32_t scheme, const KernelArgs& args, void* const in[2], uint32_t in_fmt,
                    void* const out[2], uint32_t out_fmt) {
        node.scheme = scheme;
        node.kernel_args = args.device();
        node.in_array_type = in_fmt;
        node.out_array_type = out_fmt;
        RecordFields rec;
        for (int i = 0; i < 2; ++i) rec.buf_in[i] = in[i], rec.buf_out[i] = out[i];
        LaunchRecordImage image(node, rec);
        op(image.data(), nullptr);
    };
    void* const work[2] = {w.get(), nullptr};
    step(&vantor_internal_chirp, 0, work_args, work, 0, work, 0);
    step(&vantor_internal_mul, 26, in_args, x, x_format, work, 0);
    padded(w.get() + m, 1, -1);
    padded(w.get() + 2 * m, count, -1);
    step(&vantor_internal_mul, 0, work_args, work, 0, work, 0);
    padded(w.get() + 2 * m, count, 1);
    step(&vantor_internal_mul, 28, out_args, work, 0, y, y_format);
    tuvexDeviceSynchronize();
}

}  // namespace vantor::testhost
