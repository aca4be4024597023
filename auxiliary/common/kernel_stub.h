// Stamps an auxiliary kernel template together with its launch stub: the stub
// takes the kernel's parameters, pops the configuration pushed on this thread
// and queues the kernel under the stub's own address. Used by the kernel
// headers of the real-data operations; each unit #undefs the macros after use.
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

#define VANTOR_UNPAREN(...) __VA_ARGS__

// VANTOR_AUX_KERNEL(name, (template parameters), (template arguments),
//                   (parameters), (arguments)) { body }
// The stub stays a function of its own (exported, weak), called by the
// operation after its configuration push.
#define VANTOR_AUX_KERNEL(name, tparams, targs, params, args)                                              \
    template <VANTOR_UNPAREN tparams>                                                                        \
    TUVEX_STUB __attribute__((noinline)) void TUVEX_STUB_NAME(name)(VANTOR_UNPAREN params) {                 \
        using Self = void (*)(VANTOR_UNPAREN params);                                                        \
        ::tuvex::launch_from_stub(reinterpret_cast<const void*>(static_cast<Self>(                           \
                                      &TUVEX_STUB_NAME(name)<VANTOR_UNPAREN targs>)),                         \
                                  VANTOR_UNPAREN args);                                                      \
    }                                                                                                        \
    template <VANTOR_UNPAREN tparams>                                                                        \
    TUVEX_KERNEL void name(VANTOR_UNPAREN params)
