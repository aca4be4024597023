// Which elements of a row a one-dimensional workgroup of the element-wise
// real-data kernels covers: thread k = blockIdx.x * blockDim.x + threadIdx.x,
// row blockIdx.y, transform blockIdx.z. Used by the copy, Hermitian and
// even-length pre- and post-processing kernels.
#pragma once

#include <algorithm>
#include <cstdint>

#include "tuvex/phases.h"

namespace vantor::aux {

struct RowSpan {
    uint64_t first;      // the workgroup's first thread index k
    uint64_t count;      // its threads with k below the extent (0: none)
    uint64_t row;        // blockIdx.y
    uint64_t transform;  // blockIdx.z
};

// The threads of this workgroup whose index lies below `extent`: they are the
// workgroup's first `count` work-items, so a loop over count gives index t to
// work-item t.
inline RowSpan row_span(const tuvex::Group& g, uint64_t extent) {
    const uint64_t width = g.size(0);
    const uint64_t first = g.id(0) * width;
    const uint64_t count = first < extent ? std::min(width, extent - first) : 0;
    return {first, count, g.id(1), g.id(2)};
}

}  // namespace vantor::aux
