// The kernels of the transposing real pre- and post-processing (12
// instantiations in the unit realcomplex_even_transpose): the even-length
// post-processing of rows written transposed, and the pre-processing of
// transposed columns written as rows. Two workgroup arrays of DIM_X x DIM_Y
// complex elements ([tx][ty] at tx x DIM_Y + ty) and one barrier.
//
// Addressing, b the workgroup id along z; d = 1 for two dimensions, 2 for three:
//   post: input row r, index k < M at  b x input_distance + r x stride_in[1] + k,
//         output row r, index k <= M at b x output_distance + r + k x stride_out[d];
//         M = lengths[0], rows R = lengths[1] (x lengths[2]).
//   pre:  input column x, index j <= M at b x input_distance + x + j x stride_in[d],
//         output column x, index k < M at b x output_distance + x x stride_out[1] + k;
//         M + 1 = lengths[1] (or lengths[2]), columns = lengths[0] (x lengths[1]).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "auxiliary/common/data_sides.h"
#include "auxiliary/common/kernel_stub.h"
#include "auxiliary/common/planar.h"
#include "auxiliary/real_even/pairs.h"
#include "launch/enums.h"
#include "launch/types.h"
#include "tuvex/phases.h"

namespace vantor::real_even {

// The items a workgroup takes of a range [first, end): at most `most`.
inline uint64_t taken(uint64_t first, uint64_t end, uint64_t most) {
    return first < end ? std::min(most, end - first) : 0;
}

// The pairs k = first + t, t < count, that workgroup g takes of the pairs
// 1 <= k < ceil(M / 2): P = (M - 1) / 2 a workgroup below M = 33 (the first
// takes them all), else 16. The same rule for both steps (with n = M + 1 for
// the pre-processing: P = (n - 2) / 2 below n = 34, pairs below n / 2).
struct GroupPairs {
    uint64_t first;
    uint64_t count;
};

inline GroupPairs group_pairs(uint64_t m, uint64_t g) {
    const uint64_t per_group = m - 1 < 32 ? (m - 1) / 2 : 16;
    const uint64_t first = per_group * g + 1;
    return {first, taken(first, m / 2 + m % 2, per_group)};
}

// Workgroup (bx, by): work-item tx takes pair k = P bx + 1 + tx of row
// r = DIM_Y by + ty. The mirror
// values are read in reverse, so that a row's reads run consecutive on both
// sides, and paired up again through workgroup memory.
template <typename T, size_t DIM_X, size_t DIM_Y, typename In, typename Out>
inline void post_process_transposed(size_t dim, const In& in, size_t input_distance, const Out& out,
                                    size_t output_distance, const T* tw, const size_t* lengths,
                                    const size_t* stride_in, const size_t* stride_out) {
    static_assert(DIM_X >= 16, "a workgroup row takes up to 16 pairs");
    tuvex::Group g = tuvex::this_group();
    const uint64_t m = lengths[0];
    if (m == 0) return;
    const bool three = dim > 2;
    const uint64_t rows = three ? lengths[1] * lengths[2] : lengths[1];
    const size_t si = stride_in[1], so = stride_out[three ? 2 : 1];
    const GroupPairs pairs = group_pairs(m, g.id(0));
    const uint64_t k_first = pairs.first, c = pairs.count;
    const uint64_t r_first = DIM_Y * g.id(1);
    const uint64_t nrows = taken(r_first, rows, DIM_Y);
    const bool ends = g.id(0) == 0, even = m % 2 == 0;
    const uint64_t ib = g.id(2) * input_distance + r_first * si;
    const uint64_t ob = g.id(2) * output_distance + r_first;

    T* mirror = g.static_lds<T>();
    T* direct = mirror + DIM_X * DIM_Y;
    T* z0 = g.storage<T>(DIM_Y);
    T* zmid = g.storage<T>(DIM_Y);
    g.each(nrows, c, [&](uint64_t ty, uint64_t tx) {
        const uint64_t row = ib + ty * si;
        direct[tx * DIM_Y + ty] = in.get(row + k_first + tx);
        mirror[tx * DIM_Y + ty] = in.get(row + m - (k_first + c - 1 - tx));
    });
    if (ends) {
        g.each(nrows, [&](uint64_t ty) {
            z0[ty] = in.get(ib + ty * si);
            if (even) zmid[ty] = in.get(ib + ty * si + m / 2);
        });
    }
    g.barrier();
    if (ends) {
        g.each(nrows, [&](uint64_t ty) {
            const PairValues<T> y = post_ends(z0[ty]);
            out.put(ob + ty + m * so, y.high);
            out.put(ob + ty, y.low);
            if (even) out.put(ob + ty + m / 2 * so, post_middle(zmid[ty]));
        });
    }
    // Transposed: consecutive rows of one index are written together.
    g.each(c, nrows, [&](uint64_t tx, uint64_t ty) {
        const uint64_t k = k_first + tx;
        const PairValues<T> y = post_pair(direct[tx * DIM_Y + ty], mirror[(c - 1 - tx) * DIM_Y + ty], tw[k]);
        out.put(ob + ty + k * so, y.low);
        out.put(ob + ty + (m - k) * so, y.high);
    });
}

// Workgroup (bx, by): work-item (tx, ty) takes column x = DIM_X bx + tx and
// pair j = P by + 1 + ty.
template <typename T, size_t DIM_X, size_t DIM_Y, typename In, typename Out>
inline void pre_process_transposed(size_t dim, const In& in, size_t input_distance, const Out& out,
                                   size_t output_distance, const T* tw, const size_t* lengths,
                                   const size_t* stride_in, const size_t* stride_out) {
    static_assert(DIM_Y >= 16, "a workgroup column takes up to 16 pairs");
    tuvex::Group g = tuvex::this_group();
    const bool three = dim > 2;
    const uint64_t cols = three ? lengths[0] * lengths[1] : lengths[0];
    const uint64_t n = three ? lengths[2] : lengths[1];
    if (n < 2) return;
    const uint64_t m = n - 1;
    const size_t si = stride_in[three ? 2 : 1], so = stride_out[1];
    const GroupPairs pairs = group_pairs(m, g.id(1));
    const uint64_t j_first = pairs.first, c = pairs.count;
    const uint64_t x_first = DIM_X * g.id(0);
    const uint64_t ncols = taken(x_first, cols, DIM_X);
    const bool ends = g.id(1) == 0, even = m % 2 == 0;
    const uint64_t ib = g.id(2) * input_distance + x_first;
    const uint64_t ob = g.id(2) * output_distance + x_first * so;

    T* mirror = g.static_lds<T>();
    T* direct = mirror + DIM_X * DIM_Y;
    T* x0 = g.storage<T>(DIM_X);
    T* xm = g.storage<T>(DIM_X);
    T* xmid = g.storage<T>(DIM_X);
    // Consecutive columns of one index are read together.
    g.each(c, ncols, [&](uint64_t ty, uint64_t tx) {
        const uint64_t j = j_first + ty;
        direct[tx * DIM_Y + ty] = in.get(ib + tx + j * si);
        mirror[tx * DIM_Y + ty] = in.get(ib + tx + (m - j) * si);
    });
    if (ends) {
        g.each(ncols, [&](uint64_t tx) {
            x0[tx] = in.get(ib + tx);
            xm[tx] = in.get(ib + tx + m * si);
            if (even) xmid[tx] = in.get(ib + tx + m / 2 * si);
        });
    }
    g.barrier();
    if (ends) {
        g.each(ncols, [&](uint64_t tx) {
            out.put(ob + tx * so, pre_ends(x0[tx], xm[tx]));
            if (even) out.put(ob + tx * so + m / 2, pre_middle(xmid[tx]));
        });
    }
    g.each(ncols, c, [&](uint64_t tx, uint64_t ty) {
        const uint64_t j = j_first + ty;
        const PairValues<T> z = pre_pair(direct[tx * DIM_Y + ty], mirror[tx * DIM_Y + ty], tw[j]);
        out.put(ob + tx * so + j, z.low);
        out.put(ob + tx * so + m - j, z.high);
    });
}

}  // namespace vantor::real_even

