// The block-column launch shape: how every block-column launch function (the
// first-generation length 100 and the second-generation lengths) picks one of
// its member's 160 kernel instantiations from the records and launches it. The
// Stockham shape's choice plus one of five large-twiddle variants, and the
// large-twiddle table as the kernels' second parameter. Used by the units of the
// kernels/block and kernels/stockham2 families.
#pragma once

#include <cstddef>
#include <utility>

#include "launch/kernel_selection.h"

namespace vantor::launch {

// The parameter list of a block-column kernel of layout L: the Stockham one with
// `large_twiddles` after `twiddles`.
template <typename T, Layout L>
using BlockColumnKernelFn = typename Signature<T, L, const T*>::type;

// The large-twiddle variants, in the order of the records: (USE_LARGE_TWIDDLES,
// LARGE_TWIDDLE_BASE) of each row of block_arguments.def.
struct LargeTwiddleVariant {
    bool used;
    size_t base;
};
inline constexpr LargeTwiddleVariant kLargeTwiddleVariants[] = {
#define VANTOR_LARGE_TWIDDLE_VARIANT(used, base) {used != 0, base},
#include "launch/block_arguments.def"
};
inline constexpr size_t kLargeTwiddleVariantCount = sizeof(kLargeTwiddleVariants) / sizeof(kLargeTwiddleVariants[0]);

// Entries of the large-twiddle table a variant copies into workgroup memory,
// ahead of the column slots: three levels of 2^base for bases 4 to 6.
constexpr size_t large_twiddle_copy_entries(bool used, size_t base) {
    return used && base >= 4 && base <= 6 ? size_t{3} << base : 0;
}

// The variant a node's settings select: the unused one without a large-twiddle
// table (large1D zero; the base is then not read), else the staged variant of
// its base, or the base-8 one for every other base.
inline LargeTwiddleVariant selected_variant(const PlanNode& node) {
    if (node.large1D == 0) return {false, 8};
    const size_t base = node.large_twiddle_base;
    return {true, large_twiddle_copy_entries(true, base) != 0 ? base : 8};
}

// Index of variant v in kLargeTwiddleVariants.
constexpr size_t variant_index(LargeTwiddleVariant v) {
    size_t i = 0;
    while (i < kLargeTwiddleVariantCount &&
           (kLargeTwiddleVariants[i].used != v.used || kLargeTwiddleVariants[i].base != v.base))
        ++i;
    return i;
}
// Every variant selected_variant can return has its row.
static_assert(variant_index({false, 8}) < kLargeTwiddleVariantCount &&
              variant_index({true, 4}) < kLargeTwiddleVariantCount &&
              variant_index({true, 5}) < kLargeTwiddleVariantCount &&
              variant_index({true, 6}) < kLargeTwiddleVariantCount &&
              variant_index({true, 8}) < kLargeTwiddleVariantCount);

// A member of a block-column family: a type with
//   template <bool Fwd, Layout L, typename T, StrideBin SB, CallbackType CB,
//             bool USE_LARGE_TWIDDLES, size_t LARGE_TWIDDLE_BASE>
//   static constexpr BlockColumnKernelFn<T, L> stub();   // and kernel(), the same way
// naming its kernels' launch stubs (VANTOR_MEMBER of kernels/engine/stamp.h
// stamps it).

namespace detail {

// The large-twiddle variant (selected_variant), then the push and the stub call.
template <typename T, typename Member, Layout L, CallbackType CB, StrideBin SB, bool Fwd, size_t... V>
void launch_large_twiddle_variant(const LaunchRecord& rec, const PlanNode& node, std::index_sequence<V...>) {
    using Fn = BlockColumnKernelFn<T, L>;
    static constexpr Fn kStubs[] = {
        Member::template stub<Fwd, L, T, SB, CB, kLargeTwiddleVariants[V].used, kLargeTwiddleVariants[V].base>()...};
    const Fn stub = kStubs[variant_index(selected_variant(node))];
    if (!push_configuration(rec, 0)) return;
    call_stub<T, L>(stub, rec, node, static_cast<const T*>(node.large_twiddles));
}

}  // namespace detail

// The whole shape for member `Member` with complex element type T: the Stockham
// shape's choices (select_instantiation: layout, callback type, stride class,
// direction), the large-twiddle variant, the push with no dynamic workgroup
// memory, the stub call. Returns without pushing where the Stockham shape does (and then reads no
// large-twiddle field); without calling the stub when the push fails. Reports
// nothing; the second LaunchFunction argument is never touched.
template <typename T, typename Member>
void block_column_launch(const void* data) {
    const LaunchRecord& rec = record_of(data);
    const PlanNode& node = *rec.node;
    select_instantiation(rec, node, [&](auto layout, auto callback, auto stride, auto forward) {
        detail::launch_large_twiddle_variant<T, Member, decltype(layout)::value, decltype(callback)::value,
                                             decltype(stride)::value, decltype(forward)::value>(
            rec, node, std::make_index_sequence<kLargeTwiddleVariantCount>{});
    });
}

}  // namespace vantor::launch
