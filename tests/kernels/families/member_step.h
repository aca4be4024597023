// The members of the single-kernel families as test parameters (a first- or
// second-generation Stockham length, a block-column length of either
// generation, a 2D pair), and one step of any of them: a 1D step on the
// Stockham step harness or a 2D step on the plane harness, run, checked against
// the long-double reference and compared between the executors the same way.
// Used by the accuracy and geometry suites of the kernel families.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "kernels/2d/plane_step.h"
#include "kernels/common/checking_executor.h"
#include "kernels/stockham/step_checks.h"

namespace vantor::testing {

enum class Family {
    stockham,      // first-generation single-kernel lengths
    sbrr,          // second-generation single-kernel lengths
    block_column,  // block-column lengths of both generations
    twod,          // 2D pairs
};

struct Member {
    Family family;
    size_t n1;
    size_t n2 = 1;            // 2D: the second length
    bool has_double = true;   // 2D pairs built in single precision only
    uint32_t workgroup = 0;   // W, every kernel's largest workgroup
    size_t per_block = 1;     // transforms (columns, planes) per workgroup
    // Block columns: false where the kernels take whole groups of columns only
    // (the first generation's), whose last group would run past the columns.
    bool partial_groups = true;

    size_t points() const { return n1 * n2; }
};

// "stockham_len81", "sbrr_len160", "sbcc_len64", "twod_8x9".
inline std::string member_name(const Member& m) {
    switch (m.family) {
        case Family::stockham: return "stockham_len" + std::to_string(m.n1);
        case Family::sbrr: return "sbrr_len" + std::to_string(m.n1);
        case Family::block_column: return "sbcc_len" + std::to_string(m.n1);
        case Family::twod: return "twod_" + pair_name(m.n1, m.n2);
    }
    return "?";
}

inline void PrintTo(const Member& m, std::ostream* os) { *os << member_name(m); }

// Every member of every single-kernel family, whether this build holds it or
// not (a narrowed build skips the members it leaves out, by name).
inline std::vector<Member> all_members() {
    std::vector<Member> v;
    for (const auto& r : stockham::kLengths)
        v.push_back({Family::stockham, r.length(), 1, true, r.workgroup, r.plan.per_block});
    for (const auto& r : stockham2::kSbrr)
        v.push_back({Family::sbrr, r.length(), 1, true, r.workgroup, r.plan.per_block});
    for (const auto& r : block::kColumnLengths)
        v.push_back({Family::block_column, r.length(), 1, true, r.workgroup, r.plan.per_block, false});
    for (const auto& r : stockham2::kSbcc)
        v.push_back({Family::block_column, r.length(), 1, true, r.workgroup, r.plan.per_block});
    for (const auto& p : twod::kPairs) v.push_back({Family::twod, p.n1, p.n2, p.has_double, p.workgroup, 1});
    return v;
}

// One step of a member: a 1D step (single kernel or block columns) or a 2D one.
using MemberStep = std::variant<StepCase, PlaneCase>;

// A step of the member with its defaults (dense, in place, interleaved, one
// transform); the caller sets the rest.
inline MemberStep step_of(const Member& m) {
    if (m.family == Family::twod) {
        PlaneCase c;
        c.n1 = m.n1;
        c.n2 = m.n2;
        c.geometry = PlaneGeometry::dense(m.n1, m.n2, 1);
        return c;
    }
    StepCase s;
    s.length = m.n1;
    s.block_column = m.family == Family::block_column;
    s.geometry = Geometry::contiguous(m.n1, 1);
    return s;
}

// The fields both kinds of step share.
template <typename F>
void change(MemberStep& step, F f) {
    std::visit(f, step);
}
inline bool double_precision(const MemberStep& step) {
    return std::visit([](const auto& s) { return s.double_precision; }, step);
}
inline int direction(const MemberStep& step) {
    return std::visit([](const auto& s) { return s.direction; }, step);
}
// Elements of one transform.
inline size_t points(const MemberStep& step) {
    if (const auto* c = std::get_if<PlaneCase>(&step)) return c->n1 * c->n2;
    return std::get<StepCase>(step).length;
}
// The launch function's name, for messages.
inline std::string launch_name(const MemberStep& step) {
    if (const auto* c = std::get_if<PlaneCase>(&step)) return twod_launch_name(c->n1, c->n2, c->double_precision);
    const StepCase& s = std::get<StepCase>(step);
    return s.block_column ? block_column_launch_name(s.length, s.double_precision)
                          : stockham_launch_name(s.length, s.double_precision);
}

inline StepResult run_on_harness(const StepCase& s) { return run_step(s); }
inline StepResult run_on_harness(const PlaneCase& c) { return run_plane_step(c); }

// Runs the step on the fast executor, or on the checking one in a random
// work-item order drawn from `order_seed`.
inline StepResult run(const MemberStep& step, bool checking = false, uint64_t order_seed = 1) {
    const auto on_harness = [](const auto& s) { return run_on_harness(s); };
    if (!checking) return std::visit(on_harness, step);
    CheckingExecutor executor(order_seed);
    return std::visit(on_harness, step);
}

// What transform g must hold: the long-double DFT of its input (for a block
// column with large twiddles, times the large twiddles of its column).
inline std::vector<CplxL> expected(const MemberStep& step, const StepResult& r, size_t g) {
    if (const auto* c = std::get_if<PlaneCase>(&step))
        return testhost::reference_dft_2d(r.input[g], c->n1, c->n2, c->direction);
    return expected_output(r, g, direction(step));
}

// 2 x eps x max(1, log2 N) for N points: eps 2^-24 in single, 2^-53 in double precision.
inline long double bound(const MemberStep& step) { return error_bound(points(step), double_precision(step)); }

// Relative L2 error of the transforms [from, to) against the reference.
inline long double error_of(const MemberStep& step, const StepResult& r, size_t from, size_t to) {
    std::vector<CplxL> actual, wanted;
    for (size_t g = from; g < to && g < r.output.size(); ++g) {
        const auto ref = expected(step, r, g);
        wanted.insert(wanted.end(), ref.begin(), ref.end());
        actual.insert(actual.end(), r.output[g].begin(), r.output[g].end());
    }
    return testhost::relative_l2(actual, wanted);
}

// Nothing written outside the transforms, every callback call where it
// belongs, and no call where none may be.
inline void expect_own_elements_only(const StepResult& r) {
    EXPECT_EQ(r.stray_writes, 0u) << "positions outside the transforms were written";
    EXPECT_EQ(r.load_miscounts, 0u) << "positions not loaded exactly once through the callback";
    EXPECT_EQ(r.store_miscounts, 0u) << "positions not stored exactly once through the callback";
    EXPECT_EQ(r.bad_callback_calls, 0u) << "callback called with a wrong buffer, data, offset or shared_mem";
}

// A correct phase kernel writes the same bits on both executors. Nothing to
// compare when the whole program runs on the checking executor.
inline void expect_same_bits_on_checking_executor(const MemberStep& step, const StepResult& fast,
                                                  uint64_t order_seed) {
    if (tuvexctl_checking()) return;
    const StepResult checked = run(step, true, order_seed);
    EXPECT_TRUE(checked.raw_output == fast.raw_output)
        << "the checking executor (random work-item order) computes other bits";
}

}  // namespace vantor::testing
