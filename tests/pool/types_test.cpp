// The pool's key, value and hash as the host library relies on them: element
// offsets of the key, the value's defaults and moves, and the hash's values,
// including lengths beyond 32 bits and with bit 31 set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <utility>

#include "pool/function_pool.h"

namespace {

size_t offset_in(const KernelKey& key, const void* element) {
    return static_cast<size_t>(static_cast<const char*>(element) - reinterpret_cast<const char*>(&key));
}

// The tuple stores its elements last first: its layout is not a standard
// layout, so the offsets are taken from a live key.
TEST(KernelKeyLayout, StoresItsElementsLastFirst) {
    const KernelKey key{{81, 0}, vantor_precision_single, CS_KERNEL_STOCKHAM, NONE};
    EXPECT_EQ(offset_in(key, &std::get<3>(key)), 0u);
    EXPECT_EQ(offset_in(key, &std::get<2>(key)), 4u);
    EXPECT_EQ(offset_in(key, &std::get<1>(key)), 8u);
    EXPECT_EQ(offset_in(key, &std::get<0>(key)), 16u);
    EXPECT_EQ(offset_in(key, &std::get<0>(key)[1]), 24u);
}

TEST(FFTKernelValue, DefaultsAndMovesMemberByMember) {
    const FFTKernel defaults{};
    EXPECT_EQ(defaults.launch_function, nullptr);
    EXPECT_TRUE(defaults.factors.empty());
    EXPECT_EQ(defaults.transforms_per_block, 0u);
    EXPECT_EQ(defaults.workgroup_size, 0u);
    EXPECT_FALSE(defaults.host_flag);

    FFTKernel from{nullptr, {7, 8, 6}, 1, 56, true};
    const size_t* storage = from.factors.data();
    FFTKernel to = std::move(from);
    EXPECT_TRUE(from.factors.empty()) << "a moved-from value keeps no factors";
    EXPECT_EQ(to.factors.data(), storage) << "the factors move, not copy";
    EXPECT_EQ(to.transforms_per_block, 1u);
    EXPECT_EQ(to.workgroup_size, 56u);
    EXPECT_TRUE(to.host_flag);
}

struct HashCase {
    const char* name;
    size_t l1, l2;
    vantor_precision_e precision;
    ComputeScheme scheme;
    SBRC_TRANSPOSE_TYPE transpose;
    uint64_t hash;  // worked out by hand from the rule
};
void PrintTo(const HashCase& c, std::ostream* os) { *os << c.name; }

const HashCase kHashCases[] = {
    {"stockham_81", 81, 0, vantor_precision_single, CS_KERNEL_STOCKHAM, NONE, 80},
    {"xy_z_tile_aligned_50", 50, 0, vantor_precision_single, CS_KERNEL_STOCKHAM_TRANSPOSE_XY_Z, TILE_ALIGNED, 56},
    {"twod_8x4", 8, 4, vantor_precision_single, CS_KERNEL_2D_SINGLE, NONE, 40},
    {"twod_4x8", 4, 8, vantor_precision_single, CS_KERNEL_2D_SINGLE, NONE, 40},
    {"bit_31_set", size_t{1} << 31, 0, vantor_precision_single, CS_KERNEL_STOCKHAM, NONE, 0xFFFFFFFF80000001u},
    {"bit_31_clear", 0x7FFFFFFF, 0, vantor_precision_single, CS_KERNEL_STOCKHAM, NONE, 0x7FFFFFFE},
    {"all_low_bits_set", 0xFFFFFFFF, 0, vantor_precision_double, CS_KERNEL_STOCKHAM_BLOCK_RC, NONE,
     0xFFFFFFFFFFFFFFFDu},
    {"bits_31_cancel", size_t{1} << 31, size_t{1} << 31, vantor_precision_single, CS_KERNEL_2D_SINGLE, NONE, 36},
    {"above_bit_32_ignored", (size_t{1} << 32) + 5, 0, vantor_precision_double, CS_KERNEL_STOCKHAM, NONE, 5},
    {"double_r2c_diagonal_256", 256, 0, vantor_precision_double, CS_KERNEL_STOCKHAM_R_TO_CMPLX_TRANSPOSE_Z_XY,
     DIAGONAL, 256 ^ 10 ^ 1 ^ 1},
};

class SimpleHashValue : public ::testing::TestWithParam<HashCase> {};

TEST_P(SimpleHashValue, IsTheRulesValue) {
    const HashCase& c = GetParam();
    EXPECT_EQ(SimpleHash{}(KernelKey{{c.l1, c.l2}, c.precision, c.scheme, c.transpose}), c.hash);
}

// Garbage in the key's gap (bytes 12 to 15) changes neither hash nor equality.
TEST_P(SimpleHashValue, IgnoresTheKeysGap) {
    const HashCase& c = GetParam();
    alignas(KernelKey) unsigned char bytes[sizeof(KernelKey)];
    std::memset(bytes, 0xAB, sizeof(bytes));
    const KernelKey* dirty = new (bytes) KernelKey{{c.l1, c.l2}, c.precision, c.scheme, c.transpose};
    std::memset(bytes + 12, 0xCD, 4);
    const KernelKey clean{{c.l1, c.l2}, c.precision, c.scheme, c.transpose};
    EXPECT_EQ(SimpleHash{}(*dirty), c.hash);
    EXPECT_TRUE(*dirty == clean);
}

INSTANTIATE_TEST_SUITE_P(Keys, SimpleHashValue, ::testing::ValuesIn(kHashCases),
                         [](const ::testing::TestParamInfo<HashCase>& info) { return std::string(info.param.name); });

// Keys that differ only above bit 31 share a hash value and stay different keys.
TEST(SimpleHashValue, LengthsBeyondBit32ShareTheHashOfDifferentKeys) {
    const KernelKey low{{5, 0}, vantor_precision_double, CS_KERNEL_STOCKHAM, NONE};
    const KernelKey high{{(size_t{1} << 32) + 5, 0}, vantor_precision_double, CS_KERNEL_STOCKHAM, NONE};
    EXPECT_EQ(SimpleHash{}(low), SimpleHash{}(high));
    EXPECT_FALSE(low == high);
}

}  // namespace
