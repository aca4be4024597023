// The body of a second-generation single-kernel Stockham transform, in the
// phase form: which transforms a workgroup takes, the batch bound, the load
// phase, the passes in workgroup memory and the store phase. Every SBRR kernel
// forwards here with its row and its element I/O.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/engine/io.h"
#include "kernels/engine/passes.h"
#include "kernels/engine/slots.h"
#include "kernels/stockham2/element_io.h"
#include "tuvex/phases.h"

namespace vantor::stockham2 {

// Workgroup g holds transforms m = g B + q in its slots q < B (engine/slots.h).
// A transform's digits over lengths[1..dim-1] (innermost first) and its batch
// index b place it; a slot whose b reaches `batch` holds nothing. As b grows
// with q, those are the slots from `active` on, and the loops over the slots
// run only the first `active`: an empty slot's rows of them do nothing, so it
// is neither loaded, transformed nor stored. Nothing returns early: the
// work-items that own those rows run the same loops as the others and reach
// every barrier.
using engine::Slots;

// Every element of the live slots' transforms on one side (stride section s,
// element step `step`): f(q N + n, position of element n of slot q). A row of
// the loop per slot, which places its transform once.
template <typename Row, typename F>
inline void each_element(tuvex::Group& g, Slots slots, size_t dim, const size_t* lengths, const size_t* s,
                         uint64_t step, F&& f) {
    constexpr const engine::PassPlan& P = Row::plan;
    g.each_row(tuvex::Rows(P.per_block, slots.active), P.n, [&](uint64_t q) {
        const uint64_t base = engine::transform_offset(slots.first + q, dim, lengths, s);
        return [&, q, base](uint64_t n) { f(q * P.n + n, base + n * step); };
    });
}

// The load phase, shared by the kernels of a row with the same input side (a
// Source), and the store phase, by those with the same output side (a Sink).
template <typename Row, typename T, typename Source>
__attribute__((noinline)) void load_transforms(tuvex::Group& g, T* lds, Slots slots, size_t dim,
                                               const size_t* lengths, const Source& read) {
    each_element<Row>(g, slots, dim, lengths, read.s, read.step(),
                      [&](uint64_t slot, uint64_t at) { lds[slot] = read(at); });
}
template <typename Row, typename T, typename Sink>
__attribute__((noinline)) void store_transforms(tuvex::Group& g, const T* lds, Slots slots, size_t dim,
                                                const size_t* lengths, const Sink& write) {
    each_element<Row>(g, slots, dim, lengths, write.s, write.step(),
                      [&](uint64_t slot, uint64_t at) { write(at, lds[slot]); });
}

// The whole kernel for row `Row` (Sbrr<K>) and direction `Fwd`, with the element
// I/O `io` of its layout, stride class and callbacks (an ElementIo). Barriers:
// one after the load phase, two per pass.
template <typename Row, bool Fwd, typename T, typename Io>
inline void sbrr(const Io& io, const T* twiddles, size_t dim, const size_t* lengths, size_t batch) {
    constexpr const engine::PassPlan& P = Row::plan;
    tuvex::Group g = tuvex::this_group();
    T* lds = g.static_lds<T>();
    const Slots slots = engine::workgroup_slots<P.per_block>(g, dim, lengths, batch);
    const auto st = engine::PassStorage<real_type_t<T>>::template make<engine::Between::lds, Row::plan>(g);
    load_transforms<Row>(g, lds, slots, dim, lengths, io.source);
    g.barrier();
    // Out of line: the 16 layout, stride and callback variants of both
    // directions share it.
    engine::run_vectorized<engine::SlotPasses<Row::plan>>(g, st, lds, twiddles, slots.active,
                                                          engine::direction_sign<real_type_t<T>, Fwd>());
    // A copy, bound by memory: the baseline build alone.
    engine::run_vectorized<engine::SlotOutputs<Row::plan>, engine::Builds::baseline>(g, st, lds, slots.active);
    store_transforms<Row>(g, lds, slots, dim, lengths, io.sink);
}

}  // namespace vantor::stockham2
