// The body of a single-kernel Stockham transform in the phase form: the
// workgroup's transforms, the loads of pass 0, the passes and the stores of the
// last pass. Every first-generation Stockham kernel forwards here with its plan
// and I/O policy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels/engine/io.h"
#include "kernels/engine/passes.h"
#include "kernels/engine/slots.h"
#include "tuvex/phases.h"

namespace vantor::engine {

// Work-item q * t + j of the workgroup's slots (engine/slots.h) loads the
// inputs of its pass-0 butterflies and stores the outputs of its last-pass
// ones. Loads all happen before the first barrier and stores after the last,
// so a transform may be overwritten by its own result.

// The load phase of the transforms of `slots` from side `in` (stride section
// `is`) into the pass storage. Out of line and without the direction: both
// directions' kernels of a layout, stride class and callback type share it.
template <typename T, const PassPlan& P, typename In, StrideBin SB, CallbackType CB>
__attribute__((noinline, flatten)) void load_phase(tuvex::Group& g, const PassStorage<real_type_t<T>>& st, In in,
                                                   const size_t* is, Callbacks cb, Slots slots, size_t dim,
                                                   const size_t* lengths) {
    using St = PassStorage<real_type_t<T>>;
    using First = Pass<P, 0>;
    const Io<T, In, In, SB, CB> io(in, in, is, is, cb);
    const tuvex::Rows rows(P.per_block, slots.active);
    auto load = [&](auto contiguous) __attribute__((always_inline)) {
        g.each_row(rows, First::K, [&](uint64_t q) __attribute__((always_inline)) {
            const uint64_t base = io.in_base(slots.first + q, dim, lengths);
            return [&, q, base](uint64_t beta) __attribute__((always_inline)) {
                #pragma GCC unroll 16
                for (size_t k = 0; k < First::R; ++k) {
                    const T v = io.template load<decltype(contiguous)::value>(base, First::input(beta, k));
                    st.re[St::template at<P, 0, Order::by_butterfly>(q, beta, k)] = v.x;
                    st.im[St::template at<P, 0, Order::by_butterfly>(q, beta, k)] = v.y;
                }
            };
        });
    };
    // The same addresses either way; with element stride 1 known, the loop vectorizes.
    if (io.contiguous_input()) load(std::true_type{});
    else load(std::false_type{});
}

// The store phase of the last pass's outputs to side `out` (stride section
// `os`); shared like the load phase.
template <typename T, const PassPlan& P, typename Out, StrideBin SB, CallbackType CB>
__attribute__((noinline, flatten)) void store_phase(tuvex::Group& g, const PassStorage<real_type_t<T>>& st, Out out,
                                                    const size_t* os, Callbacks cb, Slots slots, size_t dim,
                                                    const size_t* lengths) {
    using St = PassStorage<real_type_t<T>>;
    using Last = Pass<P, P.last()>;
    const Io<T, Out, Out, SB, CB> io(out, out, os, os, cb);
    const tuvex::Rows rows(P.per_block, slots.active);
    auto store = [&](auto contiguous) __attribute__((always_inline)) {
        g.each_row(rows, Last::K, [&](uint64_t q) __attribute__((always_inline)) {
            const uint64_t base = io.out_base(slots.first + q, dim, lengths);
            return [&, q, base](uint64_t beta) __attribute__((always_inline)) {
                #pragma GCC unroll 16
                for (size_t k = 0; k < Last::R; ++k) {
                    const uint64_t at = St::template at<P, P.last(), Order::by_butterfly>(q, beta, k);
                    io.template store<P.pairs_last_pass(), decltype(contiguous)::value>(
                        base, Last::output(0, beta, k), T{st.re[at], st.im[at]});
                }
            };
        });
    };
    if (io.contiguous_output()) store(std::true_type{});
    else store(std::false_type{});
}

// The passes of plan P in the first generation's form: values in per-work-item
// storage between passes, exchanged through each slot's B x N scalars of LDS
// real parts first; loops along each slot's butterflies, over the slots that
// hold a transform; twiddles staged in the load phase.
template <const PassPlan& P>
struct StockhamPasses {
    template <typename S>
    [[gnu::always_inline]] static void run(tuvex::Group& g, const PassStorage<S>& st, S* lds, const Cplx<S>* twiddles,
                                           uint64_t active, S sign) {
        run_passes<P, Between::storage, Order::by_butterfly, Staging::each_run>(
            g, st, SlotMemory<Order::by_butterfly, P, S>{lds, P.n}, twiddles, active, sign);
    }
};

// A kernel: its slots, the load phase, the passes of its direction, the store
// phase. `is` and `os` are the stride sections of the input and output (one
// section in place).
template <typename T, const PassPlan& P, bool Fwd, StrideBin SB, CallbackType CB, typename In, typename Out>
inline void stockham(In in, Out out, const size_t* is, const size_t* os, Callbacks cb, const T* twiddles,
                     size_t dim, const size_t* lengths, size_t batch) {
    using S = real_type_t<T>;
    tuvex::Group g = tuvex::this_group();
    const Slots slots = workgroup_slots<P.per_block>(g, dim, lengths, batch);
    const PassStorage<S> st = PassStorage<S>::template make<Between::storage, P>(g);

    load_phase<T, P, In, SB, CB>(g, st, in, is, cb, slots, dim, lengths);
    // Out of line: the 16 layout, stride and callback variants of both
    // directions share it.
    run_vectorized<StockhamPasses<P>>(g, st, g.static_lds<S>(), twiddles, slots.active, direction_sign<S, Fwd>());
    store_phase<T, P, Out, SB, CB>(g, st, out, os, cb, slots, dim, lengths);
}

}  // namespace vantor::engine
