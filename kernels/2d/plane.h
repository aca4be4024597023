// The body of every 2D kernel: one N1 x N2 plane per workgroup, read once, its
// rows transformed (row phase), the plane passed through LDS in natural order,
// its columns transformed (column phase), written once. The passes of both
// phases are instantiated once per pair, precision and direction and shared by
// the 16 layout, stride and callback variants of the direction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/2d/lines.h"
#include "kernels/2d/plane_io.h"
#include "kernels/2d/table.h"
#include "kernels/engine/io.h"
#include "launch/enums.h"
#include "launch/types.h"
#include "tuvex/phases.h"

namespace vantor::twod {

// The phases of pair K: N2 rows of length N1, then N1 columns of length N2.
template <size_t K>
struct Phases {
    using PairK = Pair<K>;
    static constexpr size_t n1 = PairK::n1, n2 = PairK::n2;
    using Rows = Lines<PairK::rows, n2>;
    using Columns = Lines<PairK::columns, n1>;
    static_assert(Rows::items <= PairK::workgroup && Columns::items <= PairK::workgroup,
                  "a phase needs more threads than the workgroup has");
    static_assert(Rows::E * Rows::items == n1 * n2 && Columns::E * Columns::items == n1 * n2,
                  "each phase's registers hold the plane once");
};

// From the registers of the row phase as loaded (element (r + j t1, line) in
// register j of item line x t1 + r) to those of the column phase after its last
// pass. Every work-item of the workgroup takes every barrier. Out of line: the
// heavy part of the pair's kernels.
template <size_t K, bool Fwd, typename S>
__attribute__((noinline)) void transform_plane(tuvex::Group& g, S* re, S* im, const Cplx<S>* twiddles) {
    using Ph = Phases<K>;
    using Rows = typename Ph::Rows;
    using Columns = typename Ph::Columns;
    constexpr size_t n1 = Ph::n1, n2 = Ph::n2;
    S* exchange = g.static_lds<S>();
    Cplx<S>* plane = reinterpret_cast<Cplx<S>*>(g.static_lds<unsigned char>() + exchange_bytes(n1, n2, sizeof(S)));

    Rows::template passes<Fwd>(g, re, im, twiddles, exchange);
    // Element (a, b) of the plane at b N1 + a.
    g.each(n2, Rows::t, [&](uint64_t b, uint64_t r) {
        const uint64_t item = b * Rows::t + r;
        for (size_t q = 0; q < Rows::last_butterflies; ++q)
            for (size_t k = 0; k < Rows::last_radix; ++k) {
                const uint64_t e = (q * Rows::last_radix + k) * Rows::items + item;
                plane[b * n1 + Rows::last_output(r, q, k)] = {re[e], im[e]};
            }
    });
    g.barrier();
    g.each(n1, Columns::t, [&](uint64_t a, uint64_t r) {
        const uint64_t item = a * Columns::t + r;
        for (size_t j = 0; j < Columns::E; ++j) {
            const Cplx<S> v = plane[(r + j * Columns::t) * n1 + a];
            re[j * Columns::items + item] = v.x;
            im[j * Columns::items + item] = v.y;
        }
    });
    Columns::template passes<Fwd>(g, re, im, twiddles + column_twiddles_at(n1, n2), exchange);
}

// Reads plane `in` into the row phase's registers: each element once, by the
// index whose first row butterfly takes it (element (r + j t1, b) in register j
// of index b t1 + r), neighbouring indices of a row reading neighbouring
// elements. Out of line: shared by the directions.
template <size_t K, typename T, typename In, CallbackType CB>
__attribute__((noinline)) void load_plane(tuvex::Group& g, const PlaneSide<T, In, CB>& in, real_type_t<T>* re,
                                          real_type_t<T>* im) {
    using Rows = typename Phases<K>::Rows;
    g.each(Phases<K>::n2, Rows::t, [&](uint64_t b, uint64_t r) {
        const uint64_t item = b * Rows::t + r;
        for (size_t j = 0; j < Rows::E; ++j) {
            const T v = in.load(r + j * Rows::t, b);
            re[j * Rows::items + item] = v.x;
            im[j * Rows::items + item] = v.y;
        }
    });
}

// Writes the column phase's last outputs to plane `out`: each result once, by
// the index whose last column butterfly gives it. Out of line: shared by the
// directions.
template <size_t K, typename T, typename Out, CallbackType CB>
__attribute__((noinline)) void store_plane(tuvex::Group& g, const PlaneSide<T, Out, CB>& out,
                                           const real_type_t<T>* re, const real_type_t<T>* im) {
    using Columns = typename Phases<K>::Columns;
    g.each(Phases<K>::n1, Columns::t, [&](uint64_t a, uint64_t r) {
        const uint64_t item = a * Columns::t + r;
        for (size_t q = 0; q < Columns::last_butterflies; ++q)
            for (size_t k = 0; k < Columns::last_radix; ++k) {
                const uint64_t e = (q * Columns::last_radix + k) * Columns::items + item;
                out.store(a, Columns::last_output(r, q, k), T{re[e], im[e]});
            }
    });
}

// One variant of pair K's kernels (both stride classes: the class changes no
// position). A workgroup beyond the plane count does nothing, decided for the
// whole workgroup before its first barrier; so does every workgroup when there
// are no planes. The three steps share the one phase between them: the loads
// with the first row pass, the stores with the last column pass.
template <size_t K, bool Fwd, typename T, typename In, typename Out, CallbackType CB>
__attribute__((noinline)) void plane_kernel(In in, Out out, const size_t* is, const size_t* os, engine::Callbacks cb,
                                            const T* twiddles, size_t dim, const size_t* lengths, size_t batch) {
    using S = real_type_t<T>;
    constexpr size_t n = Phases<K>::n1 * Phases<K>::n2;
    tuvex::Group g = tuvex::this_group();
    if (g.id() >= plane_count(dim, lengths, batch)) return;
    S* re = g.storage<S>(n);
    S* im = g.storage<S>(n);
    load_plane<K>(g, PlaneSide<T, In, CB>(in, is, g.id(), dim, lengths, cb.load_fn, cb.load_data), re, im);
    transform_plane<K, Fwd>(g, re, im, twiddles);
    store_plane<K>(g, PlaneSide<T, Out, CB>(out, os, g.id(), dim, lengths, cb.store_fn, cb.store_data), re, im);
}

// The family's body (see kernels/engine/stamp.h) for pair K.
template <size_t K>
struct Body {
    template <typename T, StrideBin SB, CallbackType CB, bool Fwd, typename In, typename Out>
    static void run(In in, Out out, const size_t* is, const size_t* os, engine::Callbacks cb, const T* twiddles,
                    size_t dim, const size_t* lengths, size_t batch) {
        plane_kernel<K, Fwd, T, In, Out, CB>(in, out, is, os, cb, twiddles, dim, lengths, batch);
    }
};

}  // namespace vantor::twod
