// Which transforms a workgroup of a single-kernel family takes: B consecutive
// ones, counted in 64 bits, the slots past the transform count inactive. Used
// by both generations' single-kernel transforms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/engine/io.h"
#include "tuvex/phases.h"

namespace vantor::engine {

// Workgroup wg holds transforms wg B + q in its slots q < B; a slot at or past
// the transform count (batch x lengths[1] x ... x lengths[dim - 1]) holds
// nothing, and as the transforms grow with q those are the slots from `active`
// on (also with B = 1, so that a surplus workgroup writes nothing). A zero
// length anywhere means that there are no transforms.
struct Slots {
    uint64_t first;   // the transform of slot 0
    uint64_t active;  // slots holding a transform
};

template <size_t B>
inline Slots workgroup_slots(const tuvex::Group& g, size_t dim, const size_t* lengths, size_t batch) {
    const uint64_t count = transform_count(dim, lengths, batch);
    const uint64_t first = g.id() * B;
    return {first, first < count ? (count - first < B ? count - first : B) : 0};
}

}  // namespace vantor::engine
