// The block-row launch shape: how every block-row launch function picks one of
// its member's ten kernel instantiations from the records and launches it. A
// reduced Stockham shape: placement and strides are not read (the out-of-place
// kernels always run, from buf_in to buf_out), the stride class is always
// STRIDE_UNIT, and the record's lds_bytes become the launch's dynamic workgroup
// memory. Used by the block units.
#pragma once

#include "launch/kernel_selection.h"

namespace vantor::launch {

// A member of the block-row family: a type with
//   template <bool Fwd, Layout L, typename T, StrideBin SB, CallbackType CB>
//   static constexpr KernelFn<T, L> stub();   // and kernel(), the same way
// naming its kernels' launch stubs, L one of the four out-of-place layouts and
// SB always STRIDE_UNIT.

// The whole shape for member `Member` with complex element type T: layout from
// the two formats, callback type, direction, the push with lds_bytes of dynamic
// workgroup memory, the stub call. Returns without pushing on an unsupported
// format; without calling the stub when the push fails. Reads no stride, no
// placement and no large-twiddle field; reports nothing; the second
// LaunchFunction argument is never touched.
template <typename T, typename Member>
void block_row_launch(const void* data) {
    const LaunchRecord& rec = record_of(data);
    const PlanNode& node = *rec.node;
    select_layout<false>(node, false, [&](auto layout) {
        constexpr Layout L = decltype(layout)::value;
        select_callback<L>(rec, [&](auto callback) {
            select_direction(node, [&](auto forward) {
                if (!push_configuration(rec, rec.lds_bytes)) return;
                constexpr auto stub = Member::template stub<decltype(forward)::value, L, T, STRIDE_UNIT,
                                                                 decltype(callback)::value>();
                call_stub<T, L>(stub, rec, node);
            });
        });
    });
}

}  // namespace vantor::launch
