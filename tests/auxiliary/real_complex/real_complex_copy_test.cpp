// The real-complex copies and the Hermitian packing and expansion: every output
// array bit for bit what naive loops give (sentinels left alone outside the
// rows), on both executors; each operation's one callback side; the launch
// geometry and kernel choice; the log lines and the nodes that launch nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "auxiliary/real_complex/real_complex.h"
#include "real_data_sides.h"
#include "real_data_support.h"

namespace vantor::testing {
namespace {

// Selects the operation under test: function_of gives its entry point and sides_of its row lengths
// and layouts. The first two copy full rows of L0 elements. The Hermitian ones have L0 / 2 + 1
// elements per row on one side and L0 on the other.
enum class Op { real2complex, complex2real, complex2hermitian, hermitian2complex };

// The result becomes part of test names, so it has to keep to characters GoogleTest accepts there.
const char* name_of(Op op) {
    switch (op) {
        case Op::real2complex: return "real2complex";
        case Op::complex2real: return "complex2real";
        case Op::complex2hermitian: return "complex2hermitian";
        case Op::hermitian2complex: return "hermitian2complex";
    }
    return "?";
}

// The leading :: picks the global functions. The null after the switch is reached only by a value
// outside the enumeration.
LaunchFunction* function_of(Op op) {
    switch (op) {
        case Op::real2complex: return &::real2complex;
        case Op::complex2real: return &::complex2real;
        case Op::complex2hermitian: return &::complex2hermitian;
        case Op::hermitian2complex: return &::hermitian2complex;
    }
    return nullptr;
}

// One shape run by run_copy. dp picks the element type and the record's precision together, so the
// two cannot disagree. planar has no effect on the two real copies, because sides_of does not use
// it for them.
struct CopyCase {
    Op op;
    std::vector<size_t> lengths;
    size_t batch;
    bool dp;
    bool planar;  // the Hermitian side: complex2hermitian's output, hermitian2complex's input
};

// Joins the lengths with x, so {8, 3, 4} becomes 8x3x4.
std::string join(const std::vector<size_t>& v) {
    std::string s;
    for (size_t x : v) s += (s.empty() ? "" : "x") + std::to_string(x);
    return s;
}

// Includes each field of the case, which keeps the names unique as GoogleTest requires, for
// example hermitian2complex_8x3_batch2_planar_double.
std::string case_name(const CopyCase& c) {
    return std::string(name_of(c.op)) + "_" + join(c.lengths) + "_batch" + std::to_string(c.batch) +
           (c.planar ? "_planar" : "") + (c.dp ? "_double" : "_single");
}
void PrintTo(const CopyCase& c, std::ostream* os) { *os << case_name(c); }

// Multiplies the lengths after the first: {8, 3, 4} has 12 rows and {1000} has one. A zero among
// them gives no rows.
size_t rows_of(const std::vector<size_t>& lengths) {
    size_t rows = 1;
    for (size_t d = 1; d < lengths.size(); ++d) rows *= lengths[d];
    return rows;
}

// Where the rows of one side lie: `pitch` apart (the distance itself for one
// dimension, whose one row is placed by the distance), transforms `dist` apart,
// with gaps that must keep their sentinels.
struct Placement {
    size_t pitch, dist, span;
    std::vector<size_t> strides;

