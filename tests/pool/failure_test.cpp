// The pool constructor's failures: a repeated key throws its key's text and
// leaves the entry already there; an allocation that fails anywhere, in the
// constructor or in building that message, lets std::bad_alloc through; either
// way everything allocated so far is released. Allocations are counted (and
// failed on demand) by this program's replacement of the global operator new,
// which the library's and the standard library's allocations go through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pool/function_pool.h"
#include "pool/insert_entry.h"

namespace {

struct AllocationLog {
    long made = 0;     // allocations so far
    long live = 0;     // allocated and not yet freed
    long fail_at = 0;  // the allocation (by number) that fails; 0: none
};
AllocationLog g_log;

}  // namespace

void* operator new(std::size_t size) {
    ++g_log.made;
    if (g_log.fail_at != 0 && g_log.made == g_log.fail_at) throw std::bad_alloc();
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    ++g_log.live;
    return p;
}
// The replacement pair allocates with malloc and frees with free, which the
// compiler cannot tell from a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    --g_log.live;
    std::free(p);
}
#pragma GCC diagnostic pop
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

// Counts the allocations made and still held from its construction on, and
// fails the k-th of them when given k.
class Allocations {
public:
    explicit Allocations(long fail_at = 0) : start_(g_log.made), live_(g_log.live) {
        g_log.fail_at = fail_at == 0 ? 0 : start_ + fail_at;
    }
    ~Allocations() { g_log.fail_at = 0; }
    Allocations(const Allocations&) = delete;
    Allocations& operator=(const Allocations&) = delete;

    long made() const { return g_log.made - start_; }
    long held() const { return g_log.live - live_; }

private:
    long start_, live_;
};

// The key's text as the expression that builds it, formatted here from the
// host's enumerator names.
std::string key_text(const KernelKey& key) {
    static const std::map<int, std::string> schemes = {
        {CS_KERNEL_STOCKHAM, "CS_KERNEL_STOCKHAM"},
        {CS_KERNEL_STOCKHAM_BLOCK_CC, "CS_KERNEL_STOCKHAM_BLOCK_CC"},
        {CS_KERNEL_STOCKHAM_BLOCK_RC, "CS_KERNEL_STOCKHAM_BLOCK_RC"},
        {CS_KERNEL_STOCKHAM_TRANSPOSE_XY_Z, "CS_KERNEL_STOCKHAM_TRANSPOSE_XY_Z"},
        {CS_KERNEL_STOCKHAM_TRANSPOSE_Z_XY, "CS_KERNEL_STOCKHAM_TRANSPOSE_Z_XY"},
        {CS_KERNEL_STOCKHAM_R_TO_CMPLX_TRANSPOSE_Z_XY, "CS_KERNEL_STOCKHAM_R_TO_CMPLX_TRANSPOSE_Z_XY"},
        {CS_KERNEL_2D_SINGLE, "CS_KERNEL_2D_SINGLE"}};
    static const char* const transposes[] = {"NONE", "DIAGONAL", "TILE_ALIGNED"};
    const auto& length = std::get<0>(key);
    return "std::make_tuple(std::array<size_t, 2>({" + std::to_string(length[0]) + "," + std::to_string(length[1]) +
           "}), " + (std::get<1>(key) == vantor_precision_single ? "vantor_precision_single" : "vantor_precision_double") +
           ", " + schemes.at(std::get<2>(key)) + ", " + transposes[std::get<3>(key)] + ")";
}

void launch_nothing(const void*, void*) {}

