// The layout contract as a host library meets it: the host mirror library
// constructs a pool through the device library's constructor and reads it with
// its own map code, types and hash, written from the contract alone. A layout,
// hash or node-size mismatch shows as lookups that fail, bytes at the wrong
// offsets, or (under AddressSanitizer) a node freed with another size than it
// was allocated with.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "mirror_api.h"

namespace {

// The host's enumerator values.
constexpr int32_t kSingle = 0, kDouble = 1;
constexpr int32_t kStockham = 1, kBlockCc = 2, kBlockRc = 3, kXyZ = 8, kZXy = 9, kR2cZXy = 10, k2d = 36;
constexpr int32_t kNone = 0, kDiagonal = 1, kTileAligned = 2;

// One pool serves a whole suite, since the tests only read it. GoogleTest runs the static set-up
// and tear-down for each derived suite too, so MirrorSpot and MirrorAbsent each get a pool of
// their own through the same pool_.
class HostMirror : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pool_ = mirror_construct(); }
    static void TearDownTestSuite() {
        if (pool_ != nullptr) mirror_destroy(pool_);
        // Cleared so that the next suite to use this static never sees a freed pool.
        pool_ = nullptr;
    }
    // A fatal failure here skips the test body, so no test hands a null pool to the mirror's
    // functions.
    void SetUp() override { ASSERT_NE(pool_, nullptr) << "the pool constructor threw"; }

    static std::vector<MirrorEntry> entries() {
        std::vector<MirrorEntry> all(mirror_size(pool_));
        // The vector ends with the number of entries the walk met, not the number the map claims.
        // A chain shorter or longer than mirror_size therefore shows in the size check of the
        // caller.
        all.resize(mirror_entries(pool_, all.data(), all.size()));
        return all;
    }

    static void* pool_;
};
void* HostMirror::pool_ = nullptr;

// Compares values only; both callers have looked the second entry up by the key of the other, so
// the key is not compared again.
bool same_values(const MirrorEntry& a, const MirrorEntry& b) {
    if (a.launch_function != b.launch_function || a.factor_count != b.factor_count ||
        a.factor_capacity != b.factor_capacity || a.transforms_per_block != b.transforms_per_block ||
        a.workgroup_size != b.workgroup_size || a.host_flag != b.host_flag)
        return false;
    // MirrorEntry carries at most 8 factors, so the loop stops there even if factor_count is
    // larger. The counts were found equal above, so one bound serves both entries.
    for (size_t i = 0; i < a.factor_count && i < 8; ++i)
        if (a.factors[i] != b.factors[i]) return false;
    return true;
}

// Labels failures with the whole key: the 8 by 4 single-precision 2D entry reads "8x4/p0/s36/t0".
std::string key_name(const MirrorEntry& e) {
    return std::to_string(e.length[0]) + "x" + std::to_string(e.length[1]) + "/p" + std::to_string(e.precision) +
           "/s" + std::to_string(e.scheme) + "/t" + std::to_string(e.transpose);
}

TEST_F(HostMirror, SeesTheMapTheConstructorFilled) {
    EXPECT_EQ(mirror_size(pool_), 624u);
    MirrorRaw raw;
    mirror_raw(pool_, &raw);
    // The same count as above, but read from the map's bytes at offset 24. If only this one fails,
    // the layout is off rather than the contents.
    EXPECT_EQ(raw.element_count, 624u);
    EXPECT_EQ(raw.max_load_factor, 1.0f);
    EXPECT_TRUE(raw.single_bucket_unused);
    // Grown from one bucket by the standard policy, never reserved.
    EXPECT_EQ(raw.bucket_count, mirror_fresh_bucket_count(pool_));
}

// Every entry the mirror walks, it finds again with its own hash and equality,
// from a key whose gap holds garbage; the counts are the table's.
TEST_F(HostMirror, FindsEveryEntryWithItsOwnMapCode) {
    const std::vector<MirrorEntry> all = entries();
    ASSERT_EQ(all.size(), 624u);
    size_t single = 0, with_factors = 0, flagged = 0;
    size_t by_transpose[3] = {};
    std::vector<size_t> by_scheme(37);
    for (const MirrorEntry& e : all) {
        MirrorEntry found;
        // Has to be fatal: found is uninitialized until a lookup succeeds, and the next line reads
        // it.
        ASSERT_TRUE(mirror_find(pool_, e.length[0], e.length[1], e.precision, e.scheme, e.transpose, &found))
            << key_name(e);
        EXPECT_TRUE(same_values(found, e)) << key_name(e);
        // Equal capacity and count mean the factor storage has no spare room, as a vector built
        // directly from its list has; one grown by push_back could have more.
        EXPECT_EQ(e.factor_capacity, e.factor_count) << key_name(e) << ": factors not exactly sized";
        single += e.precision == kSingle ? 1 : 0;
        with_factors += e.factor_count > 0 ? 1 : 0;
        flagged += e.host_flag ? 1 : 0;
        // Fatal, because these two values index the counters just below, which have 3 and 37
        // slots.
        ASSERT_LT(e.transpose, 3) << key_name(e);
        ASSERT_LT(e.scheme, 37) << key_name(e);
        ++by_transpose[e.transpose];
        ++by_scheme[e.scheme];
    }
    // The other 308 of the 624 entries are double precision.
    EXPECT_EQ(single, 316u);
    EXPECT_EQ(with_factors, 104u);
    EXPECT_EQ(flagged, 66u);
    // The three transpose counts add up to the whole table: 570 + 42 + 12 = 624. The seven scheme
    // counts below do too: 324 + 218 + 14 + 14 + 18 + 18 + 18 = 624. A changed table therefore
    // needs its total, transpose and scheme numbers changed together.
    EXPECT_EQ(by_transpose[kNone], 570u);
    EXPECT_EQ(by_transpose[kTileAligned], 42u);
    EXPECT_EQ(by_transpose[kDiagonal], 12u);
    EXPECT_EQ(by_scheme[kStockham], 324u);
    EXPECT_EQ(by_scheme[k2d], 218u);
    EXPECT_EQ(by_scheme[kBlockCc], 14u);
    EXPECT_EQ(by_scheme[kBlockRc], 14u);
    EXPECT_EQ(by_scheme[kXyZ], 18u);
    EXPECT_EQ(by_scheme[kZXy], 18u);
    EXPECT_EQ(by_scheme[kR2cZXy], 18u);
}

