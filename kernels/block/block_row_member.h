// What the block-row kernels add to the stamp (kernels/engine/stamp.h): their
// body, the kernels of a length named for its members, and a member (a length
// with one tile type and transpose). Used by the block units, which stamp each
// length's two out-of-place kernel templates on RowBody<N>.
#pragma once

#include <cstddef>

#include "kernels/block/block_row.h"
#include "kernels/engine/io.h"
#include "launch/block_row_shape.h"

namespace vantor::block {

// The body of length N's kernels, in the stamp's form (the batch is not read:
// the tile count comes from the lengths).
template <size_t N>
struct RowBody {
    template <typename T, StrideBin SB, SBRC_TYPE Type, SBRC_TRANSPOSE_TYPE TT, CallbackType CB, bool Fwd,
              typename In, typename Out>
    static void run(In in, Out out, const size_t* is, const size_t* os, engine::Callbacks cb, const T* twiddles,
                    size_t dim, const size_t* lengths, size_t) {
        block_row<T, N, Type, TT, CB, Fwd>(in, out, is, os, cb, twiddles, dim, lengths);
    }
};

// The kernels of length N: a member type (VANTOR_MEMBER) naming them with
// template arguments <T, StrideBin, SBRC_TYPE, SBRC_TRANSPOSE_TYPE,
// CallbackType>; the block units specialise it.
template <size_t N>
struct RowKernels;

// A block-row member: length N, its kernels' SBRC_TYPE and transpose. The
// records and the launch shape ask for <Fwd, L, T, StrideBin, CallbackType>.
template <size_t N, SBRC_TYPE Type, SBRC_TRANSPOSE_TYPE TT>
struct RowMember {
    template <bool Fwd, launch::Layout L, typename T, StrideBin SB, CallbackType CB>
    static constexpr launch::KernelFn<T, L> kernel() {
        return RowKernels<N>::template kernel<Fwd, L, T, SB, Type, TT, CB>();
    }
    template <bool Fwd, launch::Layout L, typename T, StrideBin SB, CallbackType CB>
    static constexpr launch::KernelFn<T, L> stub() {
        return RowKernels<N>::template stub<Fwd, L, T, SB, Type, TT, CB>();
    }
};

}  // namespace vantor::block
