// The 16 variants of one direction of a member of the Stockham or block-column
// launch shape: six buffer layouts, two stride classes, callbacks on the layouts
// interleaved on both sides. Used by the variant tests of the 1D and 2D kernels.
#pragma once

#include "kernels/common/sides.h"

namespace vantor::testing {

struct Variant {
    const char* name;
    bool in_place;
    Side in, out;
    bool unit_stride;
    bool callbacks;
};

inline constexpr Side kI = Side::interleaved, kP = Side::planar;
inline constexpr Variant kVariants[] = {
    {"ip_interleaved_unit", true, kI, kI, true, false},     {"ip_interleaved_unit_cb", true, kI, kI, true, true},
    {"ip_interleaved_strided", true, kI, kI, false, false}, {"ip_interleaved_strided_cb", true, kI, kI, false, true},
    {"ip_planar_unit", true, kP, kP, true, false},          {"ip_planar_strided", true, kP, kP, false, false},
    {"op_ii_unit", false, kI, kI, true, false},             {"op_ii_unit_cb", false, kI, kI, true, true},
    {"op_ii_strided", false, kI, kI, false, false},         {"op_ii_strided_cb", false, kI, kI, false, true},
    {"op_ip_unit", false, kI, kP, true, false},             {"op_ip_strided", false, kI, kP, false, false},
    {"op_pi_unit", false, kP, kI, true, false},             {"op_pi_strided", false, kP, kI, false, false},
    {"op_pp_unit", false, kP, kP, true, false},             {"op_pp_strided", false, kP, kP, false, false},
};

}  // namespace vantor::testing