// Runs `build` (which constructs a pool, or fails to) once per allocation it
// makes when nothing fails, failing that allocation: each run must end in
// std::bad_alloc with nothing left allocated. Returns how many it made.
template <typename Build>
long fail_each_allocation(Build build) {
    long total = 0;
    {
        Allocations counter;
        try {
            build();
        } catch (const std::runtime_error&) {
        }
        total = counter.made();
    }
    for (long k = 1; k <= total; ++k) {
        Allocations counter(k);
        bool out_of_memory = false;
        try {
            build();
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(out_of_memory) << "allocation " << k << " of " << total << " failed unnoticed";
        EXPECT_EQ(counter.held(), 0) << "allocation " << k << " of " << total << " failed";
        if (!out_of_memory || counter.held() != 0) break;
    }
    return total;
}

// Builds the allocation count of a successful construction from its parts: a
// node per entry, for each of the 104 entries with factors the temporary list
// and the exactly sized copy, and the bucket arrays of the standard growth,
// counted on a fresh map of the same type filled with the same keys.
TEST(PoolAllocations, ConstructionAllocatesNodesFactorsAndBuckets) {
    long made = 0, held = 0;
    std::vector<KernelKey> keys;
    {
        Allocations counter;
        function_pool pool;
        made = counter.made();
        held = counter.held();
        for (const auto& entry : pool.kernel_map) keys.push_back(entry.first);
    }
    long fresh_made = 0, buckets_held = 0;
    {
        decltype(function_pool::kernel_map) fresh;
        Allocations counter;
        for (const KernelKey& key : keys) fresh.emplace(key, FFTKernel{});
        fresh_made = counter.made();
        buckets_held = counter.held() - static_cast<long>(keys.size());
    }
    EXPECT_EQ(made, fresh_made + 2 * 104) << "one temporary and one copy per factor list";
    EXPECT_EQ(held, 624 + 104 + buckets_held) << "the temporaries are released, nodes and copies kept";
}

// Fails each allocation of the constructor in turn: the constructor throws
// std::bad_alloc and nothing stays allocated. With none failing it succeeds.
TEST(PoolAllocations, FailureAtEveryAllocationReleasesEverything) {
    const long total = fail_each_allocation([] { function_pool pool; });
    EXPECT_GT(total, 624);
    Allocations counter(total + 1);
    EXPECT_NO_THROW(function_pool{});
    EXPECT_EQ(counter.held(), 0);
}

// Inserting any entry of the table again (the constructor's insertion with its
// key text) throws std::runtime_error whose message is that key's text, leaves
// the entry already there as it was, and releases what the attempt allocated.
// The 624 texts are distinct.
TEST(PoolDuplicateKey, ThrowsTheKeysTextForEveryEntry) {
    function_pool pool;
    std::set<std::string> texts;
    auto insert_again = [&](const KernelKey& key, std::initializer_list<size_t> factors, uint32_t per_block,
                            uint32_t workgroup, bool host_flag, const char* text) {
        const std::string name = key_text(key);
        ASSERT_EQ(pool.kernel_map.count(key), 1u) << name;
        const FFTKernel before = pool.kernel_map.at(key);
        Allocations counter;
        try {
            vantor::pool::insert_entry(pool.kernel_map, key, &launch_nothing, factors, per_block + 1, workgroup + 1,
                                       !host_flag, text);
            ADD_FAILURE() << name << " was inserted twice";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), name);
        }
        EXPECT_EQ(counter.held(), 0) << name;
        const FFTKernel& after = pool.kernel_map.at(key);
        EXPECT_EQ(after.launch_function, before.launch_function) << name;
        EXPECT_EQ(after.factors, before.factors) << name;
        EXPECT_EQ(after.transforms_per_block, before.transforms_per_block) << name;
        EXPECT_EQ(after.workgroup_size, before.workgroup_size) << name;
        EXPECT_EQ(after.host_flag, before.host_flag) << name;
        texts.insert(text);
    };
#define VANTOR_POOL_FACTORS(...) {__VA_ARGS__}
#define VANTOR_POOL_ENTRY(name, l1, l2, precision, scheme, transpose, library, factors, per_block, workgroup,     \
                          host_flag)                                                                             \
    insert_again(KernelKey{{l1, l2}, precision, scheme, transpose}, VANTOR_POOL_FACTORS factors, per_block,        \
                 workgroup, host_flag, VANTOR_POOL_KEY_TEXT(l1, l2, precision, scheme, transpose));
#include "pool/insertion_order.def"
#undef VANTOR_POOL_ENTRY
#undef VANTOR_POOL_FACTORS
    EXPECT_EQ(texts.size(), 624u);
    EXPECT_EQ(pool.kernel_map.size(), 624u);
}

// A pool of three insertions whose third repeats the first, as a table with a
// repeated key would build it.
struct RepeatingPool {
    decltype(function_pool::kernel_map) kernel_map;
    RepeatingPool() {
        using vantor::pool::insert_entry;
        const KernelKey first{{1, 0}, vantor_precision_double, CS_KERNEL_STOCKHAM, NONE};
        insert_entry(kernel_map, first, &launch_nothing, {}, 0, 0, false,
                     "std::make_tuple(std::array<size_t, 2>({1,0}), vantor_precision_double, CS_KERNEL_STOCKHAM, NONE)");
        insert_entry(kernel_map, {{336, 0}, vantor_precision_single, CS_KERNEL_STOCKHAM, NONE}, &launch_nothing,
                     {7, 8, 6}, 1, 56, false,
                     "std::make_tuple(std::array<size_t, 2>({336,0}), vantor_precision_single, CS_KERNEL_STOCKHAM, NONE)");
        insert_entry(kernel_map, first, &launch_nothing, {2, 3}, 0, 0, false,
                     "std::make_tuple(std::array<size_t, 2>({1,0}), vantor_precision_double, CS_KERNEL_STOCKHAM, NONE)");
    }
};

TEST(PoolDuplicateKey, ReleasesEverythingInsertedBefore) {
    Allocations counter;
    try {
        RepeatingPool pool;
        FAIL() << "the repeated key was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "std::make_tuple(std::array<size_t, 2>({1,0}), vantor_precision_double, CS_KERNEL_STOCKHAM, NONE)");
    }
    EXPECT_EQ(counter.held(), 0);
}

// Fails each allocation on the way to the repeated key, the last one being the
// message's copy inside the exception: std::bad_alloc instead of the message,
// and nothing stays allocated.
TEST(PoolDuplicateKey, FailureAtEveryAllocationOnTheWayReleasesEverything) {
    const long total = fail_each_allocation([] { RepeatingPool pool; });
    EXPECT_GE(total, 7);  // 3 nodes, 2 + 2 factor blocks, and at least the message
}

}  // namespace
