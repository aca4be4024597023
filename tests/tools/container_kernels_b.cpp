// Unit container_kernels_b of the code-container tests: one kernel, so that a
// library holds bundles of different sizes back to back.
#include <tuple>

#include "container_kernels.h"
#include "tuvex/kernel_descriptor.h"

namespace containertest {

void fill_index(uint64_t* out, size_t base) {
    const uint64_t i = tuvex::group_id() * tuvex::local_size() + tuvex::local_id();
    out[i] = base + i;
}

void TUVEX_STUB_NAME(fill_index)(uint64_t* out, size_t base) {
    tuvex::launch_from_stub(reinterpret_cast<const void*>(&TUVEX_STUB_NAME(fill_index)), out, base);
}

}  // namespace containertest

TUVEX_KERNEL_TABLE = std::tuple{
    tuvex::KernelRecord<&containertest::fill_index, &containertest::TUVEX_STUB_NAME(fill_index)>(0, 64, false),
};
