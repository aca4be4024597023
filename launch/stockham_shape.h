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
// naming its kernels' launch stubs (VANTOR_MEMBER of kernels/engine/stamp.h
// stamps it).

// The whole shape for member `Member` with complex element type T: layout from
// placement and formats, callback type, stride class, direction, then the push
// and the stub call. Returns without pushing where select_instantiation
// refuses; without calling the stub when the push fails. Reports nothing; the
// second LaunchFunction argument is never touched.
template <typename T, typename Member>
void stockham_launch(const void* data) {
    const LaunchRecord& rec = record_of(data);
    const PlanNode& node = *rec.node;
    select_instantiation(rec, node, [&](auto layout, auto callback, auto stride, auto forward) {
        constexpr Layout L = decltype(layout)::value;
        if (!push_configuration(rec, 0)) return;
        constexpr auto stub =
            Member::template stub<decltype(forward)::value, L, T, decltype(stride)::value, decltype(callback)::value>();
        call_stub<T, L>(stub, rec, node);
    });
}

}  // namespace vantor::launch
