// The block-column launch shape: how every block-column launch function (the
// first-generation length 100 and the second-generation lengths) picks one of
// its member's 160 kernel instantiations from the records and launches it. The
// Stockham shape's choice plus one of five large-twiddle variants, and the
// large-twiddle table as the kernels' second parameter. Used by the units of the
// kernels/block and kernels/stockham2 families.
#pragma once

#include <cstddef>

#include "launch/kernel_selection.h"

namespace vantor::launch {

// The parameter list of a block-column kernel of layout L: the Stockham one with
// `large_twiddles` after `twiddles`.
template <typename T, Layout L>
using BlockColumnKernelFn = typename Signature<T, L, const T*>::type;

// The large-twiddle variants: (USE_LARGE_TWIDDLES, LARGE_TWIDDLE_BASE) is one of
// (false, 8), (true, 4), (true, 5), (true, 6), (true, 8). Bases 4 to 6 stage the
// table's first three levels in workgroup memory; 8 reads it in device memory.
struct LargeTwiddleVariant {
    bool used;
    size_t base;
};
inline constexpr LargeTwiddleVariant kLargeTwiddleVariants[] = {
    {false, 8}, {true, 4}, {true, 5}, {true, 6}, {true, 8}};

// Entries of the large-twiddle table a variant copies into workgroup memory,
// ahead of the column slots: three levels of 2^base for bases 4 to 6.
constexpr size_t large_twiddle_copy_entries(bool used, size_t base) {
    return used && base >= 4 && base <= 6 ? size_t{3} << base : 0;
}

// A member of a block-column family: a type with
//   template <bool Fwd, Layout L, typename T, StrideBin SB, CallbackType CB,
//             bool USE_LARGE_TWIDDLES, size_t LARGE_TWIDDLE_BASE>
//   static constexpr BlockColumnKernelFn<T, L> stub();   // and kernel(), the same way
// naming its kernels' launch stubs (VANTOR_BLOCK_COLUMN_MEMBER stamps it).

namespace detail {

// Step 7, the large-twiddle variant, then the push and the stub call. The base is
// read only when large1D is non-zero; base - 4 below 3 (unsigned, so bases below
// 4 wrap to huge values) indexes the combination's table of the three staged
// variants; every other base takes the base-8 variant.
template <typename T, typename Member, Layout L, CallbackType CB, StrideBin SB, bool Fwd>
void launch_large_twiddle_variant(const LaunchRecord& rec, const PlanNode& node) {
    using Fn = BlockColumnKernelFn<T, L>;
    Fn stub = Member::template stub<Fwd, L, T, SB, CB, false, 8>();
    if (node.large1D != 0) {
        static constexpr Fn kStaged[3] = {Member::template stub<Fwd, L, T, SB, CB, true, 4>(),
                                          Member::template stub<Fwd, L, T, SB, CB, true, 5>(),
                                          Member::template stub<Fwd, L, T, SB, CB, true, 6>()};
        const size_t staged = node.large_twiddle_base - 4;
        stub = staged < 3 ? kStaged[staged] : Member::template stub<Fwd, L, T, SB, CB, true, 8>();
    }
    if (!push_configuration(rec, 0)) return;
    call_stub<T, L>(stub, rec, node, static_cast<const T*>(node.large_twiddles));
}

}  // namespace detail

// The whole shape for member `Member` with complex element type T: steps 1 to 6
// of the Stockham shape (layout, callback type, stride class, direction), the
// large-twiddle variant, the push with no dynamic workgroup memory, the stub
// call. Returns without pushing where the Stockham shape does (and then reads no
// large-twiddle field); without calling the stub when the push fails. Reports
// nothing; the second LaunchFunction argument is never touched.
template <typename T, typename Member>
void block_column_launch(const void* data) {
    const LaunchRecord& rec = record_of(data);
    const PlanNode& node = *rec.node;
    select_layout(node, is_in_place(node), [&](auto layout) {
        constexpr Layout L = decltype(layout)::value;
        select_callback<L>(rec, [&](auto callback) {
            select_stride(node, [&](auto stride) {
                select_direction(node, [&](auto forward) {
                    if (!fits_argument_array(node)) return;
                    detail::launch_large_twiddle_variant<T, Member, L, decltype(callback)::value,
                                                         decltype(stride)::value, decltype(forward)::value>(rec,
                                                                                                             node);
                });
            });
        });
    });
}

}  // namespace vantor::launch

// Stamps a member type naming the four kernel templates of a block-column member
// and their launch stubs (see block_column_launch): the kernels for the code
// container, the stubs for the launch. The templates take <T, StrideBin,
// CallbackType, USE_LARGE_TWIDDLES, LARGE_TWIDDLE_BASE>.
#define VANTOR_BLOCK_COLUMN_MEMBER(Member, fwd_ip, back_ip, fwd_op, back_op)                                    \
    struct Member {                                                                                               \
        template <bool Fwd, ::vantor::launch::Layout L, typename T, StrideBin SB, CallbackType CB, bool LT,       \
                  size_t Base>                                                                                    \
        static constexpr ::vantor::launch::BlockColumnKernelFn<T, L> kernel() {                                   \
            if constexpr (::vantor::launch::is_in_place(L)) {                                                     \
                if constexpr (Fwd) return &fwd_ip<T, SB, CB, LT, Base>;                                           \
                else return &back_ip<T, SB, CB, LT, Base>;                                                        \
            } else {                                                                                              \
                if constexpr (Fwd) return &fwd_op<T, SB, CB, LT, Base>;                                           \
                else return &back_op<T, SB, CB, LT, Base>;                                                        \
            }                                                                                                     \
        }                                                                                                         \
        template <bool Fwd, ::vantor::launch::Layout L, typename T, StrideBin SB, CallbackType CB, bool LT,       \
                  size_t Base>                                                                                    \
        static constexpr ::vantor::launch::BlockColumnKernelFn<T, L> stub() {                                     \
            if constexpr (::vantor::launch::is_in_place(L)) {                                                     \
                if constexpr (Fwd) return &TUVEX_STUB_NAME(fwd_ip)<T, SB, CB, LT, Base>;                          \
                else return &TUVEX_STUB_NAME(back_ip)<T, SB, CB, LT, Base>;                                       \
            } else {                                                                                              \
                if constexpr (Fwd) return &TUVEX_STUB_NAME(fwd_op)<T, SB, CB, LT, Base>;                          \
                else return &TUVEX_STUB_NAME(back_op)<T, SB, CB, LT, Base>;                                       \
            }                                                                                                     \
        }                                                                                                         \
    }
