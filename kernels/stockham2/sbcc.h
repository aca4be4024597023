// The body of a second-generation block-column transform, in the phase form:
// the column group a workgroup takes, the staged copy of the large-twiddle
// table, the batch bound, the load phase (neighbouring columns of a row side by
// side), the passes over the column slots, the large-twiddle multiply of the
// last pass and the store phase. Every SBCC kernel forwards here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels/engine/column_group.h"
#include "kernels/engine/complex.h"
#include "kernels/stockham2/element_io.h"
#include "launch/block_column_shape.h"
#include "tuvex/phases.h"

namespace vantor::stockham2 {

// Workgroup g's group of C neighbouring columns (engine/column_group.h): as
// many groups per row as cover every column, the last one perhaps partial, and
// no workgroup past the batch.
using engine::ColumnGroup;
template <size_t C>
inline ColumnGroup locate_group(uint64_t g, size_t dim, const size_t* lengths, size_t batch, const size_t* is,
                                const size_t* os) {
    return engine::locate_column_group<C, engine::GroupCount::partial, engine::GroupBound::batch>(g, dim, lengths,
                                                                                                  batch, is, os);
}

// The large twiddles of base Base: exponents in 64 bits.
template <size_t Base>
using LargeTwiddles = engine::LargeTwiddles<Base, uint64_t>;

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
    const ColumnGroup cg = locate_group<P.per_block>(g.id(), dim, lengths, batch, io.source.s, io.sink.s);
    // Past the last batch member the whole workgroup ends, after its copy; no
    // work-item reaches a barrier.
    if (!cg.live) return;
    T* slots = lds + kStaged;
    load_columns<Row>(g, slots, cg, io.source);
    g.barrier();
    // The passes run on every slot, those past the last column too.
    using Large = std::conditional_t<LT, LargeTwiddles<Base>, engine::NoLargeTwiddles>;
    engine::column_passes<Row::plan, Fwd, Large>(g, slots, twiddles, kStaged != 0 ? lds : large_twiddles, cg.first,
                                         cg.columns);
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
