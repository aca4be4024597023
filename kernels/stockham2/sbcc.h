// The body of a second-generation block-column transform, in the phase form:
// the column group a workgroup takes, the staged copy of the large-twiddle
// table, the batch bound, the load phase (neighbouring columns of a row side by
// side), the passes over the column slots, the large-twiddle multiply of the
// last pass and the store phase. Every SBCC kernel forwards here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/engine/complex.h"
#include "kernels/stockham2/element_io.h"
#include "kernels/stockham2/passes.h"
#include "launch/block_column_shape.h"
#include "tuvex/phases.h"

namespace vantor::stockham2 {

// Workgroup g's group of C neighbouring columns: group a = g mod G1 of its row,
// G1 = ceil(lengths[1] / C); g / G1 splits into the digits over lengths[2..dim-1]
// (innermost first) and the batch index. All in 64 bits.
struct ColumnGroup {
    bool live;        // the batch index is below `batch`
    uint64_t first;   // the column of slot 0, C a
    uint64_t columns; // slots holding an existing column: C, or fewer in a row's last group
    uint64_t in_at;   // element 0 of slot 0's column on the input side
    uint64_t out_at;  // and on the output side
};

// Not live past the batch, or when a length is 0 (no columns at all, and
// nothing to divide by). One instance per C, shared by every kernel of a unit.
template <size_t C>
__attribute__((noinline)) ColumnGroup locate_column_group(uint64_t g, size_t dim, const size_t* lengths,
                                                          size_t batch, const size_t* is, const size_t* os) {
    const uint64_t columns = lengths[1];
    bool empty = columns == 0;
    for (size_t d = 2; d < dim; ++d) empty = empty || lengths[d] == 0;
    if (empty) return {};
    const uint64_t groups = (columns - 1) / C + 1;
    const uint64_t first = g % groups * C;
    uint64_t r = g / groups, in = first * is[1], out = first * os[1];
    for (size_t d = 2; d < dim; ++d) {
        const uint64_t digit = r % lengths[d];
        in += digit * is[d];
        out += digit * os[d];
        r /= lengths[d];
    }
    if (r >= batch) return {};
    return {true, first, columns - first < C ? columns - first : C, in + r * is[dim], out + r * os[dim]};
}

// Copies the large-twiddle table's first `entries` (three levels) to the start
// of workgroup memory.
template <size_t entries, typename T>
__attribute__((noinline)) void stage_large_twiddles(tuvex::Group& g, T* lds, const T* large_twiddles) {
    g.each(entries, [&](uint64_t e) { lds[e] = large_twiddles[e]; });
}

// Every element of the group's existing columns on one side (element 0 of slot
// 0's column at `first`, stride section s, element step `step`): f(c N + n,
// position of element n of slot c's column). A row's C neighbouring elements
// are consecutive indices, contiguous in memory when the columns are (s[1] = 1).
template <typename Row, typename F>
inline void each_column_element(tuvex::Group& g, const ColumnGroup& cg, uint64_t first, const size_t* s,
                                uint64_t step, F&& f) {
    constexpr const engine::PassPlan& P = Row::plan;
    const uint64_t across = s[1];
    g.each_row(P.n, P.per_block, [&](uint64_t n) {
        const uint64_t row = first + n * step;
        return [&, n, row](uint64_t c) {
            if (c < cg.columns) f(c * P.n + n, row + c * across);
        };
    });
}

// The load phase, shared by the kernels of a row with the same input side (a
// Source), and the store phase, by those with the same output side (a Sink).
template <typename Row, typename T, typename Source>
__attribute__((noinline)) void load_columns(tuvex::Group& g, T* slots, const ColumnGroup& cg, const Source& read) {
    each_column_element<Row>(g, cg, cg.in_at, read.s, read.step(),
                             [&](uint64_t slot, uint64_t at) { slots[slot] = read(at); });
}
template <typename Row, typename T, typename Sink>
__attribute__((noinline)) void store_columns(tuvex::Group& g, const T* slots, const ColumnGroup& cg,
                                             const Sink& write) {
    each_column_element<Row>(g, cg, cg.out_at, write.s, write.step(),
                             [&](uint64_t slot, uint64_t at) { write(at, slots[slot]); });
}

// The large-twiddle factor of exponent u: one entry per base-2^Base digit of u,
// from level 0 (always) upwards while digits remain, multiplied in turn. The
// staged bases have three levels and drop any higher digit rather than read
// past them; base 8 reads the device table, at most 8 levels (no shift reaches
// 64 bits).
template <size_t Base, typename S>
inline engine::Cplx<S> large_twiddle(const engine::Cplx<S>* table, uint64_t u) {
    constexpr uint64_t mask = (uint64_t{1} << Base) - 1;
    constexpr size_t levels = Base == 8 ? 64 / Base : 3;
    engine::Cplx<S> w = table[u & mask];
    for (size_t l = 1; l < levels && (u >> (Base * l)) != 0; ++l)
        w = engine::twiddle<true>(w, table[(l << Base) + ((u >> (Base * l)) & mask)]);
    return w;
}

// Between the last pass's butterflies and their writes: output k of butterfly
// beta of slot q is frequency beta + k L of column c = C a + q, multiplied by
// the large twiddle of c x (beta + k L) (its conjugate inverse). Slots past the
// last column skip it: their results are never stored, and their exponents could
// reach past the table. One instance per row, direction, precision and base.
template <typename Row, bool Fwd, size_t Base, typename S>
__attribute__((noinline)) void apply_large_twiddles(tuvex::Group& g, const engine::PassStorage<S>& st,
                                                    const engine::Cplx<S>* table, const ColumnGroup& cg) {
    constexpr size_t p = Row::plan.passes - 1;
    using Last = engine::Pass<Row::plan, p>;
    using St = engine::PassStorage<S>;
    engine::each_butterfly<Row::plan, p>(g, cg.columns, [&](uint64_t q, uint64_t a, uint64_t c) {
        const uint64_t beta = a * Last::L + c, column = cg.first + q;
        for (size_t k = 0; k < Last::R; ++k) {
            const uint64_t at = St::template at<Row::plan, p>(q, beta, k);
            const engine::Cplx<S> w = large_twiddle<Base>(table, column * (beta + k * Last::L));
            const engine::Cplx<S> y = engine::twiddle<Fwd>(engine::Cplx<S>{st.re[at], st.im[at]}, w);
            st.re[at] = y.x;
            st.im[at] = y.y;
        }
    });
}

// The whole kernel for row `Row` (Sbcc<K>), direction `Fwd` and large-twiddle
// variant (LT, Base), with the element I/O `io` of its layout, stride class and
// callbacks (an ElementIo). Barriers: one after the load phase, two per pass.
template <typename Row, bool Fwd, bool LT, size_t Base, typename T, typename Io>
inline void sbcc(const Io& io, const T* twiddles, const T* large_twiddles, size_t dim, const size_t* lengths,
                 size_t batch) {
    constexpr const engine::PassPlan& P = Row::plan;
    constexpr size_t kStaged = launch::large_twiddle_copy_entries(LT, Base);
    tuvex::Group g = tuvex::this_group();
    T* lds = g.static_lds<T>();
    if constexpr (kStaged != 0) stage_large_twiddles<kStaged>(g, lds, large_twiddles);
    const ColumnGroup cg = locate_column_group<P.per_block>(g.id(), dim, lengths, batch, io.source.s, io.sink.s);
    // Past the last batch member the whole workgroup ends, after its copy; no
    // work-item reaches a barrier.
    if (!cg.live) return;
    T* slots = lds + kStaged;
    load_columns<Row>(g, slots, cg, io.source);
    g.barrier();
    // The passes run on every slot, those past the last column too.
    const auto st = run_passes<P, Fwd>(g, slots, twiddles, P.per_block);
    if constexpr (LT) apply_large_twiddles<Row, Fwd, Base>(g, st, kStaged != 0 ? lds : large_twiddles, cg);
    write_last_pass<P>(g, slots, st, P.per_block);
    store_columns<Row>(g, slots, cg, io.sink);
}

// The body the block-column stamp gives every kernel of a row.
template <typename Row>
struct SbccBody {
    template <typename T, StrideBin SB, CallbackType CB, bool LT, size_t Base, bool Fwd, typename In, typename Out>
    static void run(In in, Out out, const size_t* is, const size_t* os, engine::Callbacks cb, const T* twiddles,
                    const T* large_twiddles, size_t dim, const size_t* lengths, size_t batch) {
        sbcc<Row, Fwd, LT, Base>(make_element_io<T, SB, CB>(in, out, is, os, cb), twiddles, large_twiddles, dim,
                                 lengths, batch);
    }
};

}  // namespace vantor::stockham2
