// Pieces of the engine on inputs no launch in a test can reach cheaply: the
// large-twiddle product over a table's levels in both exponent widths (exact
// where the table holds the exponent's digits; within the three staged levels,
// or the levels of 256 an exponent has, whatever the exponent), the column
// group a workgroup takes under both generations' rules (whole or partial
// groups, grid or batch bound, counted in 64 bits), and a workgroup's slots
// counted in 64 bits when the grid reaches past 2^32 transforms.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <string>

#include "guarded_buffer.h"
#include "kernels/engine/column_group.h"
#include "kernels/engine/slots.h"
#include "twiddles.h"

namespace vantor::engine {
namespace {

template <size_t Base, typename Exponent>
std::complex<long double> product(const testhost::GuardedBuffer<Cplx<double>>& table, Exponent u) {
    const Cplx<double> w = LargeTwiddles<Base, Exponent>::of(table.get(), u);
    return {w.x, w.y};
}

struct Exponent {
    uint64_t large1D;
    size_t levels;  // of the table, which ends at an inaccessible page
    uint64_t u;
};

// Exponents whose digits the table holds: the product is exp(-2 pi i u / S).
TEST(LargeTwiddle, IsTheRootOfUnityOfTheExponent) {
    const Exponent cases4[] = {{4096, 3, 0}, {4096, 3, 1}, {4096, 3, 4095}, {1000, 3, 3999}};
    for (const Exponent& e : cases4) {
        const testhost::GuardedBuffer<Cplx<double>> table(testhost::large_twiddles<double>(e.large1D, 4, e.levels, 0));
        const auto expected = testhost::root_of_unity(e.u, e.large1D, -1);
        EXPECT_LT(std::abs(product<4>(table, e.u) - expected), 1e-15L) << "base 4, 64-bit exponent " << e.u;
        EXPECT_LT(std::abs(product<4>(table, static_cast<uint32_t>(e.u)) - expected), 1e-15L)
            << "base 4, 32-bit exponent " << e.u;
    }
    // Base 8 up to eight levels: an exponent of 64 bits whose product runs
    // through all of them.
    const Exponent cases8[] = {{1 << 20, 3, 0xABCDE}, {uint64_t{1} << 40, 5, (uint64_t{1} << 32) * 3 + 15},
                               {~uint64_t{0}, 8, ~uint64_t{0} - 1}};
    for (const Exponent& e : cases8) {
        const testhost::GuardedBuffer<Cplx<double>> table(testhost::large_twiddles<double>(e.large1D, 8, e.levels, 0));
        EXPECT_LT(std::abs(product<8>(table, e.u) - testhost::root_of_unity(e.u, e.large1D, -1)), 1e-14L)
            << "base 8, exponent " << e.u;
    }
    // And a 32-bit exponent through all four of its levels.
    const testhost::GuardedBuffer<Cplx<double>> table(testhost::large_twiddles<double>(uint64_t{1} << 32, 8, 4, 0));
    const uint32_t u = 0xFEDCBA98u;
    EXPECT_LT(std::abs(product<8>(table, u) - testhost::root_of_unity(u, uint64_t{1} << 32, -1)), 1e-14L);
}

// Outside the tables' range (an exponent of 2^(3b) or more with a staged base,
// more digits than base 8's levels hold) the product stays within the levels
// that exist: the staged bases drop the higher digits, and base 8 reads four
// levels of a 32-bit exponent and eight of a 64-bit one.
TEST(LargeTwiddle, NeverReadsPastTheLevelsThatExist) {
    const testhost::GuardedBuffer<Cplx<double>> staged(testhost::large_twiddles<double>(1 << 20, 5, 3, 0));
    const uint64_t u = (uint64_t{7} << 15) + 12345;  // a fourth digit, 7
    const auto within = testhost::root_of_unity(12345, 1 << 20, -1);
    EXPECT_LT(std::abs(product<5>(staged, u) - within), 1e-15L);
    EXPECT_LT(std::abs(product<5>(staged, static_cast<uint32_t>(u)) - within), 1e-15L);
    const testhost::GuardedBuffer<Cplx<double>> four(testhost::large_twiddles<double>(12345, 8, 4, 0));
    EXPECT_LT(std::abs(product<8>(four, ~uint32_t{0}) - testhost::root_of_unity(~uint32_t{0}, 12345, -1)), 1e-14L);
    const testhost::GuardedBuffer<Cplx<double>> eight(testhost::large_twiddles<double>(12345, 8, 8, 0));
    EXPECT_LT(std::abs(product<8>(eight, ~uint64_t{0}) - testhost::root_of_unity(~uint64_t{0}, 12345, -1)), 1e-14L);
}

// Workgroup g's first transform is g B in 64 bits: with B = 85 and g =
// 50529028, g B = 2^32 + 84 lies past a batch of 100, so the workgroup holds
// nothing (counted in 32 bits it would redo transforms 84 to 99).
TEST(WorkgroupSlots, CountTransformsIn64Bits) {
    tuvex::GroupContext context{};
    context.group_id[0] = 50529028;
    context.local_size[0] = context.local_size[1] = context.local_size[2] = 1;
    tuvex::detail::current_group = &context;
    const size_t lengths[] = {9};
    const Slots slots = workgroup_slots<85>(tuvex::this_group(), 1, lengths, 100);
    tuvex::detail::current_group = nullptr;
    EXPECT_EQ(slots.first, (uint64_t{1} << 32) + 84);
    EXPECT_EQ(slots.active, 0u);
}

using Locate = ColumnGroup (*)(uint64_t, size_t, const size_t*, size_t, const size_t*, const size_t*);

struct GroupCase {
    std::string name;
    Locate locate;
    uint64_t g;
    size_t dim;
    size_t lengths[4];
    size_t batch;
    size_t strides[5];
    ColumnGroup expected;  // in_at and out_at alike: one stride section
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

// C = 16 under the second generation's rule (partial groups, batch bound) and
// C = 5 under the first generation's (whole groups, grid bound).
constexpr Locate kPartial = &locate_column_group<16, GroupCount::partial, GroupBound::batch>;
constexpr Locate kWhole = &locate_column_group<5, GroupCount::whole, GroupBound::grid>;

class ColumnGroupPlacement : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ColumnGroupPlacement, TakesItsGroupOrNone) {
    const GroupCase& c = GetParam();
    const ColumnGroup cg = c.locate(c.g, c.dim, c.lengths, c.batch, c.strides, c.strides);
    ASSERT_EQ(cg.live, c.expected.live);
    if (!cg.live) return;
    EXPECT_EQ(cg.first, c.expected.first);
    EXPECT_EQ(cg.columns, c.expected.columns);
    EXPECT_EQ(cg.in_at, c.expected.in_at);
    EXPECT_EQ(cg.out_at, c.expected.in_at);
}

constexpr uint64_t k33 = uint64_t{1} << 33;

INSTANTIATE_TEST_SUITE_P(
    BothRules, ColumnGroupPlacement,
    ::testing::Values(
        // Group 2^29 of a row of 2^33 + 3 columns: columns 2^33 to 2^33 + 15,
        // of which 3 exist; G1, the group and the offsets in 64 bits.
        GroupCase{"partial_past_2_to_32_columns", kPartial, uint64_t{1} << 29, 2, {64, k33 + 3}, 1,
                  {uint64_t{1} << 34, 1, uint64_t{1} << 36}, {true, k33, 3, k33, k33}},
        // The next workgroup is the first group of batch member 1, past a batch of 1.
        GroupCase{"partial_past_the_batch", kPartial, (uint64_t{1} << 29) + 1, 2, {64, k33 + 3}, 1,
                  {uint64_t{1} << 34, 1, uint64_t{1} << 36}, {}},
        // 20 columns make two groups, the second of 4; workgroup 3 is that of
        // batch member 1 (batch distance 5000).
        GroupCase{"partial_last_group_of_a_row", kPartial, 3, 2, {64, 20}, 2, {20, 1, 5000},
                  {true, 16, 4, 5016, 5016}},
        // Three dimensions: workgroup 5 of 2 x 3 groups is group 1 at index 2 along dimension 2.
        GroupCase{"partial_dim3", kPartial, 5, 3, {64, 32, 3}, 1, {32, 1, 2048, 6144},
                  {true, 16, 16, 16 + 2 * 2048, 16 + 2 * 2048}},
        GroupCase{"partial_no_columns", kPartial, 0, 2, {64, 0}, 1, {1, 64, 64}, {}},
        GroupCase{"partial_empty_dimension", kPartial, 0, 3, {64, 20, 0}, 1, {20, 1, 1280, 1280}, {}},
        // 12 columns make two whole groups of 5 (columns 10 and 11 stay), so
        // workgroup 2 is the first group of batch member 1, which the grid
        // bounds: it is live whatever `batch` says.
        GroupCase{"whole_groups_only", kWhole, 2, 2, {100, 12}, 1, {12, 1, 1200},
                  {true, 0, 5, 1200, 1200}},
        GroupCase{"whole_second_group", kWhole, 1, 2, {100, 12}, 0, {12, 1, 1200}, {true, 5, 5, 5, 5}},
        GroupCase{"whole_fewer_columns_than_a_group", kWhole, 0, 2, {100, 4}, 1, {4, 1, 400}, {}},
        GroupCase{"whole_empty_dimension", kWhole, 0, 3, {100, 10, 0}, 1, {10, 1, 1000, 1000}, {}},
        // Group 2^31 of a row of 5 x 2^32 columns, in 64 bits.
        GroupCase{"whole_past_2_to_32_columns", kWhole, uint64_t{1} << 31, 2, {100, 5 * (uint64_t{1} << 32)}, 1,
                  {uint64_t{1} << 35, 1, uint64_t{1} << 36}, {true, 5 * (uint64_t{1} << 31), 5,
                  5 * (uint64_t{1} << 31), 5 * (uint64_t{1} << 31)}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vantor::engine
