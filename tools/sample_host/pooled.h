// How the sample host finds its launch functions: as the host library does,
// through a kernel function pool it constructs once, by key.
#pragma once

#include <cstddef>

#include "launch/enums.h"
#include "launch/types.h"

namespace vantor::sample {

// The launch function of the pool entry ({l1, l2}, precision, scheme,
// transpose); null when the pool has no such key, or holds none for it (a
// build narrowed to a few members). The pool is constructed on the first call.
LaunchFunction* pooled(size_t l1, size_t l2, vantor_precision_e precision, ComputeScheme scheme,
                       SBRC_TRANSPOSE_TYPE transpose = NONE);

// The first-generation and second-generation single-kernel Stockham entry of
// length n.
LaunchFunction* pooled_stockham(size_t n, bool double_precision);

// Makes the test host's complex passes (real, transpose-based and large
// transforms) find their Stockham launch functions through the pool.
void find_passes_through_the_pool();

}  // namespace vantor::sample
