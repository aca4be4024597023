// Stamps one member of the 2D family: the four kernel templates of a size pair
// with their launch stubs (kernels/engine/member_kernels.h, forwarding to the
// plane body), its member type and its launch function, and names its kernel
// records. Used by the generated parts of this family's units; each part
// includes member_kernels_end.h and #undefs these macros after use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/2d/plane.h"
#include "kernels/2d/table.h"
#include "kernels/engine/member_kernels.h"
#include "launch/stockham_shape.h"
#include "tuvex/kernel_descriptor.h"

namespace vantor::twod {

// The 32 kernel records of pair K in the precision of T.
template <typename T, size_t K, typename Member>
constexpr auto pair_records() {
    return engine::member_records<T, Member, tuvex::Form::phases>(Pair<K>::template lds_bytes<real_type_t<T>>(),
                                                                   Pair<K>::workgroup);
}

}  // namespace vantor::twod

// Row k of pairs.def, n1 x n2, with the launch function
// vantor_internal_dfn_<prec>_ci_ci_2D_<n1>_<n2> on the unit's element type T.
#define VANTOR_2D_MEMBER(prec, k, n1, n2)                                                                          \
    static_assert(::vantor::twod::pair_index(n1, n2) == k, "row and size pair disagree");                          \
    VANTOR_MEMBER_IN_PLACE(fft_fwd_ip_2D_##n1##_##n2, ::vantor::twod::Body<k>, true)                               \
    VANTOR_MEMBER_IN_PLACE(fft_back_ip_2D_##n1##_##n2, ::vantor::twod::Body<k>, false)                             \
    VANTOR_MEMBER_OUT_OF_PLACE(fft_fwd_op_2D_##n1##_##n2, ::vantor::twod::Body<k>, true)                           \
    VANTOR_MEMBER_OUT_OF_PLACE(fft_back_op_2D_##n1##_##n2, ::vantor::twod::Body<k>, false)                         \
    namespace {                                                                                                    \
    VANTOR_STOCKHAM_MEMBER(Member_##n1##_##n2, fft_fwd_ip_2D_##n1##_##n2, fft_back_ip_2D_##n1##_##n2,              \
                           fft_fwd_op_2D_##n1##_##n2, fft_back_op_2D_##n1##_##n2);                                 \
    }                                                                                                              \
    VANTOR_LAUNCH_EXPORT void vantor_internal_dfn_##prec##_ci_ci_2D_##n1##_##n2(const void* data, void*) {         \
        ::vantor::launch::stockham_launch<T, Member_##n1##_##n2>(data);                                            \
    }

// The member's records, an element of the part's kernel table.
#define VANTOR_2D_RECORDS(k, n1, n2) ::vantor::twod::pair_records<T, k, Member_##n1##_##n2>()
