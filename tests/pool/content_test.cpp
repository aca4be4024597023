// The pool the library constructs: its 624 entries, each bound to the launch
// function its key names (by the name rule) in the library that must define it,
// with the values listed for it; lookups of listed and unlisted keys.
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "build_members.h"
#include "kernels/block/table.h"
#include "kernels/stockham/table.h"
#include "kernels/stockham2/table.h"
#include "pool/function_pool.h"

namespace {

using vantor::pool::testing::kNarrowed;
using vantor::pool::testing::left_out;

const function_pool& pool() {
    static const function_pool constructed;
    return constructed;
}

std::string family_of(const KernelKey& key) {
    const bool diagonal = std::get<3>(key) == DIAGONAL;
    switch (std::get<2>(key)) {
        case CS_KERNEL_STOCKHAM: return "ci_ci_stoc";
        case CS_KERNEL_2D_SINGLE: return "ci_ci_2D";
        case CS_KERNEL_STOCKHAM_BLOCK_CC: return "ci_ci_sbcc";
        case CS_KERNEL_STOCKHAM_BLOCK_RC: return "op_ci_ci_sbrc";
        case CS_KERNEL_STOCKHAM_TRANSPOSE_XY_Z:
            return diagonal ? "op_ci_ci_sbrc3d_fft_trans_xy_z_diagonal" : "op_ci_ci_sbrc3d_fft_trans_xy_z_tile_aligned";
        case CS_KERNEL_STOCKHAM_TRANSPOSE_Z_XY:
            return diagonal ? "op_ci_ci_sbrc3d_fft_trans_z_xy_diagonal" : "op_ci_ci_sbrc3d_fft_trans_z_xy_tile_aligned";
        case CS_KERNEL_STOCKHAM_R_TO_CMPLX_TRANSPOSE_Z_XY:
            return diagonal ? "op_ci_ci_sbrc3d_fft_erc_trans_z_xy_diagonal"
                            : "op_ci_ci_sbrc3d_fft_erc_trans_z_xy_tile_aligned";
        default: return "unknown_scheme";
    }
}

// vantor_internal_dfn_<sp|dp>_<family>_<L1>, and _<L2> for 2D keys.
std::string name_of(const KernelKey& key) {
    const auto& length = std::get<0>(key);
    std::string name = std::string("vantor_internal_dfn_") +
                       (std::get<1>(key) == vantor_precision_single ? "sp_" : "dp_") + family_of(key) + "_" +
                       std::to_string(length[0]);
    if (std::get<2>(key) == CS_KERNEL_2D_SINGLE) name += "_" + std::to_string(length[1]);
    return name;
}

bool first_generation_length(size_t n) {
    for (const auto& row : vantor::stockham::kLengths)
        if (row.length() == n) return true;
    return false;
}

// Second-generation launch functions (the Stockham lengths outside the first
// generation, and the block-column lengths other than 100) live in misc, every
// other one in the library of its precision.
std::string library_of(const KernelKey& key) {
    const size_t n = std::get<0>(key)[0];
    const ComputeScheme scheme = std::get<2>(key);
    if ((scheme == CS_KERNEL_STOCKHAM && !first_generation_length(n)) ||
        (scheme == CS_KERNEL_STOCKHAM_BLOCK_CC && n != 100))
        return "misc";
    return std::get<1>(key) == vantor_precision_single ? "single" : "double";
}

std::string key_name(const KernelKey& key) {
    return name_of(key) + (std::get<3>(key) == DIAGONAL ? " (diagonal)" : "");
}

std::string demangled(const char* symbol) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 ? text.get() : symbol;
}

std::string base_name(const char* path) {
    const std::string p = path;
    return p.substr(p.find_last_of('/') + 1);
}

TEST(FunctionPool, HoldsSixHundredTwentyFourEntriesGrownFromOneBucket) {
    EXPECT_EQ(pool().kernel_map.size(), 624u);
    EXPECT_EQ(pool().kernel_map.max_load_factor(), 1.0f);
    decltype(pool().kernel_map) fresh;
    for (const auto& entry : pool().kernel_map) fresh.emplace(entry.first, FFTKernel{});
    EXPECT_EQ(pool().kernel_map.bucket_count(), fresh.bucket_count()) << "the map was reserved or rehashed";
}

