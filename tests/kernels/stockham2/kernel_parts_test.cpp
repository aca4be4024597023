// Pieces of the second-generation kernels on inputs no launch in a test can
// reach cheaply: the large-twiddle product over a table's levels (exact where
// the table holds the exponent's digits; within the three staged levels, or at
// most eight levels of 256, whatever the exponent), and a workgroup's slots
// counted in 64 bits when the grid reaches past 2^32 transforms.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <string>

#include "guarded_buffer.h"
#include "kernels/stockham2/sbcc.h"
#include "kernels/stockham2/sbrr.h"
#include "twiddles.h"

namespace vantor::stockham2 {
namespace {

using CplxL = std::complex<long double>;

template <size_t Base>
CplxL product(const testhost::GuardedBuffer<engine::Cplx<double>>& table, uint64_t u) {
    const engine::Cplx<double> w = large_twiddle<Base>(table.get(), u);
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
        const testhost::GuardedBuffer<engine::Cplx<double>> table(
            testhost::large_twiddles<double>(e.large1D, 4, e.levels, 0));
        EXPECT_LT(std::abs(product<4>(table, e.u) - testhost::root_of_unity(e.u, e.large1D, -1)), 1e-15L)
            << "base 4, exponent " << e.u;
    }
    // Base 8 up to eight levels: an exponent of 64 bits whose product runs
    // through all of them.
    const Exponent cases8[] = {{1 << 20, 3, 0xABCDE}, {uint64_t{1} << 40, 5, (uint64_t{1} << 32) * 3 + 15},
                               {~uint64_t{0}, 8, ~uint64_t{0} - 1}};
    for (const Exponent& e : cases8) {
        const testhost::GuardedBuffer<engine::Cplx<double>> table(
            testhost::large_twiddles<double>(e.large1D, 8, e.levels, 0));
        EXPECT_LT(std::abs(product<8>(table, e.u) - testhost::root_of_unity(e.u, e.large1D, -1)), 1e-14L)
            << "base 8, exponent " << e.u;
    }
}

// Outside the tables' range (an exponent of 2^(3b) or more with a staged base,
// more than 64 bits of digits with base 8) the product stays within the levels
// that exist: the staged bases drop the higher digits.
TEST(LargeTwiddle, NeverReadsPastTheLevelsThatExist) {
    const testhost::GuardedBuffer<engine::Cplx<double>> staged(testhost::large_twiddles<double>(1 << 20, 5, 3, 0));
    const uint64_t u = (uint64_t{7} << 15) + 12345;  // a fourth digit, 7
    EXPECT_LT(std::abs(product<5>(staged, u) - testhost::root_of_unity(12345, 1 << 20, -1)), 1e-15L);
    const testhost::GuardedBuffer<engine::Cplx<double>> device(testhost::large_twiddles<double>(12345, 8, 8, 0));
    EXPECT_LT(std::abs(product<8>(device, ~uint64_t{0}) - testhost::root_of_unity(~uint64_t{0}, 12345, -1)), 1e-14L);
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

// Column groups past 2^32 columns: G1, the group and the offsets in 64 bits.
TEST(ColumnGroup, PlacesColumnsIn64Bits) {
    const size_t lengths[] = {64, (size_t{1} << 33) + 3};
    const size_t strides[] = {uint64_t{1} << 34, 1, uint64_t{1} << 36};
    // Group 2^29 of the row: columns 2^33 to 2^33 + 15, of which 3 exist.
    const ColumnGroup cg = locate_column_group<16>(uint64_t{1} << 29, 2, lengths, 1, strides, strides);
    EXPECT_TRUE(cg.live);
    EXPECT_EQ(cg.first, uint64_t{1} << 33);
    EXPECT_EQ(cg.columns, 3u);
    EXPECT_EQ(cg.in_at, uint64_t{1} << 33);
    // The next workgroup is the first group of batch member 1, past a batch of 1.
    EXPECT_FALSE(locate_column_group<16>((uint64_t{1} << 29) + 1, 2, lengths, 1, strides, strides).live);
}

}  // namespace
}  // namespace vantor::stockham2
