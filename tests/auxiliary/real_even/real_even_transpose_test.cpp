// The transposing real pre- and post-processing: each row (or column) bit for
// bit what the plain even-length step gives for it, written transposed, with
// nothing outside the transforms touched; every way of running a step (both
// executors, a planar side through its device copy, callbacks on both sides)
// agrees bit for bit; launch geometry, the device copy's life, and the nodes
// that launch nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "memory_calls.h"
#include "real_even_run.h"

namespace vantor::testing {
namespace {

using ::testing::ElementsAre;

// post: lengths (M, L1[, L2]), rows of M values; pre: lengths (L0[, L1], M + 1),
// columns of M + 1 values.
struct TransposedCase {
    Step step;
    std::vector<size_t> lengths;
    bool dp;
};

std::string join(const std::vector<size_t>& v) {
    std::string s;
    for (size_t x : v) s += (s.empty() ? "" : "x") + std::to_string(x);
    return s;
}
std::string transposed_name(const TransposedCase& c) {
    return std::string(name_of(c.step)) + "_" + join(c.lengths) + (c.dp ? "_double" : "_single");
}
void PrintTo(const TransposedCase& c, std::ostream* os) { *os << transposed_name(c); }

// The geometry of one case: `lines` rows (post) or columns (pre) of `m` complex
// values on the interleaved side, `m + 1` Hermitian values on the other.
struct Geometry {
    size_t m;          // M
    size_t lines;      // rows R = L1 (x L2), or columns L0 (x L1)
    size_t line_pitch;  // post: input row pitch; pre: output column pitch
    size_t index_pitch;  // post: output pitch of a spectrum index; pre: input pitch
    size_t in_dist, out_dist, in_span, out_span;
    std::vector<size_t> in_strides, out_strides;
};

constexpr size_t kBatch = 2;

Geometry geometry_of(const TransposedCase& c) {
    Geometry g;
    const bool three = c.lengths.size() == 3;
    const bool post = c.step == Step::post;
    if (post) {
        g.m = c.lengths[0];
        g.lines = c.lengths[1] * (three ? c.lengths[2] : 1);
        g.line_pitch = g.m + 2;
        g.index_pitch = g.lines + 3;
        g.in_dist = g.lines * g.line_pitch + 3;
        g.out_dist = (g.m + 1) * g.index_pitch + 5;
        // Only stride_in[1] and stride_out[dim - 1] are read; the others hold
        // values that would misplace everything.
        g.in_strides = three ? std::vector<size_t>{7, g.line_pitch, 5} : std::vector<size_t>{7, g.line_pitch};
        g.out_strides = three ? std::vector<size_t>{7, 9, g.index_pitch} : std::vector<size_t>{7, g.index_pitch};
    } else {
        g.m = c.lengths.back() - 1;
        g.lines = c.lengths[0] * (three ? c.lengths[1] : 1);
        g.line_pitch = g.m + 3;
        g.index_pitch = g.lines + 2;
        g.in_dist = (g.m + 1) * g.index_pitch + 3;
        g.out_dist = g.lines * g.line_pitch + 4;
        g.in_strides = three ? std::vector<size_t>{7, 9, g.index_pitch} : std::vector<size_t>{7, g.index_pitch};
        g.out_strides = three ? std::vector<size_t>{7, g.line_pitch, 5} : std::vector<size_t>{7, g.line_pitch};
    }
    g.in_span = kBatch * g.in_dist + 4;
    g.out_span = kBatch * g.out_dist + 4;
    return g;
}

// Position of value k of line x in transform b, on the interleaved (line) side
// and on the transposed (index) side.
size_t line_at(const Geometry& g, size_t b, size_t x, size_t k, bool input) {
    return b * (input ? g.in_dist : g.out_dist) + x * g.line_pitch + k;
}
size_t index_at(const Geometry& g, size_t b, size_t x, size_t k, bool input) {
    return b * (input ? g.in_dist : g.out_dist) + x + k * g.index_pitch;
}

struct Variant {
    const char* name;
    Executor executor = Executor::fast;
    bool planar = false;  // the Hermitian side given as a planar pair
    bool load = false, store = false;  // counting callbacks set
};

struct TransposedOutcome {
    std::vector<std::vector<CplxL>> lines;  // per transform and line: M + 1 (post) or M (pre) values
    bool outside_untouched = true;
    uint64_t loads = 0, stores = 0, bad_calls = 0;
    size_t miscounted = 0;  // elements not passed through a set callback exactly once
};

template <typename S>
TransposedOutcome run_transposed_as(const TransposedCase& c, const Variant& v,
                                    const std::vector<std::vector<CplxL>>& input) {
    using T = TUVEX_vector_type<S, 2u>;
    const Geometry g = geometry_of(c);
    const bool post = c.step == Step::post;
    const size_t in_count = post ? g.m : g.m + 1, out_count = post ? g.m + 1 : g.m;
    const Layout herm = v.planar ? Layout::planar : Layout::complex;
    DeviceSide<S> in(post ? Layout::complex : herm, g.in_span), out(post ? herm : Layout::complex, g.out_span);
    auto in_at = [&](size_t b, size_t x, size_t k) { return post ? line_at(g, b, x, k, true) : index_at(g, b, x, k, true); };
    auto out_at = [&](size_t b, size_t x, size_t k) { return post ? index_at(g, b, x, k, false) : line_at(g, b, x, k, false); };
    for (size_t b = 0; b < kBatch; ++b)
        for (size_t x = 0; x < g.lines; ++x)
            for (size_t k = 0; k < in_count; ++k) in.host.set(in_at(b, x, k), input[b * g.lines + x][k]);
    in.upload();
    const HostSide<S> in_before = in.host, out_before = out.host;

    testhost::DeviceBuffer<T> twiddles(g.m + 2);
    twiddles.upload(even_twiddles<S>(g.m));
    testhost::KernelArgs args(c.lengths, g.in_strides, g.in_dist, g.out_strides, g.out_dist);
    testhost::NodeFields node;
    node.batch = kBatch;
    node.length = c.lengths;
    node.in_stride = g.in_strides;
    node.out_stride = g.out_strides;
    node.in_dist = g.in_dist;
    node.out_dist = g.out_dist;
    node.precision = c.dp ? 1 : 0;
    node.in_array_type = !post && v.planar ? 1 : 3;
    node.out_array_type = post && v.planar ? 4 : 3;
    node.twiddles = twiddles.get();
    node.kernel_args = args.device();
    testhost::RecordFields rec;
    rec.buf_in[0] = in.ptr(0), rec.buf_in[1] = in.ptr(1);
    rec.buf_out[0] = out.ptr(0), rec.buf_out[1] = out.ptr(1);
    CallbackCounts loads(in.ptr(0), g.in_span), stores(out.ptr(0), g.out_span);
    rec.load_cb_fn = v.load ? reinterpret_cast<void*>(&counting_load<T>) : nullptr;
    rec.load_cb_data = &loads;
    rec.store_cb_fn = v.store ? reinterpret_cast<void*>(&counting_store<T>) : nullptr;
    rec.store_cb_data = &stores;
    {
        ExecutorScope scope(v.executor);
        call_operation(post ? &::r2c_1d_post_transpose : &::transpose_c2r_1d_pre, node, rec);
    }

    TransposedOutcome o;
    out.download();
    in.download();
    std::vector<bool> is_output(g.out_span, false);
    for (size_t b = 0; b < kBatch; ++b)
        for (size_t x = 0; x < g.lines; ++x) {
            o.lines.emplace_back();
            for (size_t k = 0; k < out_count; ++k) {
                o.lines.back().push_back(out.host.get(out_at(b, x, k)));
                is_output[out_at(b, x, k)] = true;
            }
        }
    for (size_t i = 0; i < g.out_span; ++i)
        if (!is_output[i] && !out.host.same_at(out_before, i)) o.outside_untouched = false;
    o.outside_untouched = o.outside_untouched && in.host.bytes() == in_before.bytes();
    o.loads = loads.total();
    o.stores = stores.total();
    o.bad_calls = loads.bad_calls + stores.bad_calls;
    // A set callback sees every element of its side once; a planar kernel
    // calls none.
    for (size_t b = 0; b < kBatch && !v.planar; ++b)
        for (size_t x = 0; x < g.lines; ++x) {
            if (v.load)
                for (size_t k = 0; k < in_count; ++k) o.miscounted += loads.calls[in_at(b, x, k)] != 1 ? 1 : 0;
            if (v.store)
                for (size_t k = 0; k < out_count; ++k) o.miscounted += stores.calls[out_at(b, x, k)] != 1 ? 1 : 0;
        }
    return o;
}

TransposedOutcome run_transposed(const TransposedCase& c, const Variant& v,
                                 const std::vector<std::vector<CplxL>>& input) {
    return c.dp ? run_transposed_as<double>(c, v, input) : run_transposed_as<float>(c, v, input);
}

// Rows M = 1 to 9 (odd and even, with and without pairs), around one workgroup
// of pairs (31 to 33, 64, 65, 97) and rows around the 16-row tiles; three
// dimensions fold L1 x L2 into the rows. Columns likewise for the pre-processing,
// n = M + 1 from 2 (no pairs) across the 16-pair workgroup rows (33, 34, 65, 66).
std::vector<TransposedCase> transposed_cases() {
    const std::vector<std::vector<size_t>> post = {{1, 15},  {2, 1},   {3, 16},  {4, 17},  {5, 33},   {6, 2},
                                                   {7, 15},  {8, 16},  {9, 17},  {16, 33}, {31, 16},  {32, 17},
                                                   {33, 15}, {64, 33}, {65, 16}, {97, 5},  {8, 3, 4}, {33, 17, 2},
                                                   {7, 16, 3}, {64, 5, 5}};
    const std::vector<std::vector<size_t>> pre = {{1, 2},   {31, 3},  {32, 4},  {33, 5},   {65, 6},   {5, 7},
                                                  {32, 8},  {33, 9},  {16, 10}, {31, 17},  {33, 32},  {32, 33},
                                                  {65, 34}, {17, 65}, {33, 66}, {5, 98},   {4, 3, 9}, {31, 2, 34},
                                                  {8, 8, 17}, {3, 11, 2}};
    std::vector<TransposedCase> cases;
    for (bool dp : {false, true}) {
        for (const auto& l : post) cases.push_back({Step::post, l, dp});
        for (const auto& l : pre) cases.push_back({Step::pre, l, dp});
    }
    return cases;
}

class TransposedStep : public ::testing::TestWithParam<TransposedCase> {};

// The plain step on the same lines, gathered into one contiguous batch.
std::vector<std::vector<CplxL>> plain_step(const TransposedCase& c, const std::vector<std::vector<CplxL>>& lines) {
    EvenRun r;
    r.step = c.step, r.n = geometry_of(c).m, r.batch = lines.size(), r.dp = c.dp;
    return run_even(r, lines).out;
}

std::vector<std::vector<CplxL>> random_lines(const TransposedCase& c, unsigned seed) {
    const Geometry g = geometry_of(c);
    const size_t count = c.step == Step::post ? g.m : g.m + 1;
    std::vector<std::vector<CplxL>> lines;
    for (size_t i = 0; i < kBatch * g.lines; ++i) {
        auto v = testhost::random_signal(count, seed + static_cast<unsigned>(i));
        for (CplxL& x : v)
            x = c.dp ? CplxL(double(x.real()), double(x.imag())) : CplxL(float(x.real()), float(x.imag()));
        lines.push_back(v);
    }
    return lines;
}

TEST_P(TransposedStep, EachLineIsThePlainStepWrittenTransposed) {
    const TransposedCase& c = GetParam();
    const auto input = random_lines(c, 3);
    const TransposedOutcome o = run_transposed(c, {"fast"}, input);
    EXPECT_TRUE(o.outside_untouched) << "an element outside the transforms was written";
    EXPECT_TRUE(o.lines == plain_step(c, input)) << "differs from the plain step";
}

TEST_P(TransposedStep, EveryWayOfRunningItAgreesBitForBit) {
    const TransposedCase& c = GetParam();
    const auto input = random_lines(c, 17);
    const TransposedOutcome base = run_transposed(c, {"fast"}, input);
    const Variant variants[] = {
        {"checking_executor", Executor::checking},
        {"planar", Executor::fast, true},
        {"planar_on_the_checking_executor", Executor::checking, true},
        {"planar_with_callbacks_set", Executor::fast, true, true, true},
        {"both_callbacks", Executor::fast, false, true, true},
        {"both_callbacks_checking", Executor::checking, false, true, true},
        {"store_callback_only", Executor::fast, false, false, true},
        {"load_callback_only", Executor::fast, false, true, false},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const TransposedOutcome o = run_transposed(c, v, input);
        EXPECT_TRUE(o.lines == base.lines);
        EXPECT_TRUE(o.outside_untouched);
        EXPECT_EQ(o.bad_calls, 0u);
        EXPECT_EQ(o.miscounted, 0u);
        if (v.planar) {
            EXPECT_EQ(o.loads + o.stores, 0u) << "a planar kernel called a callback";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, TransposedStep, ::testing::ValuesIn(transposed_cases()),
                         [](const ::testing::TestParamInfo<TransposedCase>& info) {
                             return transposed_name(info.param);
                         });

// Launch geometry and kernel choice in record mode.
struct TransposedLaunchCase {
    const char* name;
    Step step;
    std::vector<size_t> lengths;
    size_t batch;
    int32_t precision;
    uint32_t format;  // the Hermitian side's
    bool load, store;
    tuvexDim3 grid;      // (0, 0, 0): nothing pushed
    std::string kernel;  // start of the demangled name
};
void PrintTo(const TransposedLaunchCase& c, std::ostream* os) { *os << c.name; }

const std::string kF = "TUVEX_vector_type<float, 2u>", kD = "TUVEX_vector_type<double, 2u>";
const std::string kPostF = "void real_post_process_kernel_transpose<" + kF + ", " + kF + ", ";
const std::string kPreF = "void transpose_real_pre_process_kernel<" + kF + ", ";

const TransposedLaunchCase kTransposedLaunchCases[] = {
    {"post_100x40", Step::post, {100, 40}, 7, 0, 3, false, false, {4, 3, 7}, kPostF + kF + ", 16ul, 16ul, (CallbackType)0>("},
    {"post_100x40x9", Step::post, {100, 40, 9}, 7, 0, 3, false, false, {4, 27, 7}, kPostF + kF + ", 16ul, 16ul, (CallbackType)0>("},
    {"pre_100x40", Step::pre, {100, 40}, 7, 0, 3, false, false, {4, 2, 7}, kPreF + kF + ", " + kF + ", 32ul, 16ul, (CallbackType)0>("},
    {"pre_100x40x9", Step::pre, {100, 40, 9}, 7, 0, 3, false, false, {125, 1, 7}, kPreF + kF + ", " + kF + ", 32ul, 16ul, (CallbackType)0>("},
    {"post_32x16", Step::post, {32, 16}, 3, 0, 3, false, false, {1, 1, 3}, kPostF + kF + ", 16ul, 16ul, (CallbackType)0>("},
    {"post_33x17", Step::post, {33, 17}, 3, 0, 0, false, false, {2, 2, 3}, kPostF + kF + ", 16ul, 16ul, (CallbackType)0>("},
    {"pre_33x17", Step::pre, {33, 17}, 3, 0, 0, false, false, {2, 1, 3}, kPreF + kF + ", " + kF + ", 32ul, 16ul, (CallbackType)0>("},
    {"pre_65x33", Step::pre, {65, 33}, 3, 0, 2, false, false, {3, 2, 3}, kPreF + kF + ", " + kF + ", 32ul, 16ul, (CallbackType)0>("},
    {"post_planar_4_ignores_callbacks", Step::post, {8, 8}, 1, 0, 4, true, true, {1, 1, 1},
     kPostF + "planar<" + kF + " >, 16ul, 16ul, (CallbackType)0>("},
    {"post_planar_1", Step::post, {8, 8}, 1, 1, 1, false, false, {1, 1, 1},
     "void real_post_process_kernel_transpose<" + kD + ", " + kD + ", planar<" + kD + " >, 16ul, 16ul, (CallbackType)0>("},
    {"pre_planar_4", Step::pre, {8, 9}, 1, 0, 4, true, false, {1, 1, 1},
     kPreF + "planar<" + kF + " >, " + kF + ", 32ul, 16ul, (CallbackType)0>("},
    {"post_store_only_precision_7", Step::post, {8, 8}, 1, 7, 3, false, true, {1, 1, 1},
     "void real_post_process_kernel_transpose<" + kD + ", " + kD + ", " + kD + ", 16ul, 16ul, (CallbackType)1>("},
    {"pre_load_only", Step::pre, {8, 9}, 1, 0, 5, true, false, {1, 1, 1}, kPreF + kF + ", " + kF + ", 32ul, 16ul, (CallbackType)1>("},
    // Launch nothing: dimensions the kernels do not address, no values.
    {"post_one_length", Step::post, {8}, 1, 0, 3, false, false, {0, 0, 0}, ""},
    {"pre_one_length", Step::pre, {8}, 1, 0, 3, false, false, {0, 0, 0}, ""},
    {"post_four_lengths", Step::post, {8, 4, 4, 2}, 1, 0, 3, false, false, {0, 0, 0}, ""},
    {"pre_four_lengths", Step::pre, {8, 4, 4, 9}, 1, 0, 3, false, false, {0, 0, 0}, ""},
    {"pre_n_1", Step::pre, {8, 1}, 1, 0, 3, false, false, {0, 0, 0}, ""},
    {"pre_n_0", Step::pre, {8, 4, 0}, 1, 0, 3, false, false, {0, 0, 0}, ""},
    {"post_m_0", Step::post, {0, 4}, 1, 0, 3, false, false, {0, 0, 0}, ""},
    {"post_no_rows", Step::post, {8, 0}, 1, 0, 3, false, false, {0, 0, 0}, ""},
    {"post_batch_2to32", Step::post, {8, 4}, size_t{1} << 32, 0, 3, false, false, {0, 0, 0}, ""},
    {"post_2to32_row_tiles", Step::post, {8, size_t{1} << 20, size_t{1} << 16}, 1, 0, 3, false, false, {0, 0, 0}, ""},
};

testhost::NodeFields transposed_node(const TransposedLaunchCase& c) {
    testhost::NodeFields node;
    node.batch = c.batch;
    node.length = c.lengths;
    node.in_dist = 5000;
    node.out_dist = 6000;
    node.precision = c.precision;
    (c.step == Step::post ? node.out_array_type : node.in_array_type) = c.format;
    node.twiddles = reinterpret_cast<const void*>(0x7100);
    node.kernel_args = reinterpret_cast<const size_t*>(0x8000);
    return node;
}

LaunchFunction* function_of(Step s) { return s == Step::post ? &::r2c_1d_post_transpose : &::transpose_c2r_1d_pre; }

class TransposedLaunch : public ::testing::TestWithParam<TransposedLaunchCase> {};

TEST_P(TransposedLaunch, PushesItsGeometryAndLaunchesTheChosenKernel) {
    const TransposedLaunchCase& c = GetParam();
    MemoryCalls calls;
    CapturedOutput captured;
    // The planar path copies the fake pointer pair, never what it points to.
    const Recorded r = record_call(function_of(c.step), transposed_node(c), fake_record(c.load, c.store));
    EXPECT_EQ(captured.out() + captured.err(), "");
    EXPECT_EQ(calls.leaked(), 0);
    expect_launch(r, c.grid, c.step == Step::post ? tuvexDim3{16, 16, 1} : tuvexDim3{32, 16, 1}, c.kernel);
    if (c.grid.x == 0) {
        EXPECT_TRUE(calls.events().empty()) << "a device copy for nothing";
        return;
    }
    if (r.launches.empty()) return;
    // Every kernel receives the 14 parameters, the callback values included.
    EXPECT_EQ(r.launches[0].arg_bytes, 112u);
    EXPECT_EQ(r.arg<uint64_t>(0), c.lengths.size());
    EXPECT_EQ(r.arg<uint64_t>(16), 5000u);
    EXPECT_EQ(r.arg<uint64_t>(32), 6000u);
    EXPECT_EQ(r.arg<uint64_t>(40), 0x7100u);
    EXPECT_EQ(r.arg<uint64_t>(48), 0x8000u);
    EXPECT_EQ(r.arg<uint64_t>(56), 0x8000u + 16 * 8);
    EXPECT_EQ(r.arg<uint64_t>(64), 0x8000u + 32 * 8);
    EXPECT_EQ(r.arg<uint64_t>(72), c.load ? 0x3100u : 0u);
    EXPECT_EQ(r.arg<uint32_t>(88), 77u);
    EXPECT_EQ(r.arg<uint64_t>(96), c.store ? 0x3200u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransposedLaunch, ::testing::ValuesIn(kTransposedLaunchCases),
                         [](const ::testing::TestParamInfo<TransposedLaunchCase>& info) {
                             return std::string(info.param.name);
                         });

// The planar side's device copy: made before the push, holding the pair, and
// released after the kernel was queued, also when the push fails; when it
// cannot be made or filled, nothing is pushed.
struct CopyLifeCase {
    const char* name;
    Step step;
    tuvexctlMemoryCall failing;  // tuvexctlMemoryCallCount: none
    bool push_fails;
    std::vector<std::string> calls;
    bool launched;
};
void PrintTo(const CopyLifeCase& c, std::ostream* os) { *os << c.name; }

const CopyLifeCase kCopyLifeCases[] = {
    {"post", Step::post, tuvexctlMemoryCallCount, false, {"malloc 16", "copy 16 kind 1", "free"}, true},
    {"pre", Step::pre, tuvexctlMemoryCallCount, false, {"malloc 16", "copy 16 kind 1", "free"}, true},
    {"post_push_fails", Step::post, tuvexctlMemoryCallCount, true, {"malloc 16", "copy 16 kind 1", "free"}, false},
    {"pre_allocation_fails", Step::pre, tuvexctlMemoryMalloc, false, {"malloc 16 failed 2"}, false},
    {"post_copy_fails", Step::post, tuvexctlMemoryCopy, false, {"malloc 16", "copy 16 kind 1 failed 2", "free"}, false},
};

class PlanarDeviceCopy : public ::testing::TestWithParam<CopyLifeCase> {};

TEST_P(PlanarDeviceCopy, LivesForTheCallAndNeverReachesAKernelIncomplete) {
    const CopyLifeCase& c = GetParam();
    TransposedLaunchCase node_case{"", c.step, {8, 9}, 1, 0, 4, false, false, {}, ""};
    MemoryCalls calls;
    if (c.failing != tuvexctlMemoryCallCount) tuvexctl_fail_memory(c.failing, 0, 1, tuvexErrorMemoryAllocation);
    if (c.push_fails) tuvexctl_fail_pushes(1, 1);
    const Recorded r = record_call(function_of(c.step), transposed_node(node_case), fake_record(false, false));
    std::vector<std::string> got = describe(calls.events());
    // After a failed fill the holder may make calls of its own that own nothing
    // (leaked() stays 0); what matters is that no push follows.
    if (c.failing == tuvexctlMemoryCopy && got.size() > c.calls.size()) got.resize(c.calls.size());
    EXPECT_EQ(got, c.calls);
    EXPECT_EQ(calls.leaked(), 0);
    EXPECT_EQ(r.pushes.size(), c.failing == tuvexctlMemoryCallCount ? 1u : 0u);
    ASSERT_EQ(r.launches.size(), c.launched ? 1u : 0u);
    if (!c.launched) return;
    // The kernel's planar argument is the copy (what it holds shows in the
    // planar runs above, which read and write through it).
    EXPECT_EQ(r.arg<uint64_t>(c.step == Step::post ? 24 : 8), reinterpret_cast<uint64_t>(calls.events()[0].ptr));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanarDeviceCopy, ::testing::ValuesIn(kCopyLifeCases),
                         [](const ::testing::TestParamInfo<CopyLifeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vantor::testing