#define VANTOR_TRANSPOSED_PARAMS                                                                            \
    (size_t dim, const TA* input, size_t input_distance, TB* output, size_t output_distance,                 \
     const void* twiddles, const size_t* lengths, const size_t* stride_in, const size_t* stride_out,         \
     void* load_cb_fn, void* load_cb_data, unsigned int load_cb_lds_bytes, void* store_cb_fn,                \
     void* store_cb_data)
#define VANTOR_TRANSPOSED_ARGS                                                                              \
    (dim, input, input_distance, output, output_distance, twiddles, lengths, stride_in, stride_out,          \
     load_cb_fn, load_cb_data, load_cb_lds_bytes, store_cb_fn, store_cb_data)
#define VANTOR_TRANSPOSED_TPARAMS \
    (typename T, typename TA, typename TB, size_t DIM_X, size_t DIM_Y, CallbackType CB)
#define VANTOR_TRANSPOSED_TARGS (T, TA, TB, DIM_X, DIM_Y, CB)

// TA = T; TB = T, or planar<T> (then CB is CALLBACK_NONE). CALLBACK_USER: every
// element read through the load callback and written through the store callback.
VANTOR_KERNEL(real_post_process_kernel_transpose, VANTOR_TRANSPOSED_TPARAMS, VANTOR_TRANSPOSED_TARGS,
                  VANTOR_TRANSPOSED_PARAMS, VANTOR_TRANSPOSED_ARGS) {
    vantor::real_even::post_process_transposed<T, DIM_X, DIM_Y>(
        dim, vantor::aux::load_side_of<T, CB>(input, load_cb_fn, load_cb_data), input_distance,
        vantor::aux::store_side_of<T, CB>(output, store_cb_fn, store_cb_data), output_distance,
        static_cast<const T*>(twiddles), lengths, stride_in, stride_out);
}

// TA = T or planar<T> (then CB is CALLBACK_NONE); TB = T.
VANTOR_KERNEL(transpose_real_pre_process_kernel, VANTOR_TRANSPOSED_TPARAMS, VANTOR_TRANSPOSED_TARGS,
                  VANTOR_TRANSPOSED_PARAMS, VANTOR_TRANSPOSED_ARGS) {
    vantor::real_even::pre_process_transposed<T, DIM_X, DIM_Y>(
        dim, vantor::aux::load_side_of<T, CB>(input, load_cb_fn, load_cb_data), input_distance,
        vantor::aux::store_side_of<T, CB>(output, store_cb_fn, store_cb_data), output_distance,
        static_cast<const T*>(twiddles), lengths, stride_in, stride_out);
}

#undef VANTOR_TRANSPOSED_PARAMS
#undef VANTOR_TRANSPOSED_ARGS
#undef VANTOR_TRANSPOSED_TPARAMS
#undef VANTOR_TRANSPOSED_TARGS
