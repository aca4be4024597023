// The test kernels as one kernel unit of the test kernel library, packed and
// registered by the same build steps as the deliverables' units.
#include <tuple>

#include "test_kernels.h"
#include "tuvex/kernel_descriptor.h"

namespace {
using namespace tuvex::test;
template <auto Kernel, auto Stub>
using Record = tuvex::KernelRecord<Kernel, Stub>;
}  // namespace

TUVEX_KERNEL_TABLE = std::tuple{
    Record<&reverse_in_lds, &TUVEX_STUB_NAME(reverse_in_lds)>(kReverseLdsBytes, kTestMaxBlock, false),
    Record<&sum_in_lds, &TUVEX_STUB_NAME(sum_in_lds)>(0, kTestMaxBlock, false),
    Record<&stamp_ids, &TUVEX_STUB_NAME(stamp_ids)>(0, kTestMaxBlock, false),
    Record<&diverge_at_barrier, &TUVEX_STUB_NAME(diverge_at_barrier)>(0, kSmallBlock, false),
    Record<&slow_sum, &TUVEX_STUB_NAME(slow_sum)>(0, kTinyBlock, false),
    Record<&wait_for_gate, &TUVEX_STUB_NAME(wait_for_gate)>(0, kTinyBlock, false),
    Record<&mixed_args, &TUVEX_STUB_NAME(mixed_args)>(0, kTinyBlock, false),
    Record<&write_shape, &TUVEX_STUB_NAME(write_shape)>(0, kTestMaxBlock, false),
    Record<&barrier_rounds, &TUVEX_STUB_NAME(barrier_rounds)>(kRoundsLdsBytes, kTestMaxBlock, false),
    Record<&barriers_only, &TUVEX_STUB_NAME(barriers_only)>(0, kTestMaxBlock, false),
    Record<&hash_rounds, &TUVEX_STUB_NAME(hash_rounds)>(0, kTestMaxBlock, false),
};
