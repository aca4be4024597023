// What a member of the 2D family adds to the stamp (kernels/engine/stamp.h):
// its kernel records, from the pair's row. Used by the generated parts of this
// family's units, which stamp the kernels on the plane body.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/2d/plane.h"
#include "kernels/2d/table.h"
#include "kernels/engine/stamp.h"

namespace vantor::twod {

// The 32 kernel records of pair K in the precision of T.
template <typename T, size_t K, typename Member>
constexpr auto pair_records() {
    return engine::member_records<T, Member>(Pair<K>::template lds_bytes<real_type_t<T>>(), Pair<K>::workgroup);
}

}  // namespace vantor::twod
