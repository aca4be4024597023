// The body of every 2D kernel: one N1 x N2 plane per workgroup, read once, its
// rows transformed (row phase), the plane passed through LDS in natural order,
// its columns transformed (column phase), written once. The passes of both
// phases are instantiated once per pair, precision and direction and shared by
// the 16 layout, stride and callback variants of the direction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/2d/plane_io.h"
#include "kernels/2d/table.h"
#include "kernels/engine/io.h"
#include "kernels/engine/passes.h"
#include "launch/enums.h"
#include "launch/types.h"
#include "tuvex/phases.h"

namespace vantor::twod {

using engine::Cplx;

// The phases of pair K: N2 rows of length N1, then N1 columns of length N2,
// each a run of the pass driver over its lines as slots: values in storage
// between passes, exchanged through the lines' slots of the exchange array real
// parts first; loops across the lines, so that they are as long as a phase has
// lines, whatever the length, and every step shares its twiddles; twiddles
// staged as a phase starts. The exchange array holds position n of line q at
// n M + q (M lines), the plane element (a, b) at b N1 + a.
template <size_t K>
struct Phases {
    using PairK = Pair<K>;
    static constexpr size_t n1 = PairK::n1, n2 = PairK::n2;
    static constexpr engine::PassPlan rows = engine::with_per_block(PairK::rows, n2);
    static constexpr engine::PassPlan columns = engine::with_per_block(PairK::columns, n1);
    static_assert(n2 * rows.threads <= PairK::workgroup && n1 * columns.threads <= PairK::workgroup,
                  "a phase needs more threads than the workgroup has");
    static_assert(rows.radix[0] == rows.per_thread() && columns.radix[0] == columns.per_thread(),
                  "one first-pass butterfly per thread");

