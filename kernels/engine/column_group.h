// The column groups of the block-column kernels: which group of C neighbouring
// columns a workgroup takes and where they lie, the large-1D twiddle of an
// exponent, and the passes over a group's column slots with the large
// twiddles. Used by both generations' block-column kernels, which choose
// differently in the parameters below: how many groups a row makes
// (GroupCount), what bounds the workgroups (GroupBound) and the type the
// large-twiddle exponent is formed in (LargeTwiddles).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels/engine/passes.h"
#include "tuvex/phases.h"

namespace vantor::engine {

// How many groups of C a row of lengths[1] columns makes.
enum class GroupCount {
    // floor(lengths[1] / C): whole groups only; the columns past the last whole
    // group keep their values (first generation).
    whole,
    // ceil(lengths[1] / C): the last group of a row may hold fewer columns, and
    // its slots past the last column are neither loaded nor stored (second
    // generation).
    partial,
};

// What bounds the workgroups.
enum class GroupBound {
    // The grid: `batch` is not read, and the launch holds exactly the groups
    // of every batch member (first generation).
    grid,
    // The batch: a workgroup whose batch index reaches `batch` ends at once, so
    // a grid may hold surplus workgroups (second generation).
    batch,
};

// Workgroup g's group of C neighbouring columns: group a = g mod G1 of its row
// (G1 the group count of GroupCount), g / G1 split into the digits over
// lengths[2..dim-1] (innermost first) and the batch index (the rest), each
// times its stride, the batch index times stride[dim]. All in 64 bits.
struct ColumnGroup {
    bool live = false;     // the workgroup has columns to transform
    uint64_t first = 0;    // the column of slot 0, C a
    uint64_t columns = 0;  // slots holding an existing column: C, or fewer in a partial group
    uint64_t in_at = 0;    // element 0 of slot 0's column on the input side
    uint64_t out_at = 0;   // and on the output side
};

// Not live when a length is 0 or the row makes no group (no columns at all,
// and nothing to divide by), or, bounded by the batch, past it. One instance
// per C and rule, shared by every kernel of a unit.
template <size_t C, GroupCount Count, GroupBound Bound>
__attribute__((noinline)) ColumnGroup locate_column_group(uint64_t g, size_t dim, const size_t* lengths,
                                                          size_t batch, const size_t* is, const size_t* os) {
    const uint64_t columns = lengths[1];
    bool empty = columns == 0;
    for (size_t d = 2; d < dim; ++d) empty = empty || lengths[d] == 0;
    const uint64_t groups = Count == GroupCount::partial ? (empty ? 0 : (columns - 1) / C + 1) : columns / C;
    if (empty || groups == 0) return {};
    const uint64_t first = g % groups * C;
    uint64_t r = g / groups, in = first * is[1], out = first * os[1];
    for (size_t d = 2; d < dim; ++d) {
        const uint64_t digit = r % lengths[d];
        in += digit * is[d];
        out += digit * os[d];
        r /= lengths[d];
    }
    if (Bound == GroupBound::batch && r >= batch) return {};
    // A node of fewer than two dimensions has no column stride of its own: its
    // batch distance is taken from stride[2] as well.
    const size_t batch_at = dim < 2 ? 2 : dim;
    return {true, first, columns - first < C ? columns - first : C, in + r * is[batch_at], out + r * os[batch_at]};
}

// A complex value as one vector of its two parts, for the scalar loop of the
// large-twiddle product: a product of two such values takes one load and
// three vector operations per factor, where the parts kept apart take two
// loads and six operations. kNegateFirst flips the sign of the real part,
// exactly.
template <typename S>
struct PackedPair;
template <>
struct PackedPair<float> {
    typedef float V __attribute__((vector_size(8)));
    typedef int32_t B __attribute__((vector_size(8)));
    static constexpr B kNegateFirst = {INT32_MIN, 0};
};
template <>
struct PackedPair<double> {
    typedef double V __attribute__((vector_size(16)));
    typedef int64_t B __attribute__((vector_size(16)));
    static constexpr B kNegateFirst = {INT64_MIN, 0};
};

// The large-1D twiddles of a block-column variant. Base: bits per level, the
// table's level l holding entry l 2^Base + d = e^(-2 pi i d 2^(Base l) / S).
// Bases 4, 5 and 6 read the three levels the kernel staged in workgroup
// memory; base 8 reads the device table, as many levels as an Exponent has
// digits (never a shift by the exponent's width). Exponent: the unsigned type
// the exponent c x k is formed in, uint32_t (the first generation's products
// wrap at 2^32) or uint64_t.
template <size_t Base, typename Exponent>
struct LargeTwiddles {
    static constexpr size_t kStagedLevels = 3;
    static constexpr size_t kLevels = Base == 8 ? 8 * sizeof(Exponent) / Base : kStagedLevels;
    static constexpr Exponent kMask = (Exponent{1} << Base) - 1;