// Each entry's launch function is the C++ symbol name(const void*, void*) of
// its key's name, defined in the library the key says: 264 in single, 256 in
// double, 104 in misc. A narrowed build holds null exactly where it leaves a
// launch function out.
TEST(FunctionPool, BindsEveryEntryToItsNamedLaunchFunctionInItsLibrary) {
    std::map<std::string, size_t> per_library;
    size_t unbound = 0;
    for (const auto& [key, value] : pool().kernel_map) {
        const std::string name = name_of(key), library = library_of(key);
        if (value.launch_function == nullptr) {
            EXPECT_TRUE(kNarrowed && left_out(name)) << key_name(key) << " is not bound";
            ++unbound;
            ++per_library["libvantor-device-" + library + ".so.0"];
            continue;
        }
        EXPECT_FALSE(left_out(name)) << key_name(key) << " is bound though the build leaves it out";
        Dl_info info{};
        ASSERT_NE(dladdr(reinterpret_cast<void*>(value.launch_function), &info), 0) << key_name(key);
        ASSERT_NE(info.dli_sname, nullptr) << key_name(key);
        EXPECT_EQ(info.dli_saddr, reinterpret_cast<void*>(value.launch_function)) << key_name(key);
        EXPECT_EQ(std::string(info.dli_sname), "_Z" + std::to_string(name.size()) + name + "PKvPv")
            << key_name(key) << " is bound to " << demangled(info.dli_sname);
        EXPECT_EQ(base_name(info.dli_fname), "libvantor-device-" + library + ".so.0") << key_name(key);
        ++per_library[base_name(info.dli_fname)];
    }
    EXPECT_EQ(per_library["libvantor-device-single.so.0"], 264u);
    EXPECT_EQ(per_library["libvantor-device-double.so.0"], 256u);
    EXPECT_EQ(per_library["libvantor-device-misc.so.0"], 104u);
    EXPECT_EQ(per_library.size(), 3u);
    if (!kNarrowed) {
        EXPECT_EQ(unbound, 0u) << "a full build leaves no launch function out";
    }
}

// Factors multiply to the first length and are stored exactly sized; the
// counts are given together with them (threads per transform a whole number),
// and only in the second-generation entries.
TEST(FunctionPool, KeepsTheValuesConsistentWithTheKeys) {
    size_t with_factors = 0;
    for (const auto& [key, value] : pool().kernel_map) {
        const size_t n = std::get<0>(key)[0];
        const ComputeScheme scheme = std::get<2>(key);
        if (scheme != CS_KERNEL_2D_SINGLE) {
            EXPECT_EQ(std::get<0>(key)[1], 0u) << key_name(key);
        }
        if (library_of(key) != "misc") {
            EXPECT_TRUE(value.factors.empty()) << key_name(key);
            EXPECT_EQ(value.transforms_per_block, 0u) << key_name(key);
            EXPECT_EQ(value.workgroup_size, 0u) << key_name(key);
        } else {
            ++with_factors;
            size_t product = 1;
            for (size_t f : value.factors) product *= f;
            EXPECT_EQ(product, n) << key_name(key);
            EXPECT_EQ(value.factors.capacity(), value.factors.size()) << key_name(key);
            ASSERT_GT(value.transforms_per_block, 0u) << key_name(key);
            EXPECT_LE(value.workgroup_size, 512u) << key_name(key);
            EXPECT_EQ(value.workgroup_size % value.transforms_per_block, 0u) << key_name(key);
        }
    }
    EXPECT_EQ(with_factors, 104u);
}

// What a family's table says of one of its members' entries.
struct Listed {
    std::vector<size_t> factors;
    uint32_t transforms_per_block = 0, workgroup_size = 0;
};

