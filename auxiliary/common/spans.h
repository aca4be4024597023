// Which elements a workgroup of the element-wise auxiliary kernels covers: a
// one-dimensional workgroup of W work-items (its size along x), in which
// work-item t of the workgroup with id (x, y, z) takes index k = x W + t of
// row y of transform z, and the work-items at or past an extent do nothing.
// Used by the kernels of the real-complex copies, the even-length real pre-
// and post-processing, the Bluestein multiplies and the real-data callbacks.
#pragma once

#include <algorithm>
#include <cstdint>

#include "tuvex/phases.h"

namespace vantor::aux {

struct Span {
    uint64_t first;      // the workgroup's first index k
    uint64_t count;      // its work-items with k below the extent (0: none)
    uint64_t row;        // the workgroup id along y
    uint64_t transform;  // the workgroup id along z
};

// The work-items of this workgroup whose index lies below `extent`: they are
// the workgroup's first `count` work-items, so a loop over count gives index
// first + t to work-item t.
inline Span span_below(const tuvex::Group& g, uint64_t extent) {
    const uint64_t width = g.size(0);
    const uint64_t first = g.id(0) * width;
    const uint64_t count = first < extent ? std::min(width, extent - first) : 0;
    return {first, count, g.id(1), g.id(2)};
}

}  // namespace vantor::aux