// The bytes of the first node, read at the layout's offsets, are the entry the
// mirror's own lookup returns for that key.
TEST_F(HostMirror, ReadsTheFirstNodeAtTheLayoutsOffsets) {
    MirrorRaw raw;
    mirror_raw(pool_, &raw);
    const MirrorEntry& node = raw.first_node;
    MirrorEntry found;
    // The key itself comes from the raw bytes, so a wrong key offset already fails here as a miss,
    // while a wrong value offset fails in the comparison after it.
    ASSERT_TRUE(mirror_find(pool_, node.length[0], node.length[1], node.precision, node.scheme, node.transpose, &found))
        << key_name(node);
    EXPECT_TRUE(same_values(found, node)) << key_name(node);
}

// One expected table row. launch_function is the plain function name, which the test turns into a
// symbol, and empty factors go with zeros in both numbers after them.
struct Spot {
    const char* name;
    size_t l1, l2;
    int32_t precision, scheme, transpose;
    const char* launch_function;
    std::vector<size_t> factors;
    uint32_t transforms_per_block, workgroup_size;
    bool host_flag;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Spot& s, std::ostream* os) { *os << s.name; }

// Where factors are listed their product is the length, as in 7 * 8 * 6 = 336. Some rows differ in
// precision alone, such as block_column_64, to show that host_flag depends on it. The 8x4 and 4x8
// rows share a hash, since 8 ^ 4 ^ 36 = 40 either way round, so only key equality can tell them
// apart.
const Spot kSpots[] = {
    {"first_entry", 1, 0, kDouble, kStockham, kNone, "vantor_internal_dfn_dp_ci_ci_stoc_1", {}, 0, 0, false},
    {"last_entry", 336, 0, kSingle, kStockham, kNone, "vantor_internal_dfn_sp_ci_ci_stoc_336", {7, 8, 6}, 1, 56, false},
    {"stockham_81_single", 81, 0, kSingle, kStockham, kNone, "vantor_internal_dfn_sp_ci_ci_stoc_81", {}, 0, 0, false},
    {"stockham2_50_double", 50, 0, kDouble, kStockham, kNone, "vantor_internal_dfn_dp_ci_ci_stoc_50", {10, 5}, 25, 250,
     false},
    {"stockham2_22_single", 22, 0, kSingle, kStockham, kNone, "vantor_internal_dfn_sp_ci_ci_stoc_22", {2, 11}, 32, 64,
     false},
    {"block_column_100_single", 100, 0, kSingle, kBlockCc, kNone, "vantor_internal_dfn_sp_ci_ci_sbcc_100", {}, 0, 0,
     true},
    {"block_column_50_single", 50, 0, kSingle, kBlockCc, kNone, "vantor_internal_dfn_sp_ci_ci_sbcc_50", {10, 5}, 25,
     250, true},
    {"block_column_64_double", 64, 0, kDouble, kBlockCc, kNone, "vantor_internal_dfn_dp_ci_ci_sbcc_64", {8, 8}, 16, 128,
     false},
    {"block_column_64_single", 64, 0, kSingle, kBlockCc, kNone, "vantor_internal_dfn_sp_ci_ci_sbcc_64", {8, 8}, 16, 128,
     true},
    {"block_column_200_single", 200, 0, kSingle, kBlockCc, kNone, "vantor_internal_dfn_sp_ci_ci_sbcc_200", {8, 5, 5},
     10, 400, false},
    {"block_row_81_double", 81, 0, kDouble, kBlockRc, kNone, "vantor_internal_dfn_dp_op_ci_ci_sbrc_81", {}, 0, 0,
     false},
    {"block_row_81_single", 81, 0, kSingle, kBlockRc, kNone, "vantor_internal_dfn_sp_op_ci_ci_sbrc_81", {}, 0, 0, true},
    {"xy_z_tile_aligned_50_double", 50, 0, kDouble, kXyZ, kTileAligned,
     "vantor_internal_dfn_dp_op_ci_ci_sbrc3d_fft_trans_xy_z_tile_aligned_50", {}, 0, 0, true},
    {"erc_z_xy_diagonal_256_double", 256, 0, kDouble, kR2cZXy, kDiagonal,
     "vantor_internal_dfn_dp_op_ci_ci_sbrc3d_fft_erc_trans_z_xy_diagonal_256", {}, 0, 0, true},
    {"twod_8x4_single", 8, 4, kSingle, k2d, kNone, "vantor_internal_dfn_sp_ci_ci_2D_8_4", {}, 0, 0, false},
    {"twod_4x8_single", 4, 8, kSingle, k2d, kNone, "vantor_internal_dfn_sp_ci_ci_2D_4_8", {}, 0, 0, false},
    {"twod_128x32_single", 128, 32, kSingle, k2d, kNone, "vantor_internal_dfn_sp_ci_ci_2D_128_32", {}, 0, 0, false},
    {"twod_256x8_double", 256, 8, kDouble, k2d, kNone, "vantor_internal_dfn_dp_ci_ci_2D_256_8", {}, 0, 0, false},
};

