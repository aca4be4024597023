// The Stockham launch shape: how every single-kernel Stockham launch function
// (first- and second-generation 1D lengths, 2D size pairs) picks one of its
// member's 32 kernel instantiations from the records and launches it. Used by
// the units of the kernels/stockham, kernels/stockham2 and kernels/2d families.
#pragma once

#include "launch/kernel_selection.h"

namespace vantor::launch {

// A member of a family: a type with
//   template <bool Fwd, Layout L, typename T, StrideBin SB, CallbackType CB>
//   static constexpr KernelFn<T, L> stub();   // and kernel(), the same way
// naming its kernels' launch stubs (VANTOR_STOCKHAM_MEMBER stamps it).

// The whole shape for member `Member` with complex element type T: layout from
// placement and formats, callback type, stride class, direction, then the push
// and the stub call. Returns without pushing on an unsupported pair of formats,
// an empty stride vector or a dimension count outside 1 to 15 (a push must be
// followed by exactly one stub call); without calling the stub when the push
// fails. Reports nothing; the second LaunchFunction argument is never touched.
template <typename T, typename Member>
void stockham_launch(const void* data) {
    const LaunchRecord& rec = record_of(data);
    const PlanNode& node = *rec.node;
    select_layout(node, is_in_place(node), [&](auto layout) {
        constexpr Layout L = decltype(layout)::value;
        select_callback<L>(rec, [&](auto callback) {
            select_stride(node, [&](auto stride) {
                select_direction(node, [&](auto forward) {
                    if (!fits_argument_array(node)) return;
                    if (!push_configuration(rec, 0)) return;
                    constexpr auto stub = Member::template stub<decltype(forward)::value, L, T,
                                                                decltype(stride)::value, decltype(callback)::value>();
                    call_stub<T, L>(stub, rec, node);
                });
            });
        });
    });
}

}  // namespace vantor::launch

// Stamps a member type naming the four kernel templates of a member and their
// launch stubs (see stockham_launch): the kernels for the code container, the
// stubs for the launch.
#define VANTOR_STOCKHAM_MEMBER(Member, fwd_ip, back_ip, fwd_op, back_op)                                        \
    struct Member {                                                                                               \
        template <bool Fwd, ::vantor::launch::Layout L, typename T, StrideBin SB, CallbackType CB>                \
        static constexpr ::vantor::launch::KernelFn<T, L> kernel() {                                              \
            if constexpr (::vantor::launch::is_in_place(L)) {                                                     \
                if constexpr (Fwd) return &fwd_ip<T, SB, CB>;                                                     \
                else return &back_ip<T, SB, CB>;                                                                  \
            } else {                                                                                              \
                if constexpr (Fwd) return &fwd_op<T, SB, CB>;                                                     \
                else return &back_op<T, SB, CB>;                                                                  \
            }                                                                                                     \
        }                                                                                                         \
        template <bool Fwd, ::vantor::launch::Layout L, typename T, StrideBin SB, CallbackType CB>                \
        static constexpr ::vantor::launch::KernelFn<T, L> stub() {                                                \
            if constexpr (::vantor::launch::is_in_place(L)) {                                                     \
                if constexpr (Fwd) return &TUVEX_STUB_NAME(fwd_ip)<T, SB, CB>;                                    \
                else return &TUVEX_STUB_NAME(back_ip)<T, SB, CB>;                                                 \
            } else {                                                                                              \
                if constexpr (Fwd) return &TUVEX_STUB_NAME(fwd_op)<T, SB, CB>;                                    \
                else return &TUVEX_STUB_NAME(back_op)<T, SB, CB>;                                                 \
            }                                                                                                     \
        }                                                                                                         \
    }
