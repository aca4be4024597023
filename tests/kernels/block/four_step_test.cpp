// A large 1D transform of S = 100 x N2 points composed of two block passes, as
// the host library composes one: the length-100 block-column pass in place
// with the large twiddles of size S (columns n2 of x[N2 n1 + n2], results
// times exp(-+2 pi i n2 k1 / S)), then a block-row pass of length N2 from its
// rows k1 to X[k1 + 100 k2]; compared with a direct long-double FFT of length S.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "member_steps.h"

namespace vantor::testing {
namespace {

struct FourStepCase {
    size_t rows;  // N2: the block-row length, the number of columns of the first pass
    size_t base;  // large-twiddle base
    bool checking;
};
void PrintTo(const FourStepCase& c, std::ostream* os) { *os << "S" << 100 * c.rows << "_base" << c.base; }

class FourStep : public ::testing::TestWithParam<FourStepCase> {};

TEST_P(FourStep, MatchesADirectTransform) {
    const FourStepCase& c = GetParam();
    const size_t n2 = c.rows, size = 100 * n2, batch = 2;
    for (bool dp : {false, true})
        for (int dir : {-1, 1}) {
            const std::string what = "four_step_" + std::to_string(size) + "_base" + std::to_string(c.base) +
                                     (dp ? "_double" : "_single") + (dir < 0 ? "_forward" : "_backward");
            SCOPED_TRACE(what);
            // Columns of length 100, elements N2 apart, neighbouring columns adjacent.
            BlockStep columns;
            columns.launch = std::string("vantor_internal_dfn_") + (dp ? "dp" : "sp") + "_ci_ci_sbcc_100";
            columns.double_precision = dp;
            columns.direction = dir;
            columns.placement = 0;
            const ColumnGeometry cg{{100, n2}, {n2, 1, size}, {n2, 1, size}, batch};
            columns.lengths = cg.lengths;
            columns.in_strides = columns.out_strides = cg.si;
            columns.batch = batch;
            columns.grid = column_grid(cg);
            columns.block = 50;
            columns.radices = {10, 10};
            columns.large1D = size;
            columns.large_twiddle_base = c.base;
            columns.large_twiddle_levels = 3;
            columns.transforms = column_transforms(cg);
            columns.checking = c.checking && dp == (dir < 0);
            columns.seed = static_cast<unsigned>(size + c.base);
            columns.keep_output_array = true;
            const BlockResult first = run_block_step(columns);
            if (!first.launched) GTEST_SKIP() << columns.launch << " not built";
            expect_clean(first);

            // Rows of length N2 at N2 k1, output k2 of row k1 at k1 + 100 k2.
            const RowMember rc{n2, SBRC_BLOCK_RC, TILE_ALIGNED};
            const RowGeometry rg{{n2, 100}, {kJunk, kJunk, size}, {100, 1, size}, batch};
            BlockStep rows = row_step(rc, rg, dp, dir);
            rows.input_at = [&](size_t at) { return first.output_array.at(at); };
            rows.checking = columns.checking;
            rows.keep_output_array = true;
            const BlockResult second = run_block_step(rows);
            if (!second.launched) GTEST_SKIP() << rows.launch << " not built";
            expect_clean(second);

            std::vector<CplxL> actual, expected;
            for (size_t b = 0; b < batch; ++b) {
                std::vector<CplxL> x(size);
                for (size_t t = 0; t < first.input.size(); ++t)
                    for (size_t i = 0; i < first.input[t].size(); ++i)
                        if (columns.transforms[t].in[i] / size == b) x[columns.transforms[t].in[i] % size] = first.input[t][i];
                const auto y = testhost::reference_dft(x, dir);
                expected.insert(expected.end(), y.begin(), y.end());
                for (size_t k = 0; k < size; ++k) actual.push_back(second.output_array.at(b * size + k));
            }
            expect_within(what, testhost::relative_l2(actual, expected), block_error_bound(size, dp, 3));
        }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FourStep,
                         ::testing::Values(FourStepCase{50, 5, true}, FourStepCase{100, 6, false},
                                           FourStepCase{100, 8, true}, FourStepCase{200, 5, false},
                                           FourStepCase{200, 8, false}),
                         [](const ::testing::TestParamInfo<FourStepCase>& info) {
                             return "S" + std::to_string(100 * info.param.rows) + "_base" + std::to_string(info.param.base);
                         });

}  // namespace
}  // namespace vantor::testing
