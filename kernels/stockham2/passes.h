// The radix passes of the second-generation kernels, in place in workgroup
// memory on whole complex elements: in every pass each work-item reads the
// inputs of its butterflies, the workgroup waits, each work-item computes its
// butterflies and writes their outputs, and the workgroup waits again. Shared
// by the single-kernel and the block-column kernels: the heavy code of a unit,
// instantiated once per plan, precision and direction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernels/engine/pass_plan.h"
#include "kernels/engine/passes.h"
#include "tuvex/phases.h"

namespace vantor::stockham2 {

// Work-item x of the passes works on slot q = x / t (the transform or column
// held at q x N in workgroup memory) as rank j = x mod t. In pass p it takes the
// butterflies beta = j + i t, i = 0, 1, ... while beta < K: none when j >= K,
// several when K > t (length 22: 6 and 5 for its two ranks).
template <const engine::PassPlan& P, size_t p>
struct Pass {
    static constexpr size_t N = P.n;
    static constexpr size_t t = P.threads;
    static constexpr size_t W = P.workgroup();
    static constexpr size_t R = P.radix[p];
    static constexpr size_t L = P.span(p);
    static constexpr size_t K = N / R;
    static constexpr size_t M = (K + t - 1) / t;  // butterflies of the busiest rank
    static constexpr bool ragged = K % t != 0;   // some ranks have fewer (or none)
    static constexpr bool last = p + 1 == P.passes;

    // Butterfly i of work-item x, and whether that rank has it.
    static constexpr uint32_t butterfly(uint64_t x, uint64_t i) { return static_cast<uint32_t>(x % t + i * t); }
    static constexpr bool exists(uint32_t beta) { return !ragged || beta < K; }
    static constexpr uint64_t slot(uint64_t x) { return x / t * N; }

    static constexpr uint32_t input(uint32_t beta, size_t k) { return beta + static_cast<uint32_t>(k * K); }
    static constexpr uint32_t output(uint32_t beta, size_t k) {
        return beta / L * L * R + beta % L + static_cast<uint32_t>(k * L);
    }
};

// Entries of T the passes keep across a barrier: R_p inputs of each of the M_p
// butterflies of every work-item, for the largest pass.
template <const engine::PassPlan& P, size_t... p>
constexpr size_t pass_storage(std::index_sequence<p...>) {
    size_t most = 0;
    ((most = Pass<P, p>::R * Pass<P, p>::M > most ? Pass<P, p>::R * Pass<P, p>::M : most), ...);
    return most * P.workgroup();
}

// Which work-items compute: all of them (block-column kernels), or those whose
// flag is set (single-kernel kernels: a work-item whose transform lies beyond
// the batch has left the kernel). The others only reach the barriers.
struct EveryItem {
    constexpr bool operator()(uint64_t) const { return true; }
};
struct FlaggedItems {
    const uint8_t* live;
    bool operator()(uint64_t x) const { return live[x] != 0; }
};

// Where butterfly i of work-item x keeps its R values between two phases: value
// k at k W M + x M + i, so that loop index (x, i) owns one entry of each run.
template <typename T, const engine::PassPlan& P, size_t p>
struct PassValues {
    using Of = Pass<P, p>;
    T* base;
    T& at(uint64_t x, uint64_t i, size_t k) const { return base[k * Of::W * Of::M + x * Of::M + i]; }
};

namespace detail {

template <const engine::PassPlan& P, size_t p, bool Fwd, typename T, typename Live>
inline void one_pass(tuvex::Group& g, T* lds, const T* twiddles, Live live, T* storage) {
    using Of = Pass<P, p>;
    const PassValues<T, P, p> v{storage};
    g.each(Of::W, Of::M, [&](uint64_t x, uint64_t i) __attribute__((always_inline)) {
        const uint32_t beta = Of::butterfly(x, i);
        if (!Of::exists(beta) || !live(x)) return;
        const T* slot = lds + Of::slot(x);
        #pragma GCC unroll 16
        for (size_t k = 0; k < Of::R; ++k) v.at(x, i, k) = slot[Of::input(beta, k)];
    });
    // Every input of the pass is read before any output overwrites it.
    g.barrier();
    g.each(Of::W, Of::M, [&](uint64_t x, uint64_t i) __attribute__((always_inline)) {
        const uint32_t beta = Of::butterfly(x, i);
        if (!Of::exists(beta) || !live(x)) return;
        T a[Of::R];
        #pragma GCC unroll 16
        for (size_t k = 0; k < Of::R; ++k) a[k] = v.at(x, i, k);
        engine::pass_butterfly<P, p, Fwd>(a, twiddles, beta % Of::L);
        if constexpr (Of::last) {
            #pragma GCC unroll 16
            for (size_t k = 0; k < Of::R; ++k) v.at(x, i, k) = a[k];
        } else {
            T* slot = lds + Of::slot(x);
            #pragma GCC unroll 16
            for (size_t k = 0; k < Of::R; ++k) slot[Of::output(beta, k)] = a[k];
        }
    });
    if constexpr (!Of::last) g.barrier();
}

template <const engine::PassPlan& P, bool Fwd, typename T, typename Live, size_t... p>
inline void all_passes(tuvex::Group& g, T* lds, const T* twiddles, Live live, T* storage,
                       std::index_sequence<p...>) {
    (one_pass<P, p, Fwd>(g, lds, twiddles, live, storage), ...);
}

}  // namespace detail

template <const engine::PassPlan& P>
using LastPass = Pass<P, P.passes - 1>;

// Runs the passes of plan P on the slots in `lds`, starting after the barrier
// that ends the load phase. Returns in the middle of the last pass, after its
// butterflies: their outputs y_k are in the returned storage, as
// PassValues<T, P, P.passes - 1>, for the caller to adjust (large twiddles) and
// write with write_last_pass(), which ends the pass. Pass 0 reads no twiddle.
template <const engine::PassPlan& P, bool Fwd, typename T, typename Live>
__attribute__((noinline)) T* run_passes(tuvex::Group& g, T* lds, const T* twiddles, Live live) {
    constexpr auto passes = std::make_index_sequence<P.passes>{};
    T* storage = g.storage<T>(pass_storage<P>(passes));
    detail::all_passes<P, Fwd>(g, lds, twiddles, live, storage, passes);
    return storage;
}

// The end of the last pass: outputs to their slot positions (beta + k L, since
// beta < L there), then the barrier before the store phase reads them.
template <const engine::PassPlan& P, typename T, typename Live>
__attribute__((noinline)) void write_last_pass(tuvex::Group& g, T* lds, const T* storage, Live live) {
    using Of = LastPass<P>;
    const PassValues<T, P, P.passes - 1> v{const_cast<T*>(storage)};
    g.each(Of::W, Of::M, [&](uint64_t x, uint64_t i) __attribute__((always_inline)) {
        const uint32_t beta = Of::butterfly(x, i);
        if (!Of::exists(beta) || !live(x)) return;
        T* slot = lds + Of::slot(x);
        #pragma GCC unroll 16
        for (size_t k = 0; k < Of::R; ++k) slot[Of::output(beta, k)] = v.at(x, i, k);
    });
    g.barrier();
}

}  // namespace vantor::stockham2
