// The body of the first-generation block-column kernels: C neighbouring columns
// of length N per workgroup, loaded into workgroup memory, transformed with the
// Stockham passes, optionally multiplied by large-1D twiddles, stored back.
// Every fft_<dir>_<ip|op>_len<N>_sbcc instantiation forwards here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/block/table.h"
#include "kernels/engine/element_access.h"
#include "kernels/engine/lds_passes.h"
#include "launch/block_column_shape.h"
#include "launch/records.h"
#include "tuvex/phases.h"

namespace vantor::block {

using engine::Cplx;

// The large-1D twiddle of exponent u: the product, from level 0 upwards, of
// entry l x 2^b + (digit l of u in base 2^b) of each level l that u reaches
// (level 0 always). Only the levels that exist are read: three for the bases
// whose table is staged in workgroup memory, and never a shift by 32 bits or
// more. The table is built for the large-1D size; both directions read it.
template <size_t Base, typename S>
inline Cplx<S> large_twiddle(const Cplx<S>* table, uint32_t u) {
    constexpr size_t kLevels = Base == 8 ? 4 : 3;
    constexpr uint32_t kMask = (uint32_t{1} << Base) - 1;
    Cplx<S> w = table[u & kMask];
    for (size_t l = 1; l < kLevels; ++l) {
        const uint32_t rest = u >> (Base * l);
        if (rest != 0) w = engine::twiddle<true>(w, table[(l << Base) + (rest & kMask)]);
    }
    return w;
}

// The workgroup's column group a and the offsets of its first column: the
// workgroup index read as digits a (base floor(L1 / C)), the indices along
// dimensions 2 to dim - 1, and the batch index (the rest), each times its
// stride; stride[dim] is the batch distance. False when a base is 0 (fewer
// than C columns, or an empty dimension): the workgroup then has nothing to do.
struct ColumnGroup {
    uint64_t a = 0;
    uint64_t in_base = 0;
    uint64_t out_base = 0;
};

inline bool locate_column_group(ColumnGroup& at, uint64_t g, size_t columns, size_t dim, const size_t* lengths,
                                const size_t* is, const size_t* os) {
    const uint64_t groups = lengths[1] / columns;
    if (groups == 0) return false;
    for (size_t d = 2; d < dim; ++d)
        if (lengths[d] == 0) return false;
    at.a = g % groups;
    uint64_t rest = g / groups;
    for (size_t d = 2; d < dim; ++d) {
        const uint64_t i = rest % lengths[d];
        rest /= lengths[d];
        at.in_base += i * is[d];
        at.out_base += i * os[d];
    }
    const size_t batch_at = dim < 2 ? 2 : dim;
    at.in_base += rest * is[batch_at] + columns * at.a * is[1];
    at.out_base += rest * os[batch_at] + columns * at.a * os[1];
    return true;
}

// The passes of one direction and large-twiddle variant over the workgroup's
// column slots, and the large twiddles in the last pass: out of line, shared by
// the layout, stride and callback variants; flattened as the row passes are.
template <size_t N, bool Fwd, bool LT, size_t Base, typename S>
__attribute__((noinline, flatten)) void column_passes(tuvex::Group& g, Cplx<S>* slots, const Cplx<S>* twiddles,
                                             const Cplx<S>* large_table, uint64_t first_column) {
    using Length = ColumnLength<N>;
    constexpr engine::PassPlan const& P = Length::plan;
    Cplx<S>* held = g.storage<Cplx<S>>(Length::columns * N);
    if constexpr (LT) {
        constexpr size_t L = P.span(P.last());
        engine::lds_passes<Length::plan, Fwd>(g, slots, N, twiddles, held, [&](uint64_t q, uint64_t beta, Cplx<S>* y) {
            // Column c = C a + q counts along dimension 1 only; frequency k = beta + m L.
            // The exponent is a 32-bit product.
            const uint32_t c = static_cast<uint32_t>(first_column + q);
            for (size_t m = 0; m < P.radix[P.last()]; ++m) {
                const uint32_t u = c * static_cast<uint32_t>(beta + m * L);
                y[m] = engine::twiddle<Fwd>(y[m], large_twiddle<Base>(large_table, u));
            }
        });
    } else {
        engine::lds_passes<Length::plan, Fwd>(g, slots, N, twiddles, held);
    }
}

// The passes of one direction and large-twiddle variant, as the body takes them.
template <typename T>
using ColumnPasses = void (*)(tuvex::Group&, T*, const T*, const T*, uint64_t);

// One block-column workgroup: the large-twiddle copy (`copy` entries, ahead of
// the column slots in workgroup memory) and the load in one phase, the passes,
// the store. The grid must hold exactly floor(L1 / C) x L2 x ... x batch
// workgroups: `batch` is not read, and the stride class changes nothing (both
// read stride[0]). Only whole groups of C columns are transformed; the columns
// past C x floor(L1 / C) keep their values. Out of line and shared by both
// directions and the five large-twiddle variants, which differ only in
// `passes` and `copy`.
template <typename T, size_t N, CallbackType CB, typename In, typename Out>
__attribute__((noinline)) void column_body(In in, Out out, const size_t* is, const size_t* os, engine::Callbacks cb,
                                           const T* twiddles, const T* large_twiddles, size_t dim,
                                           const size_t* lengths, size_t copy, ColumnPasses<T> passes) {
    constexpr size_t C = ColumnLength<N>::columns;
    tuvex::Group g = tuvex::this_group();
    ColumnGroup at;
    if (!locate_column_group(at, g.id(), C, dim, lengths, is, os)) return;

    T* lds = g.static_lds<T>();
    T* slots = lds + copy;
    g.each(copy, [&](uint64_t e) { lds[e] = large_twiddles[e]; });
    const uint64_t is0 = is[0], is1 = is[1];
    g.each(N, C, [&](uint64_t n, uint64_t s) {
        slots[s * N + n] = engine::load_element<T, CB>(in, at.in_base + s * is1 + n * is0, cb);
    });
    g.barrier();

    passes(g, slots, twiddles, copy > 0 ? lds : large_twiddles, C * at.a);

    const uint64_t os0 = os[0], os1 = os[1];
    g.each(N, C, [&](uint64_t n, uint64_t s) {
        engine::store_element<T, CB>(out, at.out_base + s * os1 + n * os0, slots[s * N + n], cb);
    });
}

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
