// The geometry of a batch of 1D transforms in each of the 16 variants of a
// Stockham or block-column member, and the check that a step computes bit for
// bit the same transforms in each, none of them writing outside its
// transforms. Used by the variant tests of both generations.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kernels/common/variants.h"
#include "step_checks.h"

namespace vantor::testing {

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
