// The radix passes of a plan over rows of whole complex values in workgroup
// memory, in phase form: each pass reads its inputs from the rows, passes a
// barrier, multiplies by its twiddles, runs its butterflies, writes its outputs
// back into the rows in Stockham order and passes a barrier. Used by the block
// kernels, which keep a whole tile of rows or group of columns in workgroup
// memory from the load to the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernels/engine/passes.h"
#include "tuvex/phases.h"

namespace vantor::engine {

// Finish of the last pass: nothing between the butterflies and the writes.
struct NoFinish {
    template <typename S>
    void operator()(uint64_t, uint64_t, Cplx<S>*) const {}
};

// One pass p over the P.per_block rows at `rows` (row r at rows + r * pitch).
// `held` keeps each butterfly's inputs across the barrier, indexed by the loop
// index so that the loops run across butterflies.
template <const PassPlan& P, size_t p, bool Fwd, typename S, typename Finish>
inline void lds_pass(tuvex::Group& g, Cplx<S>* rows, uint64_t pitch, const Cplx<S>* twiddles, Cplx<S>* held,
                     const Finish& finish) {
    using This = Pass<P, p>;
    constexpr size_t R = This::R, K = This::K, L = This::L, Q = P.per_block, span = Q * K;
    g.each(Q, K, [&](uint64_t r, uint64_t beta) {
        for (size_t k = 0; k < R; ++k) held[k * span + r * K + beta] = rows[r * pitch + This::input(beta, k)];
    });
    // The writes below land on positions other butterflies read.
    g.barrier();
    g.each(Q, K, [&](uint64_t r, uint64_t beta) {
        Cplx<S> x[R];
        for (size_t k = 0; k < R; ++k) x[k] = held[k * span + r * K + beta];
        pass_butterfly<P, p, Fwd>(x, twiddles, beta % L);
        if constexpr (p == P.last()) finish(r, beta, x);
        for (size_t k = 0; k < R; ++k) rows[r * pitch + This::output(beta / L, beta % L, k)] = x[k];
    });
    g.barrier();
}

template <const PassPlan& P, bool Fwd, typename S, typename Finish, size_t... p>
inline void lds_passes(tuvex::Group& g, Cplx<S>* rows, uint64_t pitch, const Cplx<S>* twiddles, Cplx<S>* held,
                       const Finish& finish, std::index_sequence<p...>) {
    (lds_pass<P, p, Fwd>(g, rows, pitch, twiddles, held, finish), ...);
}

// All passes of P over its P.per_block rows of N values; afterwards position k
// of each row holds its output k. In the last pass finish(r, beta, y) sees the
// R_(P-1) outputs of butterfly beta of row r before they are written: y[m] is
// output beta + m x L_(P-1). `held` is storage for per_block x N values.
template <const PassPlan& P, bool Fwd, typename S, typename Finish = NoFinish>
inline void lds_passes(tuvex::Group& g, Cplx<S>* rows, uint64_t pitch, const Cplx<S>* twiddles, Cplx<S>* held,
                       const Finish& finish = {}) {
    static_assert(plan_is_whole(P));
    lds_passes<P, Fwd>(g, rows, pitch, twiddles, held, finish, std::make_index_sequence<P.passes>{});
}

}  // namespace vantor::engine
