// The 16 variants of one direction of a Stockham or block-column member (six
// buffer layouts, two stride classes, callbacks on the interleaved layouts),
// and the check that a step computes bit for bit the same transforms in each,
// none of them writing outside its transforms. Used by the variant tests of
// both generations.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "step_checks.h"

namespace vantor::testing {

struct Variant {
    const char* name;
    bool in_place;
    Side in, out;
    bool unit_stride;
    bool callbacks;
};

inline const Variant kVariants[] = {
    {"ip_interleaved_unit", true, Side::interleaved, Side::interleaved, true, false},
    {"ip_interleaved_unit_cb", true, Side::interleaved, Side::interleaved, true, true},
    {"ip_interleaved_strided", true, Side::interleaved, Side::interleaved, false, false},
    {"ip_interleaved_strided_cb", true, Side::interleaved, Side::interleaved, false, true},
    {"ip_planar_unit", true, Side::planar, Side::planar, true, false},
    {"ip_planar_strided", true, Side::planar, Side::planar, false, false},
    {"op_ii_unit", false, Side::interleaved, Side::interleaved, true, false},
    {"op_ii_unit_cb", false, Side::interleaved, Side::interleaved, true, true},
    {"op_ii_strided", false, Side::interleaved, Side::interleaved, false, false},
    {"op_ii_strided_cb", false, Side::interleaved, Side::interleaved, false, true},
    {"op_ip_unit", false, Side::interleaved, Side::planar, true, false},
    {"op_ip_strided", false, Side::interleaved, Side::planar, false, false},
    {"op_pi_unit", false, Side::planar, Side::interleaved, true, false},
    {"op_pi_strided", false, Side::planar, Side::interleaved, false, false},
    {"op_pp_unit", false, Side::planar, Side::planar, true, false},
    {"op_pp_strided", false, Side::planar, Side::planar, false, false},
};

// A batch of 1D transforms. Unit: contiguous transforms with a gap between
// them. Strided: element stride 2 on input, 3 on output (2 in place), and a gap.
inline Geometry variant_geometry(size_t n, size_t batch, const Variant& v) {
    const size_t is = v.unit_stride ? 1 : 2;
    const size_t os = v.unit_stride ? 1 : (v.in_place ? 2 : 3);
    return {{n}, {is}, n * is + 5, {os}, n * os + 7, batch};
}

// Runs `step` in every variant, with geometry_of(v) as its geometry and the same
// data in each: every run clean, all with the first one's outputs.
inline void expect_variants_agree(const StepCase& step,
                                  const std::function<Geometry(const Variant&)>& geometry_of) {
    std::vector<std::vector<CplxL>> first;
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        StepCase s = step;
        s.in_place = v.in_place;
        s.in = v.in;
        s.out = v.out;
        s.geometry = geometry_of(v);
        s.load_callback = s.store_callback = v.callbacks;
        const StepResult r = run_step(s);
        if (!r.launched) GTEST_SKIP() << "length not built";
        expect_clean_step(s, r);
        if (first.empty()) first = r.output;
        else EXPECT_TRUE(r.output == first) << "differs from " << kVariants[0].name;
    }
}

}  // namespace vantor::testing