    // Offset of element k in row r of transform b. Rows are numbered through the planes, so r = k1
    // + k2 * L1 in three dimensions.
    size_t at(size_t b, size_t r, size_t k) const { return b * dist + r * pitch + k; }
};

// Lays out padded rows. For row 8, lengths {8, 3}, batch 2 and gap 3, the pitch is 11, the
// distance 3 * 11 + 3 + 1 = 37 and the span 2 * 37 + 3 = 77. Row 2 of transform 1 then starts at
// 37 + 22 = 59.
Placement place(size_t row, const std::vector<size_t>& lengths, size_t batch, size_t gap) {
    Placement p;
    const size_t rows = rows_of(lengths);
    p.pitch = row + gap;
    // In one dimension the operations use the distance as the row stride, so the two must be
    // equal. With more dimensions, gap + 1 further elements separate the transforms, beyond the
    // padding of the last row.
    p.dist = lengths.size() == 1 ? p.pitch : rows * p.pitch + gap + 1;
    p.span = batch * p.dist + gap;
    // Element 0 is never read: a kernel using it would misplace every element.
    p.strides = {3};
    // Each stride is the previous one times the length it spans, so planes follow one another
    // without extra padding. Lengths {8, 3, 4} with pitch 11 give strides {3, 11, 33}, which
    // agrees with row r lying at r * pitch.
    size_t s = p.pitch;
    for (size_t d = 1; d < lengths.size(); ++d) p.strides.push_back(s), s *= lengths[d];
    return p;
}

// Elements per row and storage layout of the input and the output of an operation.
struct Sides {
    size_t in_row, out_row;
    Layout in, out;
};

// The Hermitian row length h is 4 for n = 7, 5 for n = 8 and 1 for n = 1. It applies to the output
// when packing and to the input when expanding, and only that side can be planar.
Sides sides_of(const CopyCase& c) {
    const size_t n = c.lengths[0], h = n / 2 + 1;
    const Layout herm = c.planar ? Layout::planar : Layout::complex;
    switch (c.op) {
        case Op::real2complex: return {n, n, Layout::real, Layout::complex};
        case Op::complex2real: return {n, n, Layout::complex, Layout::real};
        case Op::complex2hermitian: return {n, h, Layout::complex, herm};
        case Op::hermitian2complex: return {h, n, herm, Layout::complex};
    }
    return {};
}

// The expected output, written by loops over the output elements: copies
// element by element, and for the expansion, every element k > L0 / 2 of row
// (k1, k2) the conjugate of element L0 - k of row (-k1 mod L1, -k2 mod L2).
template <typename S>
void expect_naively(const CopyCase& c, const HostSide<S>& in, const Placement& pin, HostSide<S>& out,
                    const Placement& pout) {
    // Works on host images alone and writes only row elements, so the gaps of the expected image
    // keep their sentinels and a stray write by the kernel shows up as a difference.
    const size_t n = c.lengths[0], rows = rows_of(c.lengths);
    // Absent dimensions count as 1. The mirror formula below then maps their only index, 0, to
    // itself.
    const size_t d1 = c.lengths.size() > 1 ? c.lengths[1] : 1, d2 = c.lengths.size() > 2 ? c.lengths[2] : 1;
    const size_t out_row = sides_of(c).out_row;
    for (size_t b = 0; b < c.batch; ++b)
        for (size_t r = 0; r < rows; ++r)
            for (size_t k = 0; k < out_row; ++k) {
                CplxL v = in.get(pin.at(b, r, k < sides_of(c).in_row ? k : 0));
                // The imaginary part must be written as zero and not left as the sentinel.
                if (c.op == Op::real2complex) v = {v.real(), 0};
                if (c.op == Op::hermitian2complex && k > n / 2) {
                    const size_t k1 = r % d1, k2 = r / d1;
                    // The outer remainder sends index 0 to 0 and not to the length itself. With d1
                    // = 3 and d2 = 4, row 5 has k1 = 2 and k2 = 1, so its mirror is 3 * 3 + 1 =
                    // 10. For n = 8, element 6 of row 5 is thus the conjugate of element 2 of row
                    // 10.
                    const size_t mirrored = (d2 - k2) % d2 * d1 + (d1 - k1) % d1;
                    v = std::conj(in.get(pin.at(b, mirrored, n - k)));
                }
                out.set(pout.at(b, r, k), v);
            }
}

// Raw bytes of the complete output images, gaps included, so comparing them checks the written
// elements and the untouched ones at once.
struct Outcome {
    std::vector<unsigned char> actual, expected;
    bool input_untouched = false;
};

// `with_buffers` may add to the record once the buffers are in it (callbacks).
using RecordHook = std::function<void(testhost::RecordFields&)>;

// Fills the input on the host, computes the expectation from that image, runs the operation on the
// device and downloads both sides. The host images serve first as source and later as result,
// which fixes the order of these steps.
template <typename S>
Outcome run_copy(const CopyCase& c, Executor executor, const RecordHook& with_buffers = nullptr) {
    const Sides s = sides_of(c);
    // The gaps differ, so a kernel that mixed up the input and output strides or distances would
    // put elements in the wrong place.
    const Placement pin = place(s.in_row, c.lengths, c.batch, 3), pout = place(s.out_row, c.lengths, c.batch, 5);
    DeviceSide<S> in(s.in, pin.span), out(s.out, pout.span);
    const size_t rows = rows_of(c.lengths);
    // The seed depends only on the first length, so both executors receive the same values for a
    // case.
    const auto values = testhost::random_signal(c.batch * rows * s.in_row, 99 + static_cast<unsigned>(c.lengths[0]));
    // The index i runs on across rows and transforms, giving each element its own value. Gaps are
    // skipped and keep the sentinel, and a real side drops the imaginary part.
    for (size_t b = 0, i = 0; b < c.batch; ++b)
        for (size_t r = 0; r < rows; ++r)
            for (size_t k = 0; k < s.in_row; ++k) in.host.set(pin.at(b, r, k), values[i++]);
    in.upload();
    // Saved now because the later download overwrites this host image.
    const std::vector<unsigned char> input_before = in.host.bytes();
    // The output's host image still holds only sentinels here. The device buffer starts with them
    // too, so it needs no upload.
    HostSide<S> expected = out.host;
    expect_naively(c, in.host, pin, expected, pout);

    testhost::NodeFields node;
    node.batch = c.batch;
    node.length = c.lengths;
    node.in_stride = pin.strides;
    node.out_stride = pout.strides;
    node.in_dist = pin.dist;
    node.out_dist = pout.dist;
    node.precision = c.dp ? 1 : 0;
    // Only the Hermitian side's array type is set: 4 for a planar pair and 3 for interleaved
    // elements. The remaining array types stay 0.
    node.in_array_type = c.op == Op::hermitian2complex ? (c.planar ? 4 : 3) : 0;
    node.out_array_type = c.op == Op::complex2hermitian ? (c.planar ? 4 : 3) : 0;
    testhost::RecordFields rec;
    // The second pointer is null unless that side is planar.
    rec.buf_in[0] = in.ptr(0), rec.buf_in[1] = in.ptr(1);
    rec.buf_out[0] = out.ptr(0), rec.buf_out[1] = out.ptr(1);
    // Runs after the buffer pointers are set, because a callback test has to learn the addresses
    // its callbacks will be given.
    if (with_buffers) with_buffers(rec);
    {
        // call_operation waits for the device before this scope ends, so the executor is not
        // switched back while the kernel is still queued.
        ExecutorScope scope(executor);
        call_operation(function_of(c.op), node, rec);
    }
    out.download();
    in.download();
    return {out.host.bytes(), expected.bytes(), in.host.bytes() == input_before};
}

// Turns the run-time precision flag into the element type of the template.
Outcome run_copy_case(const CopyCase& c, Executor e, const RecordHook& with_buffers = nullptr) {
    return c.dp ? run_copy<double>(c, e, with_buffers) : run_copy<float>(c, e, with_buffers);
}

// Odd and even first lengths (1 and 2: a Hermitian row of one and two
// elements), 1000 spanning four workgroups, two and three dimensions (row
// mirrors inside and across planes).
std::vector<CopyCase> copy_cases() {
    const std::vector<std::vector<size_t>> shapes = {{1}, {2}, {7}, {8}, {1000}, {8, 3}, {7, 3}, {8, 3, 4}, {9, 5, 6}};
    std::vector<CopyCase> cases;
    for (Op op : {Op::real2complex, Op::complex2real, Op::complex2hermitian, Op::hermitian2complex})
        for (const auto& lengths : shapes)
            for (bool dp : {false, true})
                for (bool planar : {false, true}) {
                    // The real copies have no Hermitian side, so a planar variant would only
                    // repeat the same run.
                    if (planar && (op == Op::real2complex || op == Op::complex2real)) continue;
                    // One-dimensional shapes get three transforms and the others two, so the
                    // distance is exercised for each shape.
                    cases.push_back({op, lengths, lengths.size() == 1 ? size_t{3} : size_t{2}, dp, planar});
                }
    return cases;
}

class RealComplexCopy : public ::testing::TestWithParam<CopyCase> {};

// Each executor is compared with the naive result, which also makes the two agree with each other
// bit for bit.
TEST_P(RealComplexCopy, EqualsNaiveLoopsBitForBitOnBothExecutors) {
    const CopyCase& c = GetParam();
    for (Executor e : {Executor::fast, Executor::checking}) {
        SCOPED_TRACE(name_of(e));
        const Outcome o = run_copy_case(c, e);
        EXPECT_TRUE(o.actual == o.expected) << "output differs from the naive loops (or a gap was written)";
        EXPECT_TRUE(o.input_untouched);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RealComplexCopy, ::testing::ValuesIn(copy_cases()),
                         [](const ::testing::TestParamInfo<CopyCase>& info) { return case_name(info.param); });

// Each operation calls the callback of its real or Hermitian side once per
// element of that side (at the element's offset from the array's start, the
// transform's offset included) and never the other one, even when it is set;
// with only the other one set it reads and writes directly.
struct CallbackCase {
    Op op;
    bool dp;
    bool own_set;  // the callback of the operation's side (load for real2complex and hermitian2complex)
};

std::string callback_case_name(const CallbackCase& c) {
    return std::string(name_of(c.op)) + (c.own_set ? "_own_callback" : "_other_callback_only") +
           (c.dp ? "_double" : "_single");
}
void PrintTo(const CallbackCase& c, std::ostream* os) { *os << callback_case_name(c); }

// True where the real or Hermitian side is the input. For the other two operations that side is
// the output, so their callback is the store.
bool loads_through_callback(Op op) { return op == Op::real2complex || op == Op::hermitian2complex; }

// Runs one copy with counting callbacks on the operation's side and forbidden ones on the other,
// then checks the number of calls at each offset.
template <typename S>
void check_callbacks(const CallbackCase& c) {
    using T = TUVEX_vector_type<S, 2u>;
    // An interleaved Hermitian side is used because the planar kernels take no callbacks. Three
    // dimensions and two transforms make the offsets depend on element, row and transform.
    const CopyCase copy{c.op, {7, 3, 2}, 2, c.dp, false};
    const Sides s = sides_of(copy);
    // Gaps 3 and 5 must match those in run_copy, since the expected call offsets are derived from
    // these placements.
    const Placement pin = place(s.in_row, copy.lengths, copy.batch, 3);
    const Placement pout = place(s.out_row, copy.lengths, copy.batch, 5);
    const bool load = loads_through_callback(c.op);
    const bool real_side = c.op == Op::real2complex || c.op == Op::complex2real;
    const Placement& side = load ? pin : pout;
    // run_copy allocates the buffers, so the address is unknown here and the hook fills it in. The
    // other counter needs no real span, because the forbidden callbacks only increase bad_calls.
    CallbackCounts own(nullptr, side.span), other(nullptr, 1);
    const RecordHook hook = [&](testhost::RecordFields& rec) {
        own.buffer = load ? rec.buf_in[0] : rec.buf_out[0];
        // The callback type must match the element type of its array: S for the two real copies
        // and T for the Hermitian operations.
        void* own_fn = load ? (real_side ? reinterpret_cast<void*>(&counting_load<S>)
                                         : reinterpret_cast<void*>(&counting_load<T>))
                            : (real_side ? reinterpret_cast<void*>(&counting_store<S>)
                                         : reinterpret_cast<void*>(&counting_store<T>));
        // The opposite side holds interleaved complex elements in all four operations, so T is
        // right for each of them.
        void* other_fn = load ? reinterpret_cast<void*>(&forbidden_store<T>)
                              : reinterpret_cast<void*>(&forbidden_load<T>);
        (load ? rec.load_cb_fn : rec.store_cb_fn) = c.own_set ? own_fn : nullptr;
        (load ? rec.load_cb_data : rec.store_cb_data) = &own;
        (load ? rec.store_cb_fn : rec.load_cb_fn) = other_fn;
        (load ? rec.store_cb_data : rec.load_cb_data) = &other;
        rec.load_cb_lds_bytes = 256;  // asked for, never given: the shared-memory argument stays null
    };
    const Outcome o = run_copy_case(copy, Executor::fast, hook);
    // The counting callbacks pass values on unchanged, so the naive result still applies.
    EXPECT_TRUE(o.actual == o.expected);
    EXPECT_EQ(other.bad_calls, 0u) << "the other side's callback was called";
    EXPECT_EQ(own.bad_calls, 0u) << "callback called with a wrong buffer, offset or shared-memory pointer";
    const size_t row = load ? s.in_row : s.out_row, rows = rows_of(copy.lengths);
    // Stays zero in the gaps, and everywhere when only the other side's callback is set, so an
    // unwanted call counts as much as a missing one.
    std::vector<uint32_t> want(side.span, 0);
    if (c.own_set)
        for (size_t b = 0; b < copy.batch; ++b)
            for (size_t r = 0; r < rows; ++r)
                for (size_t k = 0; k < row; ++k) want[side.at(b, r, k)] = 1;
    size_t miscounts = 0;
    for (size_t i = 0; i < side.span; ++i) miscounts += own.calls[i] != want[i] ? 1 : 0;
    EXPECT_EQ(miscounts, 0u) << "elements not passed through the callback exactly once";
}

class CopyCallbacks : public ::testing::TestWithParam<CallbackCase> {};

TEST_P(CopyCallbacks, OnlyTheOperationsSideGoesThroughItsCallback) {
    if (GetParam().dp) check_callbacks<double>(GetParam());
    else check_callbacks<float>(GetParam());
}

// Four operations, two precisions and both settings of own_set make 16 cases.
std::vector<CallbackCase> callback_cases() {
    std::vector<CallbackCase> cases;
    for (Op op : {Op::real2complex, Op::complex2real, Op::complex2hermitian, Op::hermitian2complex})
        for (bool dp : {false, true})
            for (bool own : {true, false}) cases.push_back({op, dp, own});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sides, CopyCallbacks, ::testing::ValuesIn(callback_cases()),
                         [](const ::testing::TestParamInfo<CallbackCase>& info) {
                             return callback_case_name(info.param);
                         });

// Launch geometry and kernel choice, seen in the runtime's record mode.
struct LaunchCase {
    // A launch expected from one node. The grid's x is the number of 256-element workgroups needed
    // for a row, y the number of rows and z the batch.
    const char* name;
    Op op;
    std::vector<size_t> lengths;
    size_t batch;
    int32_t precision;
    uint32_t format;  // the Hermitian side's (the others ignore it)
    bool load, store;
    tuvexDim3 grid;      // (0, 0, 0): nothing pushed, nothing launched
    std::string kernel;  // the start of the launched kernel's demangled name
};
void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

// Gives each dimension a stride entry, so a case is not refused for lack of a row stride. The
// distances 5000 and 6000 differ so that the argument tests can tell input from output.
testhost::NodeFields node_for(Op op, const std::vector<size_t>& lengths, size_t batch, int32_t precision,
                              uint32_t format) {
    testhost::NodeFields node;
    node.batch = batch;
    node.length = lengths;
    node.in_stride = std::vector<size_t>(lengths.size(), 1);
    node.out_stride = std::vector<size_t>(lengths.size(), 1);
    node.in_dist = 5000;
    node.out_dist = 6000;
    node.precision = precision;
    node.in_array_type = op == Op::hermitian2complex ? format : 0;
    node.out_array_type = op == Op::complex2hermitian ? format : 0;
    return node;
}

// Defined ahead of the table because namespace-scope objects of one source file are initialised in
// order, and the table's strings are built from these.
const std::string kF = "TUVEX_vector_type<float, 2u>", kD = "TUVEX_vector_type<double, 2u>";

// The expansion counts workgroups over the Hermitian row: 1023 gives 512 elements and two groups,
// 1024 gives 513 and three. Packing counts over the full length, so 1000 gives four. Either
// callback being set selects the (CallbackType)1 kernel, even if it belongs to the other side.
// Planar kernels have no callback parameter. The last case has 65536 * 65536 = 2^32 rows, one more
// than 32 bits can hold.
const LaunchCase kLaunchCases[] = {
    {"real2complex_1000", Op::real2complex, {1000}, 5, 0, 0, false, false, {4, 1, 5},
     "void real2complex_kernel<" + kF + ", (CallbackType)0>("},
    {"real2complex_precision7_is_double", Op::real2complex, {1000}, 5, 7, 0, false, false, {4, 1, 5},
     "void real2complex_kernel<" + kD + ", (CallbackType)0>("},
    {"real2complex_store_callback_only", Op::real2complex, {256}, 1, 0, 0, false, true, {1, 1, 1},
     "void real2complex_kernel<" + kF + ", (CallbackType)1>("},
    {"complex2real_rows_of_3d", Op::complex2real, {1000, 3, 2}, 5, 1, 0, false, false, {4, 6, 5},
     "void complex2real_kernel<" + kD + ", (CallbackType)0>("},
    {"complex2real_load_callback_only", Op::complex2real, {257}, 2, 0, 0, true, false, {2, 1, 2},
     "void complex2real_kernel<" + kF + ", (CallbackType)1>("},
    {"complex2hermitian_interleaved", Op::complex2hermitian, {1000}, 5, 0, 3, false, false, {4, 1, 5},
     "void complex2hermitian_kernel<" + kF + ", (CallbackType)0>("},
    {"complex2hermitian_interleaved_callback", Op::complex2hermitian, {8}, 1, 0, 3, false, true, {1, 1, 1},
     "void complex2hermitian_kernel<" + kF + ", (CallbackType)1>("},
    {"complex2hermitian_planar_ignores_callbacks", Op::complex2hermitian, {8, 3}, 2, 1, 4, true, true, {1, 3, 2},
     "void complex2hermitian_kernel<" + kD + " >("},
    {"hermitian2complex_1000", Op::hermitian2complex, {1000}, 5, 0, 3, false, false, {2, 1, 5},
     "void hermitian2complex_kernel<" + kF + ", (CallbackType)0>("},
    {"hermitian2complex_1023", Op::hermitian2complex, {1023}, 1, 0, 3, false, false, {2, 1, 1},
     "void hermitian2complex_kernel<" + kF + ", (CallbackType)0>("},
    {"hermitian2complex_1024", Op::hermitian2complex, {1024}, 1, 0, 3, true, false, {3, 1, 1},
     "void hermitian2complex_kernel<" + kF + ", (CallbackType)1>("},
    {"hermitian2complex_planar_3d", Op::hermitian2complex, {8, 3, 4}, 2, 1, 4, true, false, {1, 12, 2},
     "void hermitian2complex_kernel<" + kD + " >("},
    // Nothing to do, or more than the 32-bit counts hold.
    {"hermitian2complex_length_0", Op::hermitian2complex, {0}, 1, 0, 3, false, false, {0, 0, 0}, ""},
    {"real2complex_length_0", Op::real2complex, {0}, 1, 0, 0, false, false, {0, 0, 0}, ""},
    {"complex2real_no_rows", Op::complex2real, {8, 0}, 1, 0, 0, false, false, {0, 0, 0}, ""},
    {"complex2real_batch_0", Op::complex2real, {8}, 0, 0, 0, false, false, {0, 0, 0}, ""},
    {"real2complex_batch_2to32", Op::real2complex, {8}, size_t{1} << 32, 0, 0, false, false, {0, 0, 0}, ""},
    {"complex2hermitian_2to32_rows", Op::complex2hermitian, {8, 65536, 65536}, 1, 0, 3, false, false, {0, 0, 0},
     ""},
};

class CopyLaunch : public ::testing::TestWithParam<LaunchCase> {};

// The kernel text is compared as a prefix, so it fixes the template arguments up to the opening
// parenthesis and leaves the parameter list open.
TEST_P(CopyLaunch, PushesItsGeometryAndLaunchesTheChosenKernel) {
    const LaunchCase& c = GetParam();
    const Recorded r = record_call(function_of(c.op), node_for(c.op, c.lengths, c.batch, c.precision, c.format),
                                   fake_record(c.load, c.store));
    expect_launch(r, c.grid, {256, 1, 1}, c.kernel);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyLaunch, ::testing::ValuesIn(kLaunchCases),
                         [](const ::testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

// One dimension: only row 0 exists, and the row strides passed are the
// distances; the stride vectors are not read.
TEST(CopyArguments, OneDimensionPassesTheDistancesAsRowStrides) {
    // The two stride vectors are emptied, so 5000 and 6000 can reach the row stride arguments only
    // from the distances.
    testhost::NodeFields node = node_for(Op::complex2real, {300}, 2, 0, 0);
    node.in_stride = {};
    node.out_stride = {};
    const Recorded r = record_call(&::complex2real, node, fake_record(false, false));
    ASSERT_EQ(r.launches.size(), 1u);
    EXPECT_EQ(r.arg<uint64_t>(0), 300u);   // input_size
    EXPECT_EQ(r.arg<uint64_t>(8), 5000u);  // input_stride
    EXPECT_EQ(r.arg<uint64_t>(16), 6000u);  // output_stride
    EXPECT_EQ(r.arg<uint64_t>(32), 5000u);  // input_distance
    EXPECT_EQ(r.arg<uint64_t>(48), 6000u);  // output_distance
}

// dim_2 is the third length only for exactly three dimensions.
TEST(CopyArguments, HermitianExpansionPassesItsDimensions) {
    struct Want {
        std::vector<size_t> lengths;
        uint64_t hermitian_size, dim_1, dim_2;
    };
    // The Hermitian size is L0 / 2 + 1, giving 5 for 8 and 4 for 7. Dimensions that are absent
    // must arrive as 1.
    for (const Want& w : {Want{{8, 3, 4}, 5, 3, 4}, Want{{8, 3}, 5, 3, 1}, Want{{7}, 4, 1, 1}}) {
        SCOPED_TRACE(join(w.lengths));
        testhost::NodeFields node = node_for(Op::hermitian2complex, w.lengths, 1, 0, 3);
        // Only entry 1 gets a recognisable value, 11 for the input and 13 for the output. A zero
        // in the arguments would reveal that another entry had been used.
        node.in_stride = std::vector<size_t>(w.lengths.size(), 0);
        node.out_stride = std::vector<size_t>(w.lengths.size(), 0);
        if (w.lengths.size() > 1) node.in_stride[1] = 11, node.out_stride[1] = 13;
        const Recorded r = record_call(&::hermitian2complex, node, fake_record(false, false));
        ASSERT_EQ(r.launches.size(), 1u);
        EXPECT_EQ(r.arg<uint64_t>(0), w.hermitian_size);
        EXPECT_EQ(r.arg<uint64_t>(8), w.lengths[0]);
        EXPECT_EQ(r.arg<uint64_t>(16), w.dim_1);
        EXPECT_EQ(r.arg<uint64_t>(24), w.dim_2);
        // With a single length there is no entry 1, and the distances set by node_for take its
        // place.
        EXPECT_EQ(r.arg<uint64_t>(32), w.lengths.size() > 1 ? 11u : 5000u);
        EXPECT_EQ(r.arg<uint64_t>(40), w.lengths.size() > 1 ? 13u : 6000u);
    }
}

// A node with more dimensions than its stride vectors describe is not read
// past their ends: nothing is launched.
TEST(CopyArguments, StrideVectorsWithoutARowStrideLaunchNothing) {
    for (Op op : {Op::real2complex, Op::complex2real, Op::complex2hermitian, Op::hermitian2complex}) {
        SCOPED_TRACE(name_of(op));
        testhost::NodeFields node = node_for(op, {8, 3}, 1, 0, 3);
        // The input still has both strides, so the case shows that a short output vector alone is
        // enough to stop the launch.
        node.out_stride = {1};
        EXPECT_TRUE(record_call(function_of(op), node, fake_record(false, false)).pushes.empty());
    }
}

// The log lines, on the right stream and nowhere else, and what follows them.
struct LogCase {
    const char* name;
    Op op;
    std::vector<size_t> lengths;
    uint32_t format;
    std::string out;  // exactly what standard output receives
};
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

// An unsupported format is reported by complex2hermitian but passes silently in hermitian2complex.
// The 4d case has the supported format 3, so the number of dimensions alone stops it.
const LogCase kLogCases[] = {
    {"complex2hermitian_format_0", Op::complex2hermitian, {8}, 0,
     "Unsupported output format in complex2hermitian kernel!\n"},
    {"complex2hermitian_format_1", Op::complex2hermitian, {8}, 1,
     "Unsupported output format in complex2hermitian kernel!\n"},
    {"complex2hermitian_format_2", Op::complex2hermitian, {8}, 2,
     "Unsupported output format in complex2hermitian kernel!\n"},
    {"hermitian2complex_format_0_is_silent", Op::hermitian2complex, {8}, 0, ""},
    {"hermitian2complex_format_1_is_silent", Op::hermitian2complex, {8}, 1, ""},
    // The dimension message comes before the format test; then nothing is
    // launched: the fourth dimension's rows would mirror before the transform.
    {"hermitian2complex_4d", Op::hermitian2complex, {8, 3, 4, 2}, 3,
     "Error: dimension larger than 3, which is not handled\n"},
    {"hermitian2complex_4d_format_0", Op::hermitian2complex, {8, 3, 4, 2}, 0,
     "Error: dimension larger than 3, which is not handled\n"},
};

class CopyLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(CopyLog, WritesItsLineToStandardOutputAndLaunchesNothing) {
    const LogCase& c = GetParam();
    // Has to exist before the call, since only text written during its lifetime is captured.
    CapturedOutput captured;
    const Recorded r = record_call(function_of(c.op), node_for(c.op, c.lengths, 1, 0, c.format),
                                   fake_record(false, false));
    // The first read restores the real descriptors. Both texts are therefore taken after the call
    // and before the checks, whose failure messages would otherwise go into the captured files.
    const std::string out = captured.out(), err = captured.err();
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(r.pushes.empty());
    EXPECT_TRUE(r.launches.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyLog, ::testing::ValuesIn(kLogCases),
                         [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

TEST(CopyLaunchFailure, AFailedPushLaunchesNothingAndReportsNothing) {
    for (Op op : {Op::real2complex, Op::complex2real, Op::complex2hermitian, Op::hermitian2complex}) {
        SCOPED_TRACE(name_of(op));
        CapturedOutput captured;
        tuvexctl_fail_pushes(1, 1);
        // Format 3 lets the Hermitian operations pass their format test and reach the push that is
        // set to fail. The real copies ignore it.
        const Recorded r = record_call(function_of(op), node_for(op, {8}, 1, 0, 3), fake_record(false, false));
        EXPECT_EQ(captured.out() + captured.err(), "");
        // The failed push is recorded with a nonzero status, which tells this case apart from one
        // where the operation gave up before pushing.
        ASSERT_EQ(r.pushes.size(), 1u);
        EXPECT_NE(r.pushes[0].status, 0u);
        EXPECT_TRUE(r.launches.empty());
    }
}

}  // namespace
}  // namespace vantor::testing
