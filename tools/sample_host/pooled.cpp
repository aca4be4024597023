// The sample host's kernel function pool: constructed once, on storage of the
// program's own, before the first lookup; looked up with the map's own find.
#include "pooled.h"

#include "complex_passes.h"
#include "pool/function_pool.h"

namespace vantor::sample {

namespace {

const function_pool& pool() {
    static const function_pool constructed;
    return constructed;
}

}  // namespace

LaunchFunction* pooled(size_t l1, size_t l2, vantor_precision_e precision, ComputeScheme scheme,
                       SBRC_TRANSPOSE_TYPE transpose) {
    const auto& map = pool().kernel_map;
    const auto entry = map.find(KernelKey{{l1, l2}, precision, scheme, transpose});
    return entry == map.end() ? nullptr : entry->second.launch_function;
}

LaunchFunction* pooled_stockham(size_t n, bool double_precision) {
    return pooled(n, 0, double_precision ? vantor_precision_double : vantor_precision_single, CS_KERNEL_STOCKHAM);
}

void find_passes_through_the_pool() { testhost::stockham_finder() = &pooled_stockham; }

}  // namespace vantor::sample
