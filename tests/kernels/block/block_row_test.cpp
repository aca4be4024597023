// Every block-row member in both precisions and directions on the standard
// array of its type, against long-double references placed by the test's own
// account of the type; the same step on the checking executor in random
// work-item order, bit for bit; and the five instantiations of a direction
// (interleaved, planar, callbacks) agreeing bit for bit.
#include <gtest/gtest.h>

#include <string>

#include "member_steps.h"

namespace vantor::testing {
namespace {

std::string direction_name(int direction) { return direction < 0 ? "forward" : "backward"; }

class BlockRowMember : public ::testing::TestWithParam<RowMember> {};

// Both precisions and directions within the bound; one of the four (a different
// one per member) also on the checking executor, bit for bit.
TEST_P(BlockRowMember, MatchesTheReferenceOnBothExecutors) {
    const RowMember& m = GetParam();
    const RowGeometry g = standard_geometry(m.type, m.n);
    int round = 0;
    for (bool dp : {false, true})
        for (int dir : {-1, 1}) {
            const std::string what =
                member_name(m) + "_" + (dp ? "double" : "single") + "_" + direction_name(dir);
            SCOPED_TRACE(what);
            BlockStep step = row_step(m, g, dp, dir);
            step.seed = static_cast<unsigned>(m.n + 7 * m.type);
            const BlockResult fast = run_block_step(step);
            if (!fast.launched) GTEST_SKIP() << step.launch << " not built";
            expect_clean(fast);
            expect_within(what, step_error(fast, expected_rows(m.type, dir, fast)),
                          block_error_bound(m.n, dp, is_real(m.type) ? 1 : 0));
            if (round++ == static_cast<int>((m.n + m.type + m.transpose) % 4)) {
                step.checking = true;
                const BlockResult checked = run_block_step(step);
                expect_clean(checked);
                EXPECT_TRUE(checked.raw_output == fast.raw_output) << "the checking executor computed otherwise";
            }
        }
}

struct Variant {
    const char* name;
    Side in, out;
    bool load_cb, store_cb;
};
const Variant kVariants[] = {
    {"interleaved", Side::interleaved, Side::interleaved, false, false},
    {"interleaved_callbacks", Side::interleaved, Side::interleaved, true, true},
    {"interleaved_load_callback", Side::interleaved, Side::interleaved, true, false},
    {"interleaved_store_callback", Side::interleaved, Side::interleaved, false, true},
    {"interleaved_to_planar", Side::interleaved, Side::planar, false, false},
    {"planar_to_interleaved", Side::planar, Side::interleaved, false, false},
    {"planar_to_planar", Side::planar, Side::planar, false, false},
};

// The same data through every instantiation of a direction gives the same
// outputs, bit for bit; callbacks see each element once.
TEST_P(BlockRowMember, InstantiationsAgreeBitForBit) {
    const RowMember& m = GetParam();
    const RowGeometry g = standard_geometry(m.type, m.n);
    for (bool dp : {false, true})
        for (int dir : {-1, 1}) {
            std::vector<std::vector<CplxL>> first;
            for (const Variant& v : kVariants) {
                SCOPED_TRACE(std::string(v.name) + (dp ? " double " : " single ") + direction_name(dir));
                BlockStep step = row_step(m, g, dp, dir);
                step.in = v.in;
                step.out = v.out;
                step.load_callback = v.load_cb;
                step.store_callback = v.store_cb;
                step.seed = 11;
                const BlockResult r = run_block_step(step);
                if (!r.launched) GTEST_SKIP() << step.launch << " not built";
                expect_clean(r);
                if (first.empty()) first = r.output;
                else EXPECT_TRUE(r.output == first) << "differs from " << kVariants[0].name;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(AllMembers, BlockRowMember, ::testing::ValuesIn(row_members()),
                         [](const ::testing::TestParamInfo<RowMember>& info) { return member_name(info.param); });

}  // namespace
}  // namespace vantor::testing