ComputeScheme scheme_of(SBRC_TYPE type) {
    switch (type) {
        case SBRC_BLOCK_RC: return CS_KERNEL_STOCKHAM_BLOCK_RC;
        case SBRC_TRANSPOSE_XY_Z: return CS_KERNEL_STOCKHAM_TRANSPOSE_XY_Z;
        case SBRC_TRANSPOSE_Z_XY: return CS_KERNEL_STOCKHAM_TRANSPOSE_Z_XY;
        default: return CS_KERNEL_STOCKHAM_R_TO_CMPLX_TRANSPOSE_Z_XY;
    }
}

Listed listed(const vantor::engine::PassPlan& plan, uint32_t workgroup) {
    return {std::vector<size_t>(plan.radix, plan.radix + plan.passes), static_cast<uint32_t>(plan.per_block),
            workgroup};
}

// Every 1D member of the Stockham, block and second-generation families, in
// both precisions, with the factors, transforms (columns) per workgroup and
// workgroup size of the second generation's kernels.
std::map<KernelKey, Listed> one_dimensional_members() {
    std::map<KernelKey, Listed> members;
    auto add = [&](size_t n, ComputeScheme scheme, SBRC_TRANSPOSE_TYPE transpose, const Listed& values) {
        for (vantor_precision_e p : {vantor_precision_single, vantor_precision_double})
            members[KernelKey{{n, 0}, p, scheme, transpose}] = values;
    };
    for (const auto& r : vantor::stockham::kLengths) add(r.length(), CS_KERNEL_STOCKHAM, NONE, {});
    for (const auto& m : vantor::block::kRowMembers) add(m.length, scheme_of(m.type), m.key_transpose, {});
    for (const auto& c : vantor::block::kColumnLengths) add(c.length(), CS_KERNEL_STOCKHAM_BLOCK_CC, NONE, {});
    for (const auto& r : vantor::stockham2::kSbrr)
        add(r.length(), CS_KERNEL_STOCKHAM, NONE, listed(r.plan, r.workgroup));
    for (const auto& c : vantor::stockham2::kSbcc)
        add(c.length(), CS_KERNEL_STOCKHAM_BLOCK_CC, NONE, listed(c.plan, c.workgroup));
    return members;
}

// The 1D entries are exactly the members the families build, with the values
// their kernels are built with.
TEST(FunctionPool, HoldsExactlyTheOneDimensionalFamiliesMembers) {
    const std::map<KernelKey, Listed> members = one_dimensional_members();
    EXPECT_EQ(members.size(), 406u);
    size_t one_dimensional = 0;
    for (const auto& [key, value] : pool().kernel_map) {
        if (std::get<2>(key) == CS_KERNEL_2D_SINGLE) continue;
        ++one_dimensional;
        const auto member = members.find(key);
        ASSERT_NE(member, members.end()) << key_name(key) << " is no family's member";
        EXPECT_EQ(value.factors, member->second.factors) << key_name(key);
        EXPECT_EQ(value.transforms_per_block, member->second.transforms_per_block) << key_name(key);
        EXPECT_EQ(value.workgroup_size, member->second.workgroup_size) << key_name(key);
    }
    EXPECT_EQ(one_dimensional, members.size());
}

// host_flag is true on every block entry but sixteen: the double block-column
// entries of 64 and 128, the double entries of 81 other than its block-column
// entry, and every entry of 200; false on every Stockham and 2D entry.
TEST(FunctionPool, FlagsTheListedBlockEntries) {
    size_t flagged[2] = {};
    for (const auto& [key, value] : pool().kernel_map) {
        const size_t n = std::get<0>(key)[0];
        const ComputeScheme scheme = std::get<2>(key);
        const bool dp = std::get<1>(key) == vantor_precision_double;
        const bool block = scheme != CS_KERNEL_STOCKHAM && scheme != CS_KERNEL_2D_SINGLE;
        const bool column = scheme == CS_KERNEL_STOCKHAM_BLOCK_CC;
        const bool unflagged = n == 200 || (dp && column && (n == 64 || n == 128)) || (dp && !column && n == 81);
        EXPECT_EQ(value.host_flag, block && !unflagged) << key_name(key);
        flagged[dp ? 1 : 0] += value.host_flag ? 1 : 0;
    }
    EXPECT_EQ(flagged[0], 36u);
    EXPECT_EQ(flagged[1], 30u);
}

