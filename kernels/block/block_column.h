// What the block-column kernels call: the body of a column group
// (block_column_body.h), declared here and compiled apart in the block bodies
// units, and the forwarder every fft_<dir>_<ip|op>_len<N>_sbcc instantiation
// calls it through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/engine/complex.h"
#include "kernels/engine/io.h"
#include "launch/block_column_shape.h"
#include "tuvex/phases.h"

namespace vantor::block {

using engine::Cplx;

// The passes of one direction and large-twiddle variant over a workgroup's
// column slots, as the body takes them: slots, twiddle table, large-twiddle
// table (workgroup memory's copy or the device's), first column's index.
template <size_t N, bool Fwd, bool LT, size_t Base, typename S>
void column_passes(tuvex::Group& g, Cplx<S>* slots, const Cplx<S>* twiddles, const Cplx<S>* large_table,
                   uint64_t first_column);
template <typename T>
using ColumnPasses = void (*)(tuvex::Group&, T*, const T*, const T*, uint64_t);

// One block-column workgroup of a layout and callback type; `copy` entries of
// the large-twiddle table go to workgroup memory, `passes` gives the direction
// and the variant.
template <typename T, size_t N, CallbackType CB, typename In, typename Out>
void column_body(In in, Out out, const size_t* is, const size_t* os, engine::Callbacks cb, const T* twiddles,
                 const T* large_twiddles, size_t dim, const size_t* lengths, size_t copy, ColumnPasses<T> passes);

// The block-column kernels of length N forward here.
template <size_t N>
struct ColumnBody {
    template <typename T, StrideBin SB, CallbackType CB, bool LT, size_t Base, bool Fwd, typename In, typename Out>
    static void run(In in, Out out, const size_t* is, const size_t* os, engine::Callbacks cb, const T* twiddles,
                    const T* large_twiddles, size_t dim, const size_t* lengths, size_t /*batch*/) {
        column_body<T, N, CB>(in, out, is, os, cb, twiddles, large_twiddles, dim, lengths,
                              launch::large_twiddle_copy_entries(LT, Base),
                              &column_passes<N, Fwd, LT, Base, real_type_t<T>>);
    }
};

}  // namespace vantor::block