    static constexpr engine::Order kOrder = engine::Order::by_slot;
    template <const engine::PassPlan& P, typename S>
    using Exchange = engine::SlotMemory<kOrder, P, S>;
    template <typename S>
    using Storage = engine::PassStorage<S>;
    // Where pass 0 of a phase finds input k of butterfly beta of line q, and
    // where the last pass leaves output k.
    template <const engine::PassPlan& P, typename S>
    static constexpr uint64_t first_at(uint64_t q, uint64_t beta, size_t k) {
        return Storage<S>::template at<P, 0, kOrder>(q, beta, k);
    }
    template <const engine::PassPlan& P, typename S>
    static constexpr uint64_t last_at(uint64_t q, uint64_t beta, size_t k) {
        return Storage<S>::template at<P, P.passes - 1, kOrder>(q, beta, k);
    }
};

// After the row phase, in the phase of its last pass: output k of butterfly
// beta of row b to element (beta + k L, b) of the plane.
template <size_t K, typename S>
[[gnu::always_inline]] inline void rows_to_plane(tuvex::Group& g, const S* __restrict re, const S* __restrict im,
                                                 Cplx<S>* __restrict plane) {
    using Ph = Phases<K>;
    constexpr size_t last = Ph::rows.passes - 1;
    using Last = engine::Pass<Ph::rows, last>;
    engine::each_butterfly<Ph::rows, last, Ph::kOrder>(g, Ph::n2, [&](uint64_t b, uint64_t, uint64_t beta)
                                                                      __attribute__((always_inline)) {
        #pragma GCC unroll 16
        for (size_t k = 0; k < Last::R; ++k) {
            const uint64_t at = Ph::template last_at<Ph::rows, S>(b, beta, k);
            plane[b * Ph::n1 + Last::output(0, beta, k)] = {re[at], im[at]};
        }
    });
}

// Before the column phase, after the barrier: element (a, r + j t2) of the
// plane as input j of the first butterfly r of column a.
template <size_t K, typename S>
[[gnu::always_inline]] inline void plane_to_columns(tuvex::Group& g, const Cplx<S>* __restrict plane,
                                                    S* __restrict re, S* __restrict im) {
    using Ph = Phases<K>;
    using First = engine::Pass<Ph::columns, 0>;
    engine::each_input<Ph::columns, 0, Ph::kOrder>(g, Ph::n1, [&](uint64_t a, uint64_t r)
                                                                   __attribute__((always_inline)) {
        #pragma GCC unroll 16
        for (size_t j = 0; j < First::R; ++j) {
            const uint64_t at = Ph::template first_at<Ph::columns, S>(a, r, j);
            const Cplx<S> v = plane[First::input(r, j) * Ph::n1 + a];
            re[at] = v.x;
            im[at] = v.y;
        }
    });
}

// From the storage of the row phase as loaded (element (r + j t1, b) as input
// j of butterfly r of row b) to that of the column phase after its last pass.
// Every work-item of the workgroup takes every barrier.
template <size_t K>
struct PlanePasses {
    template <typename S>
    [[gnu::always_inline]] static void run(tuvex::Group& g, const engine::PassStorage<S>& st,
                                           const Cplx<S>* twiddles, S sign) {
        using namespace engine;
        using Ph = Phases<K>;
        constexpr size_t n1 = Ph::n1, n2 = Ph::n2;
        S* exchange = g.static_lds<S>();
        Cplx<S>* plane = reinterpret_cast<Cplx<S>*>(g.static_lds<unsigned char>() + exchange_bytes(n1, n2, sizeof(S)));

        run_passes<Ph::rows, Between::storage, Ph::kOrder, Staging::each_run>(
            g, st, typename Ph::template Exchange<Ph::rows, S>{exchange, n1}, twiddles, n2, sign);
        rows_to_plane<K>(g, st.re, st.im, plane);
        g.barrier();
        plane_to_columns<K>(g, plane, st.re, st.im);
        run_passes<Ph::columns, Between::storage, Ph::kOrder, Staging::each_run>(
            g, st, typename Ph::template Exchange<Ph::columns, S>{exchange, n2},
            twiddles + column_twiddles_at(n1, n2), n1, sign);
    }
};

// Reads plane `in` into the row phase's storage: each element once, by the
// index whose first row butterfly takes it, element (r + j t1, b) as input j
// of butterfly r of row b. Out of line: shared by the directions.
template <size_t K, typename T, typename In, CallbackType CB>
__attribute__((noinline, flatten)) void load_plane(tuvex::Group& g, const PlaneSide<T, In, CB>& in,
                                                   const engine::PassStorage<real_type_t<T>>& st) {
    using Ph = Phases<K>;
    using First = engine::Pass<Ph::rows, 0>;
    engine::each_input<Ph::rows, 0, Ph::kOrder>(g, Ph::n2, [&](uint64_t b, uint64_t r) {
        for (size_t j = 0; j < First::R; ++j) {
            const T v = in.load(First::input(r, j), b);
            const uint64_t at = Ph::template first_at<Ph::rows, real_type_t<T>>(b, r, j);
            st.re[at] = v.x;
            st.im[at] = v.y;
        }
    });
}

// Writes the column phase's last outputs to plane `out`: each result once, by
// the index whose last column butterfly gives it, output k of butterfly beta
// of column a as element (a, beta + k L). Out of line: shared by the
// directions.
template <size_t K, typename T, typename Out, CallbackType CB>
__attribute__((noinline, flatten)) void store_plane(tuvex::Group& g, const PlaneSide<T, Out, CB>& out,
                                                    const engine::PassStorage<real_type_t<T>>& st) {
    using Ph = Phases<K>;
    constexpr size_t last = Ph::columns.passes - 1;
    using Last = engine::Pass<Ph::columns, last>;
    engine::each_butterfly<Ph::columns, last, Ph::kOrder>(g, Ph::n1, [&](uint64_t a, uint64_t, uint64_t beta) {
        for (size_t k = 0; k < Last::R; ++k) {
            const uint64_t at = Ph::template last_at<Ph::columns, real_type_t<T>>(a, beta, k);
            out.store(a, Last::output(0, beta, k), T{st.re[at], st.im[at]});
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
    using Ph = Phases<K>;
    tuvex::Group g = tuvex::this_group();
    if (g.id() >= plane_count(dim, lengths, batch)) return;
    const auto st = engine::PassStorage<S>::template make<engine::Between::storage, Ph::rows, Ph::columns>(g);
    load_plane<K>(g, PlaneSide<T, In, CB>(in, is, g.id(), dim, lengths, cb.load_fn, cb.load_data), st);
    // Out of line: the heavy part of the pair's kernels, shared by the 16
    // layout, stride and callback variants of both directions.
    engine::run_vectorized<PlanePasses<K>>(g, st, twiddles, engine::direction_sign<S, Fwd>());
    store_plane<K>(g, PlaneSide<T, Out, CB>(out, os, g.id(), dim, lengths, cb.store_fn, cb.store_data), st);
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
