// The transpose steps of multi-dimensional and large transforms, as the host
// library runs them through the transpose launch: contiguous matrices, with or
// without large-1D twiddles, and the twiddle table. Used with the complex passes
// (complex_passes.h) by the transpose tests, the sample host and the benchmark.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "auxiliary/transpose/transpose.h"
#include "device_buffer.h"
#include "launch/types.h"
#include "record_builder.h"

namespace vantor::testhost {

// The large-1D twiddle table of size `large1D` (1 to 2^32): four levels of 256
// entries, entry d of level l = exp(-2 pi i d 256^l / large1D), computed in long
// double and rounded once.
template <typename S>
std::vector<TUVEX_vector_type<S, 2u>> large_twiddles(size_t large1D) {
    std::vector<TUVEX_vector_type<S, 2u>> t(4 * 256);
    const long double two_pi = 6.283185307179586476925286766559005768L;
    for (unsigned l = 0; l < 4; ++l)
        for (uint64_t d = 0; d < 256; ++d) {
            const long double a = two_pi * static_cast<long double>((d << (8 * l)) % large1D) / large1D;
            t[256 * l + d] = {static_cast<S>(std::cos(a)), static_cast<S>(-std::sin(a))};
        }
    return t;
}

// Out-of-place transpose of `count` contiguous matrices of `rows` x `cols`
// (columns fastest) into `cols` x `rows`, each element (i, j) multiplied by
// exp(-+2 pi i i j / large1D) when large1D is not 0 (sign by direction).
template <typename S>
void transpose_step(const TUVEX_vector_type<S, 2u>* in, TUVEX_vector_type<S, 2u>* out, size_t cols, size_t rows,
                    size_t count, size_t large1D = 0, int direction = -1) {
    const auto table = large_twiddles<S>(large1D == 0 ? 1 : large1D);
    DeviceBuffer<TUVEX_vector_type<S, 2u>> twiddles(table.size());
    twiddles.upload(table);
    KernelArgs args({cols, rows}, {1, cols}, cols * rows, {1, rows}, cols * rows);
    NodeFields node;
    node.batch = count;
    node.length = {cols, rows};
    node.in_stride = {1, cols};
    node.out_stride = {1, rows};
    node.in_dist = node.out_dist = cols * rows;
    node.direction = direction;
    node.placement = 1;
    node.precision = sizeof(S) == 8 ? 1 : 0;
    node.large1D = large1D;
    node.large_twiddles = twiddles.get();
    node.kernel_args = args.device();
    RecordFields rec;
    rec.buf_in[0] = const_cast<TUVEX_vector_type<S, 2u>*>(in);
    rec.buf_out[0] = out;
    LaunchRecordImage image(node, rec);
    vantor_internal_transpose_var2(image.data(), nullptr);
    tuvexDeviceSynchronize();
}

}  // namespace vantor::testhost
