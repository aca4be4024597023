// Transposes of launches too large for the caches, whose full tiles write their
// output rows as whole cache lines that bypass the caches: every layout, with
// and without twiddles, with partial tiles beside streamed ones and with rows
// that do not start on a line boundary (written the ordinary way), bit for bit
// as naive loops have it and nothing written between the rows; a few also on
// the checking executor, bit for bit as on the fast one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transpose_case.h"
#include "tuvex/control.h"

namespace vantor::testing {
namespace {

struct StreamingCase {
    std::string name;
    bool double_precision;
    Side in, out;
    size_t n, m, batch;  // m x n matrices (n along the input's rows)
    size_t out_row;      // output row pitch, in elements
    size_t large1D;      // 0: no twiddles
    bool checking;       // also on the checking executor
};

void PrintTo(const StreamingCase& c, std::ostream* os) { *os << c.name; }

// Every launch below writes at least 16 MiB (the least a launch streams),
// counted in whole tiles: in single precision 32 matrices of 256 x 256 (26 of
// 250 x 300, 20 tiles each), in double 16 (13 of 250 x 300, 80 tiles each).
const StreamingCase kCases[] = {
    {"single_interleaved_to_interleaved", false, Side::interleaved, Side::interleaved, 256, 256, 32, 256, 0, false},
    {"single_planar_to_planar_3_twiddle_levels", false, Side::planar, Side::planar, 256, 256, 32, 256, 100000, true},
    {"single_interleaved_to_planar", false, Side::interleaved, Side::planar, 256, 256, 32, 256, 0, false},
    {"single_planar_to_interleaved_1_twiddle_level", false, Side::planar, Side::interleaved, 256, 256, 32, 256, 200,
     false},
    {"double_interleaved_to_planar_2_twiddle_levels", true, Side::interleaved, Side::planar, 256, 256, 16, 256, 5000,
     false},
    {"double_planar_to_interleaved_4_twiddle_levels", true, Side::planar, Side::interleaved, 256, 256, 16, 256,
     size_t{1} << 25, false},
    {"double_planar_to_planar", true, Side::planar, Side::planar, 256, 256, 16, 256, 0, false},
    // Partial tiles at the right and bottom edges beside streamed full ones; the
    // single-precision output rows padded to whole lines (320 floats).
    {"single_planar_partial_tiles", false, Side::planar, Side::planar, 250, 300, 26, 320, 200, false},
    {"double_interleaved_partial_tiles", true, Side::interleaved, Side::interleaved, 250, 300, 13, 300, 5000, false},
    // Output rows one element longer than whole lines: no tile may stream.
    {"single_planar_unaligned_rows", false, Side::planar, Side::planar, 256, 256, 32, 257, 100000, false},
};

TransposeCase transpose_case(const StreamingCase& s) {
    TransposeCase c;
    c.name = s.name;
    c.double_precision = s.double_precision;
    c.in = s.in;
    c.out = s.out;
    c.lengths = {s.n, s.m};
    c.in_stride = {1, s.n};
    c.out_stride = {1, s.out_row};
    c.in_dist = s.n * s.m;
    c.out_dist = s.n * s.out_row;
    c.batch = s.batch;
    c.large1D = s.large1D;
    c.direction = -1;
    return c;
}

class TransposeStreaming : public ::testing::TestWithParam<StreamingCase> {
  protected:
    void TearDown() override {
        tuvexctl_set_checking(0);
        tuvexctl_set_order(tuvexctlOrderInOrder, 0);
    }
};

TEST_P(TransposeStreaming, WritesEveryElementAndNothingElse) {
    const StreamingCase& s = GetParam();
    const TransposeCase c = transpose_case(s);
    const TransposeResult fast = run_transpose(c);
    EXPECT_TRUE(fast.bit_exact) << fast.mismatches << " elements differ";
    EXPECT_EQ(fast.stray_writes, 0u);
    if (s.checking) {
        tuvexctl_set_checking(1);
        tuvexctl_set_order(tuvexctlOrderRandom, 7);
        const TransposeResult checked = run_transpose(c);
        EXPECT_TRUE(checked.output_bytes == fast.output_bytes) << "the checking executor differs";
    }
}

INSTANTIATE_TEST_SUITE_P(LargeLaunches, TransposeStreaming, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StreamingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vantor::testing
