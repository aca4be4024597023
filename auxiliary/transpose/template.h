// The transpose template's definition: the choice of one kernel instantiation
// from the run-time arguments, its launch, and the lines written when no kernel
// serves them. Instantiated by the transpose unit only.
#pragma once

#include <array>
#include <cstdint>

#include "auxiliary/transpose/kernels.h"
#include "auxiliary/transpose/table.h"
#include "auxiliary/transpose/transpose.h"
#include "vantor/log_stream.h"

namespace vantor::transpose {

// Rounded-up quotient, computed without overflow, taken modulo 2^32 as a grid
// extent is.
constexpr uint32_t tiles(size_t extent, size_t edge) {
    return static_cast<uint32_t>(extent / edge + (extent % edge != 0 ? 1 : 0));
}

}  // namespace vantor::transpose

template <typename T, typename TA, typename TB, int DIM_X, int DIM_Y>
vantor_status_e vantor_transpose_outofplace_template(
    size_t m, size_t n, const TA* input, TB* output, void* large_twiddles, size_t count, size_t* lengths,
    size_t* stride_in, size_t* stride_out, int twl, int dir, int transpose_scheme, bool unit_stride0, bool diagonal,
    size_t ld_in, size_t ld_out, ituvexStream_t stream, CallbackType cbtype, void* load_cb_fn, void* load_cb_data,
    unsigned int load_cb_lds_bytes, void* store_cb_fn, void* store_cb_data) {
    using Kernels = vantor::transpose::Layout<T, TA, TB>;
    namespace tr = vantor::transpose;
    static_assert(Kernels::dim_x == DIM_X && Kernels::dim_y == DIM_Y, "the precision's tile");

    const bool all = m % DIM_X == 0 && n % DIM_X == 0;
    const bool known_callbacks = cbtype == CALLBACK_NONE || cbtype == CALLBACK_USER;
    const tuvexDim3 grid{tr::tiles(n, DIM_X), tr::tiles(m, DIM_X), static_cast<uint32_t>(count)};
    const tuvexDim3 block{DIM_X, DIM_Y, 1};
    T* twiddles = static_cast<T*>(large_twiddles);

    if (known_callbacks && transpose_scheme != 0) {
        const auto stub = tr::kSchemeStubs<T, TA, TB>[tr::scheme_index(all, unit_stride0, diagonal, cbtype)];
        if (__tuvexPushCallConfiguration(grid, block, 0, stream) == 0)
            stub(input, output, twiddles, lengths, stride_in, stride_out, ld_in, ld_out, m, n, load_cb_fn,
                 load_cb_data, load_cb_lds_bytes, store_cb_fn, store_cb_data);
        return vantor_status_success;
    }
    if (known_callbacks && twl >= 0 && twl <= tr::kMaxTwiddleLevels && (dir == -1 || dir == 1)) {
        const auto stub = tr::kKernel2Stubs<T, TA, TB>[tr::kernel2_index(twl, dir, all, unit_stride0, diagonal, cbtype)];
        if (__tuvexPushCallConfiguration(grid, block, 0, stream) == 0)
            stub(input, output, twiddles, lengths, stride_in, stride_out, load_cb_fn, load_cb_data,
                 load_cb_lds_bytes, store_cb_fn, store_cb_data);
        return vantor_status_success;
    }
    // No kernel: one line per value, the stream taken afresh for each; the
    // integers go into the stream itself, the booleans through the host
    // library's operator.
    vantor_ostream::cout() << "scheme: " << transpose_scheme << std::endl;
    vantor_ostream::cout() << "twl: " << twl << std::endl;
    vantor_ostream::cout() << "dir: " << dir << std::endl;
    vantor_ostream::cout() << "all: " << all << std::endl;
    vantor_ostream::cout() << "diagonal: " << diagonal << std::endl;
    return vantor_status_success;
}