    // The product, from level 0 (always) upwards while digits remain, of entry
    // l 2^Base + (digit l of u) of each level l; the staged bases drop any
    // digit above their levels rather than read past them. It stops after u's
    // last digit; the branch that stops it leaves the loop over exponents
    // scalar, which still costs less than a vectorized loop that reads and
    // multiplies every level, with masks keeping the product past the last
    // digit.
    // Each product is twiddle<true>'s, on packed values: the real part
    // x.x t.x + -(x.y t.y), the imaginary part x.x t.y + x.y t.x.
    template <typename S>
    [[gnu::always_inline]] static Cplx<S> of(const Cplx<S>* table, Exponent u) {
        using V = typename PackedPair<S>::V;
        using B = typename PackedPair<S>::B;
        V w;
        __builtin_memcpy(&w, &table[u & kMask], sizeof(V));
        #pragma GCC unroll 8
        for (size_t l = 1; l < kLevels; ++l) {
            const Exponent rest = u >> (Base * l);
            if (rest == 0) break;
            V t;
            __builtin_memcpy(&t, &table[(static_cast<Exponent>(l) << Base) + (rest & kMask)], sizeof(V));
            const V a = V{w[0], w[0]} * t;
            V b = V{w[1], w[1]} * V{t[1], t[0]};
            b = (V)((B)b ^ PackedPair<S>::kNegateFirst);
            w = a + b;
        }
        return {w[0], w[1]};
    }
};

// Between the last pass's butterflies and their writes: output k of butterfly
// beta of slot q is frequency beta + k L of column `first_column` + q,
// multiplied by the large twiddle of exponent column x (beta + k L) (its
// conjugate backward). Slots from `columns` on skip it: their results are
// never stored, and their exponents could reach past the table. Its loop runs
// over the last pass's index space, in the phase of its butterflies.
template <const PassPlan& P, bool Fwd, typename Large>
struct LargeTwiddlePass {
    template <typename S>
    [[gnu::always_inline]] static void run(tuvex::Group& g, const PassStorage<S>& st, const Cplx<S>* __restrict table,
                                           uint64_t first_column, uint64_t columns) {
        constexpr size_t p = P.passes - 1;
        using Last = Pass<P, p>;
        using St = PassStorage<S>;
        using Exponent = std::remove_const_t<decltype(Large::kMask)>;
        S* __restrict re = st.re;
        S* __restrict im = st.im;
        S* __restrict w_re = g.storage<S>(St::template scalars<P>());
        S* __restrict w_im = g.storage<S>(St::template scalars<P>());
        // The products first, in a loop of their own: it stays scalar, and the
        // loop that multiplies the outputs by them vectorizes.
        each_butterfly<P, p, Order::by_butterfly>(g, columns, [&](uint64_t q, uint64_t a, uint64_t c)
                                                                  __attribute__((always_inline)) {
            const uint64_t beta = a * Last::L + c;
            const Exponent column = static_cast<Exponent>(first_column + q);
            #pragma GCC unroll 16
            for (size_t k = 0; k < Last::R; ++k) {
                const uint64_t at = St::template at<P, p, Order::by_butterfly>(q, beta, k);
                const Cplx<S> w = Large::of(table, column * static_cast<Exponent>(beta + k * Last::L));
                w_re[at] = w.x;
                w_im[at] = w.y;
            }
        });
        each_butterfly_flat<P, p>(g, columns, [&](uint64_t q, uint64_t a, uint64_t c) __attribute__((always_inline)) {
            const uint64_t beta = a * Last::L + c;
            #pragma GCC unroll 16
            for (size_t k = 0; k < Last::R; ++k) {
                const uint64_t at = St::template at<P, p, Order::by_butterfly>(q, beta, k);
                const Cplx<S> y = twiddle<Fwd>(Cplx<S>{re[at], im[at]}, Cplx<S>{w_re[at], w_im[at]});
                re[at] = y.x;
                im[at] = y.y;
            }
        });
    }
};

// Large twiddles of a variant without them.
struct NoLargeTwiddles {};

// The passes over a column group's C slots of N values (whole values, every
// slot, those past the last column too), with the large twiddles of `Large` on
// the last pass's outputs of the first `columns` slots, from `table` (the
// staged copy or the device's); afterwards slot q's position k holds frequency
// k of its column. From after the barrier that ends the load phase to the
// barrier before the store phase. The passes and the writes are shared by the
// large-twiddle variants of a direction.
template <const PassPlan& P, bool Fwd, typename Large, typename S>
__attribute__((noinline)) void column_passes(tuvex::Group& g, Cplx<S>* slots, const Cplx<S>* twiddles,
                                             const Cplx<S>* table, uint64_t first_column, uint64_t columns) {
    const PassStorage<S> st = PassStorage<S>::template make<Between::lds, P>(g);
    // The passes and the write-back in both builds; the large-twiddle product
    // in the baseline build alone: its loop stays scalar (LargeTwiddles::of),
    // so wide vectors have nothing to speed up there.
    run_vectorized<SlotPasses<P>>(g, st, slots, twiddles, P.per_block, direction_sign<S, Fwd>());
    if constexpr (!std::is_same_v<Large, NoLargeTwiddles>)
        run_vectorized<LargeTwiddlePass<P, Fwd, Large>, Builds::baseline>(g, st, table, first_column, columns);
    run_vectorized<SlotOutputs<P>>(g, st, slots, P.per_block);
}

}  // namespace vantor::engine
