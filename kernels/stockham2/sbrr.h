// The body of a second-generation single-kernel Stockham transform, in the
// phase form: which work-item takes which transform and elements, the batch
// bound, the load phase, the passes in workgroup memory and the store phase.
// Every SBRR kernel forwards here with its row and its element I/O.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/stockham2/element_io.h"
#include "kernels/stockham2/passes.h"
#include "tuvex/phases.h"

namespace vantor::stockham2 {

// Per work-item, kept from the first phase to the last: whether its transform
// lies within the batch (a work-item past it has left the kernel: it touches
// nothing more and only reaches the barriers), and where that transform starts
// on the input and the output side.
struct Placement {
    uint8_t* live;
    uint64_t* in_at;
    uint64_t* out_at;
};

// Work-item x of workgroup g works on transform m = g B + x / t, counted in 64
// bits. Its digits over lengths[1..dim-1] (innermost first) times the strides
// give the offset; what remains is the batch index b, and b x stride[dim] is
// added when b < batch. Out of place the same digits give both sides' offsets.
// One instance per workgroup shape, shared by every kernel of a unit.
template <size_t B, size_t t>
__attribute__((noinline)) Placement place_transforms(tuvex::Group& g, size_t dim, const size_t* lengths, size_t batch,
                                                     const size_t* is, const size_t* os) {
    constexpr size_t W = B * t;
    const Placement at{g.storage<uint8_t>(W), g.storage<uint64_t>(W), g.storage<uint64_t>(W)};
    // A zero length means that there are no transforms (and nothing to divide by).
    bool empty = false;
    for (size_t d = 1; d < dim; ++d) empty = empty || lengths[d] == 0;
    const uint64_t first = g.id() * B;
    g.each(W, [&](uint64_t x) __attribute__((always_inline)) {
        uint64_t r = first + x / t, in = 0, out = 0;
        for (size_t d = 1; d < dim && !empty; ++d) {
            const uint64_t digit = r % lengths[d];
            in += digit * is[d];
            out += digit * os[d];
            r /= lengths[d];
        }
        const bool live = !empty && r < batch;
        at.live[x] = live;
        if (live) {
            at.in_at[x] = in + r * is[dim];
            at.out_at[x] = out + r * os[dim];
        }
    });
    return at;
}

// The load phase: rank j moves elements j, j + t, j + 2t, ... of its transform
// into its slot (consecutive ranks touch consecutive elements). Shared by the
// kernels of a row with the same input side.
template <typename Row, typename T, typename Source>
__attribute__((noinline)) void load_transforms(tuvex::Group& g, T* lds, const Placement& at, const Source& read) {
    constexpr const engine::PassPlan& P = Row::plan;
    const uint64_t step = read.step();
    g.each(P.workgroup(), P.per_thread(), [&](uint64_t x, uint64_t i) __attribute__((always_inline)) {
        if (!at.live[x]) return;
        const uint64_t n = x % P.threads + i * P.threads;
        lds[x / P.threads * P.n + n] = read(at.in_at[x] + n * step);
    });
}

// The store phase, the same elements back from the slot to the output side.
template <typename Row, typename T, typename Sink>
__attribute__((noinline)) void store_transforms(tuvex::Group& g, const T* lds, const Placement& at,
                                                const Sink& write) {
    constexpr const engine::PassPlan& P = Row::plan;
    const uint64_t step = write.step();
    g.each(P.workgroup(), P.per_thread(), [&](uint64_t x, uint64_t i) __attribute__((always_inline)) {
        if (!at.live[x]) return;
        const uint64_t n = x % P.threads + i * P.threads;
        write(at.out_at[x] + n * step, lds[x / P.threads * P.n + n]);
    });
}

// The whole kernel for row `Row` (Sbrr<K>) and direction `Fwd`, with the element
// I/O `io` of its layout, stride class and callbacks (an ElementIo). Barriers:
// one after the load phase, two per pass.
template <typename Row, bool Fwd, typename T, typename Io>
inline void sbrr(const Io& io, const T* twiddles, size_t dim, const size_t* lengths, size_t batch) {
    constexpr const engine::PassPlan& P = Row::plan;
    tuvex::Group g = tuvex::this_group();
    T* lds = g.static_lds<T>();
    const Placement at = place_transforms<P.per_block, P.threads>(g, dim, lengths, batch, io.source.s, io.sink.s);
    load_transforms<Row>(g, lds, at, io.source);
    g.barrier();
    const FlaggedItems live{at.live};
    write_last_pass<P>(g, lds, run_passes<P, Fwd>(g, lds, twiddles, live), live);
    store_transforms<Row>(g, lds, at, io.sink);
}

}  // namespace vantor::stockham2
