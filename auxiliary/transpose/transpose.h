// The transposes as the host library reaches them: the transpose launch and
// the transpose template, whose eight instantiations the transpose unit
// defines and exports.
#pragma once

#include <cstddef>

#include "auxiliary/common/planar.h"
#include "launch/enums.h"
#include "launch/types.h"
#include "tuvex/runtime.h"

// Runs the out-of-place transpose step a LaunchRecord describes (2D, optionally
// with large-1D twiddles, or one of the two 3-D transposes): at most one kernel
// queued on the record's stream. Reads the record and its node during the call
// only; the second argument is never touched.
__attribute__((visibility("default"))) void vantor_internal_transpose_var2(const void* record, void* result);

// Chooses the kernel for `count` matrices of m rows and n columns and queues it,
// or, for a combination no kernel serves, writes its five lines to the calling
// thread's log stream and queues nothing. Returns vantor_status_success on every
// path. T: TUVEX_vector_type<float, 2u> (tile 64 x 16) or <double, 2u> (32 x 32);
// TA, TB: T or planar<T> (then `input` / `output` is the device address of the
// pair). A planar side never calls back; `load_cb_lds_bytes` travels unused.
template <typename T, typename TA, typename TB, int DIM_X, int DIM_Y>
__attribute__((visibility("default"))) vantor_status_e vantor_transpose_outofplace_template(
    size_t m, size_t n, const TA* input, TB* output, void* large_twiddles, size_t count, size_t* lengths,
    size_t* stride_in, size_t* stride_out, int twl, int dir, int transpose_scheme, bool unit_stride0, bool diagonal,
    size_t ld_in, size_t ld_out, ituvexStream_t stream, CallbackType cbtype, void* load_cb_fn, void* load_cb_data,
    unsigned int load_cb_lds_bytes, void* store_cb_fn, void* store_cb_data);
