// Unit container_kernels_many of the code-container tests: kTagKernels kernels,
// enough for the unit's registrations to sit in their own function.
#include <tuple>
#include <utility>

#include "container_kernels.h"
#include "tuvex/kernel_descriptor.h"

namespace containertest {

template <int K>
void tag(uint32_t* out) {
    if (tuvex::local_id() == 0 && tuvex::group_id() == 0) out[K] = K + 1;
}

template <int K>
void TUVEX_STUB_NAME(tag)(uint32_t* out) {
    tuvex::launch_from_stub(reinterpret_cast<const void*>(&TUVEX_STUB_NAME(tag)<K>), out);
}

template <int... K>
constexpr auto tag_records(std::integer_sequence<int, K...>) {
    return std::tuple{tuvex::KernelRecord<&tag<K>, &TUVEX_STUB_NAME(tag)<K>>(0, 64, false)...};
}

// The tests launch the first and the last.
template void TUVEX_STUB_NAME(tag)<0>(uint32_t*);
template void TUVEX_STUB_NAME(tag)<kTagKernels - 1>(uint32_t*);

}  // namespace containertest

TUVEX_KERNEL_TABLE = containertest::tag_records(std::make_integer_sequence<int, containertest::kTagKernels>{});