struct Lookup {
    const char* name;
    KernelKey key;
    bool present;
};
void PrintTo(const Lookup& l, std::ostream* os) { *os << l.name; }

const Lookup kLookups[] = {
    {"stockham_81_single", {{81, 0}, vantor_precision_single, CS_KERNEL_STOCKHAM, NONE}, true},
    {"stockham2_50_double", {{50, 0}, vantor_precision_double, CS_KERNEL_STOCKHAM, NONE}, true},
    {"twod_8x4_single", {{8, 4}, vantor_precision_single, CS_KERNEL_2D_SINGLE, NONE}, true},
    {"twod_4x8_single", {{4, 8}, vantor_precision_single, CS_KERNEL_2D_SINGLE, NONE}, true},
    {"twod_128x32_single", {{128, 32}, vantor_precision_single, CS_KERNEL_2D_SINGLE, NONE}, true},
    {"twod_128x32_double", {{128, 32}, vantor_precision_double, CS_KERNEL_2D_SINGLE, NONE}, false},
    {"twod_25x128_double", {{25, 128}, vantor_precision_double, CS_KERNEL_2D_SINGLE, NONE}, false},
    {"diagonal_128", {{128, 0}, vantor_precision_single, CS_KERNEL_STOCKHAM_TRANSPOSE_Z_XY, DIAGONAL}, true},
    {"diagonal_50", {{50, 0}, vantor_precision_single, CS_KERNEL_STOCKHAM_TRANSPOSE_Z_XY, DIAGONAL}, false},
    {"block_row_none_81", {{81, 0}, vantor_precision_double, CS_KERNEL_STOCKHAM_BLOCK_RC, NONE}, true},
    {"block_row_tile_aligned_81", {{81, 0}, vantor_precision_double, CS_KERNEL_STOCKHAM_BLOCK_RC, TILE_ALIGNED},
     false},
    {"second_length_on_1d_key", {{81, 1}, vantor_precision_single, CS_KERNEL_STOCKHAM, NONE}, false},
    {"stockham_17", {{17, 0}, vantor_precision_single, CS_KERNEL_STOCKHAM, NONE}, false},
    {"stockham_81_above_bit_32", {{(size_t{1} << 32) + 81, 0}, vantor_precision_single, CS_KERNEL_STOCKHAM, NONE},
     false},
};

class PoolLookup : public ::testing::TestWithParam<Lookup> {};

// A listed key is found; one that is not (wrong transpose type, a second
// length on a 1D key, a length outside the lists, a length equal to a listed
// one below bit 32) is not.
TEST_P(PoolLookup, FindsExactlyTheListedKeys) {
    const Lookup& l = GetParam();
    EXPECT_EQ(pool().kernel_map.count(l.key), l.present ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, PoolLookup, ::testing::ValuesIn(kLookups),
                         [](const ::testing::TestParamInfo<Lookup>& info) { return std::string(info.param.name); });

// 8x4 and 4x8 share a hash value but are two entries with two launch functions.
TEST(FunctionPool, KeepsPairsInKeyOrder) {
    const KernelKey a{{8, 4}, vantor_precision_single, CS_KERNEL_2D_SINGLE, NONE};
    const KernelKey b{{4, 8}, vantor_precision_single, CS_KERNEL_2D_SINGLE, NONE};
    ASSERT_EQ(SimpleHash{}(a), SimpleHash{}(b));
    const auto& map = pool().kernel_map;
    ASSERT_EQ(map.count(a), 1u);
    ASSERT_EQ(map.count(b), 1u);
    if (!kNarrowed) {
        EXPECT_NE(map.at(a).launch_function, map.at(b).launch_function);
    }
    EXPECT_EQ(map.bucket(a), map.bucket(b));
}

}  // namespace
