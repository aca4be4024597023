// What the block-row kernels call: the body of a tile (block_row_body.h),
// declared here and compiled apart in the block bodies units, and the
// forwarder every fft_<dir>_op_len<N>_sbrc instantiation calls it through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/engine/complex.h"
#include "kernels/engine/io.h"
#include "launch/enums.h"
#include "tuvex/phases.h"

namespace vantor::block {

using engine::Cplx;

// The passes of one length and direction over every row group of a tile, as
// the body takes them: tile, row pitch, twiddle table.
template <size_t N, bool Fwd, typename S>
void row_passes(tuvex::Group& g, Cplx<S>* tile, uint64_t pitch, const Cplx<S>* twiddles);
template <typename T>
using RowPasses = void (*)(tuvex::Group&, T*, uint64_t, const T*);

// One block-row workgroup of a type and tile order, layout and callback type;
// `passes` gives the direction.
template <typename T, size_t N, SBRC_TYPE Type, SBRC_TRANSPOSE_TYPE TT, CallbackType CB, typename In, typename Out>
void block_row_body(In in, Out out, const size_t* si, const size_t* so, engine::Callbacks cb, const T* twiddles,
                    size_t dim, const size_t* lengths, RowPasses<T> passes);

// The diagonal order matters to the XY-to-Z type only: the other types'
// diagonal kernels share the tile-aligned body.
constexpr SBRC_TRANSPOSE_TYPE row_order(SBRC_TYPE type, SBRC_TRANSPOSE_TYPE transpose) {
    return type == SBRC_TRANSPOSE_XY_Z ? transpose : TILE_ALIGNED;
}

// One block-row kernel.
template <typename T, size_t N, SBRC_TYPE Type, SBRC_TRANSPOSE_TYPE TT, CallbackType CB, bool Fwd, typename In,
          typename Out>
inline void block_row(In in, Out out, const size_t* si, const size_t* so, engine::Callbacks cb, const T* twiddles,
                      size_t dim, const size_t* lengths) {
    block_row_body<T, N, Type, row_order(Type, TT), CB>(in, out, si, so, cb, twiddles, dim, lengths,
                                                        &row_passes<N, Fwd, real_type_t<T>>);
}

}  // namespace vantor::block
