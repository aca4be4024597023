// The test kernels as one registered module of the hand-built container.
#include <cstdlib>

#include "fake_container.h"
#include "kernel_codes.h"
#include "test_kernels.h"
#include "test_module.h"

namespace tuvex::test {
namespace {

// Stands for a unit's wrapper record: only its address matters to the fake container.
const char wrapper[24] = {};
// Initialised to a constant, so no later initialiser can overwrite what the constructor below
// stores. Having static storage, it can also be used by the lambdas without a capture.
void** handle = nullptr;

// Runs before main and possibly before dynamic initialisers in other units, so whatever it calls
// must already work at that point.
__attribute__((constructor)) void register_test_module() {
    // Fills the container before the wrapper is registered. Leaving out runoka matters: a
    // registration test relies on the lookup failing for that target.
    fake_container_add(wrapper,
                       {"qarnel", "tevosh:vorpel-", "miluth:vorpel-", "sorvik:vorpel-", "pexant:vorpel+",
                        "pexant:vorpel-"},
                       {
                           code_of<&reverse_in_lds>("reverse_in_lds", kReverseLdsBytes, kTestMaxBlock),
                           code_of<&sum_in_lds>("sum_in_lds", 0, kTestMaxBlock),
                           code_of<&stamp_ids>("stamp_ids", 0, kTestMaxBlock),
                           code_of<&diverge_at_barrier>("diverge_at_barrier", 0, kSmallBlock),
                           code_of<&slow_sum>("slow_sum", 0, kTinyBlock),
                           code_of<&wait_for_gate>("wait_for_gate", 0, kTinyBlock),
                           code_of<&mixed_args>("mixed_args", 0, kTinyBlock),
                           code_of<&write_shape>("write_shape", 0, kTestMaxBlock),
                           code_of<&barrier_rounds>("barrier_rounds", kRoundsLdsBytes, kTestMaxBlock),
                           code_of<&barriers_only>("barriers_only", 0, kTestMaxBlock),
                           code_of<&hash_rounds>("hash_rounds", 0, kTestMaxBlock),
                       });
    handle = __tuvexRegisterFatBinary(wrapper);
    // Generic because the stubs have different signatures; each is reduced to a plain address, the
    // form in which launches pass it.
    auto reg = [](auto stub, const char* name) {
        __tuvexRegisterFunction(handle, reinterpret_cast<const void*>(stub), const_cast<char*>(name), name, ~0u,
                                nullptr, nullptr, nullptr, nullptr, nullptr);
    };
    // Each name must match the one given to code_of above. A mismatch would not show here but as a
    // failed lookup at launch.
    reg(&TUVEX_STUB_NAME(reverse_in_lds), "reverse_in_lds");
    reg(&TUVEX_STUB_NAME(sum_in_lds), "sum_in_lds");
    reg(&TUVEX_STUB_NAME(stamp_ids), "stamp_ids");
    reg(&TUVEX_STUB_NAME(diverge_at_barrier), "diverge_at_barrier");
    reg(&TUVEX_STUB_NAME(slow_sum), "slow_sum");
    reg(&TUVEX_STUB_NAME(wait_for_gate), "wait_for_gate");
    reg(&TUVEX_STUB_NAME(mixed_args), "mixed_args");
    reg(&TUVEX_STUB_NAME(write_shape), "write_shape");
    reg(&TUVEX_STUB_NAME(barrier_rounds), "barrier_rounds");
    reg(&TUVEX_STUB_NAME(barriers_only), "barriers_only");
    reg(&TUVEX_STUB_NAME(hash_rounds), "hash_rounds");
    // Exit handlers run in reverse order, so those added later, during main, still find the module
    // registered.
    std::atexit([] { __tuvexUnregisterFatBinary(handle); });
}

}  // namespace

// Null until the constructor above has run, so it should not be read from initialisers that may
// run earlier.
void** test_module() { return handle; }
// The address the module was registered with, in the form registration log events report it.
const void* test_module_wrapper() { return wrapper; }

}  // namespace tuvex::test
