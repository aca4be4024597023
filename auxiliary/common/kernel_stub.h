// Stamps an auxiliary kernel template together with its launch stub (the one
// stamp of kernels/engine/stamp_macros.h): the stub takes the kernel's
// parameters, pops the configuration pushed on this thread and queues the
// kernel under the stub's own address; and the record of an instantiation.
// Used by the real-complex copies and the even-length real pre- and
// post-processing (plain and transposing); each of their units includes
// kernels/engine/stamp_end.h after its kernels.
#pragma once

#include <cstdint>

#include "launch/enums.h"
#include "tuvex/kernel.h"
#include "tuvex/kernel_descriptor.h"
#include "tuvex/launch_stub.h"

namespace vantor::aux {

// The record of one phase-form kernel instantiation and its stub for the
// unit's kernel table; kernels of callback type CALLBACK_USER reserve the
// callee's private memory.
template <auto Kernel, auto Stub>
constexpr auto phase_record(uint32_t lds_bytes, uint32_t max_workgroup, CallbackType cb) {
    return tuvex::KernelRecord<Kernel, Stub, tuvex::Form::phases>(lds_bytes, max_workgroup, cb == CALLBACK_USER);
}

}  // namespace vantor::aux

// VANTOR_KERNEL(name, (template parameters), (template arguments),
//               (parameters), (arguments)) { body }
// stamps an operation's kernel template and its stub, the same stamp that the
// kernel families' layout overloads expand to; the stub is called by the
// operation after its configuration push. The other auxiliary operations do
// without it: the Bluestein steps and the real-data callback write their stubs
// and records by hand, and the transposes have stubs of their own, each a
// jump to an out-of-line launch sequence, and records laid out in record rows
// (auxiliary/transpose/kernels.h).
#include "kernels/engine/stamp_macros.h"
