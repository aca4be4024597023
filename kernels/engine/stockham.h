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
#include "tuvex/phases.h"

namespace vantor::engine {

// Workgroup wg computes transforms wg * B + q for its B slots q; slots at or
// beyond the transform count are inactive (this also holds with B = 1, so a
// surplus workgroup writes nothing). Work-item q * t + j loads the inputs of
// its pass-0 butterflies and stores the outputs of its last-pass ones. Loads
// all happen before the first barrier and stores after the last, so a
// transform may be overwritten by its own result.
template <typename T, const PassPlan& P, bool Fwd, typename IoPolicy>
__attribute__((flatten)) inline void stockham(const IoPolicy& io, const T* twiddles, size_t dim, const size_t* lengths, size_t batch) {
    using S = real_type_t<T>;
    using St = PassStorage<S>;
    using First = Pass<P, 0>;
    using Last = Pass<P, P.last()>;

    tuvex::Group g = tuvex::this_group();
    const uint64_t count = transform_count(dim, lengths, batch);
    const uint64_t first = g.id() * P.per_block;
    const uint64_t active = first < count ? (count - first < P.per_block ? count - first : P.per_block) : 0;
    const St st = St::template make<P>(g);

    const tuvex::Rows slots(P.per_block, active);
    auto load = [&](auto contiguous) __attribute__((always_inline)) {
        g.each_row(slots, First::K, [&](uint64_t q) __attribute__((always_inline)) {
            const uint64_t base = io.in_base(first + q, dim, lengths);
            return [&, q, base](uint64_t beta) __attribute__((always_inline)) {
                #pragma GCC unroll 16
                for (size_t k = 0; k < First::R; ++k) {
                    const T v = io.template load<decltype(contiguous)::value>(base, First::input(beta, k));
                    st.re[St::template at<P, 0>(q, beta, k)] = v.x;
                    st.im[St::template at<P, 0>(q, beta, k)] = v.y;
                }
            };
        });
    };
    // The same addresses either way; with element stride 1 known, the loop vectorizes.
    if (io.contiguous_input()) load(std::true_type{});
    else load(std::false_type{});

    passes<P, Fwd>(g, st, g.static_lds<S>(), twiddles, active);

    auto store = [&](auto contiguous) __attribute__((always_inline)) {
        g.each_row(slots, Last::K, [&](uint64_t q) __attribute__((always_inline)) {
            const uint64_t base = io.out_base(first + q, dim, lengths);
            return [&, q, base](uint64_t beta) __attribute__((always_inline)) {
                #pragma GCC unroll 16
                for (size_t k = 0; k < Last::R; ++k) {
                    const uint64_t at = St::template at<P, P.last()>(q, beta, k);
                    io.template store<P.pairs_last_pass(), decltype(contiguous)::value>(
                        base, Last::output(0, beta, k), T{st.re[at], st.im[at]});
                }
            };
        });
    };
    if (io.contiguous_output()) store(std::true_type{});
    else store(std::false_type{});
}

}  // namespace vantor::engine