class MirrorSpot : public HostMirror, public ::testing::WithParamInterface<Spot> {};

// The launch function is the exported symbol of that name (null in both when
// a narrowed build leaves it out).
TEST_P(MirrorSpot, FindsTheListedValues) {
    const Spot& s = GetParam();
    MirrorEntry e;
    ASSERT_TRUE(mirror_find(pool_, s.l1, s.l2, s.precision, s.scheme, s.transpose, &e));
    const std::string name = s.launch_function;
    // Builds the Itanium C++ mangled name of a function taking (const void*, void*). The
    // 35-character name in first_entry becomes _Z35vantor_internal_dfn_dp_ci_ci_stoc_1PKvPv.
    const std::string symbol = "_Z" + std::to_string(name.size()) + name + "PKvPv";
    EXPECT_EQ(e.launch_function, dlsym(RTLD_DEFAULT, symbol.c_str())) << symbol;
    // Fatal, so that the loop below never compares factor slots beyond those the entry really has.
    ASSERT_EQ(e.factor_count, s.factors.size());
    EXPECT_EQ(e.factor_capacity, s.factors.size());
    for (size_t i = 0; i < s.factors.size(); ++i) EXPECT_EQ(e.factors[i], s.factors[i]) << "factor " << i;
    EXPECT_EQ(e.transforms_per_block, s.transforms_per_block);
    EXPECT_EQ(e.workgroup_size, s.workgroup_size);
    EXPECT_EQ(e.host_flag, s.host_flag);
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, MirrorSpot, ::testing::ValuesIn(kSpots),
                         [](const ::testing::TestParamInfo<Spot>& info) { return std::string(info.param.name); });

struct Absent {
    const char* name;
    size_t l1, l2;
    int32_t precision, scheme, transpose;
};
void PrintTo(const Absent& a, std::ostream* os) { *os << a.name; }

// Most rows are near misses of keys that exist: 128x32 is present in single precision only, and
// length 81 with kBlockRc only without a transpose. The last row has the same hash as the real
// length 81 key, 81 ^ 1 = 80, because the hash drops the bits above 31; the full length comparison
// has to reject it.
const Absent kAbsent[] = {
    {"twod_128x32_double", 128, 32, kDouble, k2d, kNone},
    {"twod_32x128_double", 32, 128, kDouble, k2d, kNone},
    {"twod_125x25_double", 125, 25, kDouble, k2d, kNone},
    {"twod_25x125_double", 25, 125, kDouble, k2d, kNone},
    {"twod_128x25_double", 128, 25, kDouble, k2d, kNone},
    {"twod_32x125_double", 32, 125, kDouble, k2d, kNone},
    {"twod_125x32_double", 125, 32, kDouble, k2d, kNone},
    {"twod_25x128_double", 25, 128, kDouble, k2d, kNone},
    {"diagonal_of_length_50", 50, 0, kSingle, kXyZ, kDiagonal},
    {"block_row_under_tile_aligned", 81, 0, kSingle, kBlockRc, kTileAligned},
    {"second_length_on_a_1d_key", 81, 5, kSingle, kStockham, kNone},
    {"stockham_17", 17, 0, kSingle, kStockham, kNone},
    {"stockham_81_above_bit_32", (size_t{1} << 32) + 81, 0, kSingle, kStockham, kNone},
};

class MirrorAbsent : public HostMirror, public ::testing::WithParamInterface<Absent> {};

TEST_P(MirrorAbsent, FindsNothing) {
    const Absent& a = GetParam();
    MirrorEntry e;
    EXPECT_FALSE(mirror_find(pool_, a.l1, a.l2, a.precision, a.scheme, a.transpose, &e));
}

INSTANTIATE_TEST_SUITE_P(Table, MirrorAbsent, ::testing::ValuesIn(kAbsent),
                         [](const ::testing::TestParamInfo<Absent>& info) { return std::string(info.param.name); });

}  // namespace
