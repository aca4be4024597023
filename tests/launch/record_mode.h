// What the launch-shape tests share: calling a launch function in the runtime's
// record mode and collecting its pushes and launches, spelling a kernel's
// demangled device name from the parameter lists the shapes give, checking the
// recorded configuration and argument segment, the rows of a decision table,
// and pointers that fault.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernels/common/launch_functions.h"
#include "launch/record_reading.h"
#include "launch/types.h"
#include "record_builder.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace vantor::testing {

// The six buffer layouts, as the tests name them.
enum class Lay { ip_i, ip_p, op_ii, op_ip, op_pi, op_pp };

inline bool in_place(Lay l) { return l == Lay::ip_i || l == Lay::ip_p; }

inline std::string element_type(bool dp) {
    return dp ? "TUVEX_vector_type<double, 2u>" : "TUVEX_vector_type<float, 2u>";
}

// The parameter list of a layout's kernels as the demangler spells it:
// twiddles, `lead` (block column: the large-twiddle table), dim, lengths, the
// stride sections, batch, the five callback values and the buffers (planar
// buffers are declared through real_type).
inline std::string parameter_list(bool dp, Lay layout, const std::string& lead = "") {
    const std::string t = element_type(dp);
    const std::string r = "real_type<" + t + " >::type*";
    std::string params = t + " const*, " + lead + "unsigned long, unsigned long const*, unsigned long const*, ";
    if (!in_place(layout)) params += "unsigned long const*, ";
    params += "unsigned long, void*, void*, unsigned int, void*, void*, ";
    switch (layout) {
        case Lay::ip_i: params += t + "*"; break;
        case Lay::ip_p: params += r + ", " + r; break;
        case Lay::op_ii: params += t + "*, " + t + "*"; break;
        case Lay::op_ip: params += t + "*, " + r + ", " + r; break;
        case Lay::op_pi: params += r + ", " + r + ", " + t + "*"; break;
        case Lay::op_pp: params += r + ", " + r + ", " + r + ", " + r; break;
    }
    return params;
}

// The demangled device name of a kernel of a Stockham-shape member: `kernel` is
// the template's name with direction and placement (e.g. "fft_fwd_ip_len81"),
// its arguments the element type, the stride bin and the callback type.
inline std::string shape_kernel_name(const std::string& kernel, bool dp, Lay layout, int stride_bin, int callback) {
    return "void " + kernel + "<" + element_type(dp) + ", (StrideBin)" + std::to_string(stride_bin) +
           ", (CallbackType)" + std::to_string(callback) + ">(" + parameter_list(dp, layout) + ")";
}

// The buffer pointers a layout passes, from record fields holding buf_in[0] =
// 0x1100, buf_in[1] = 0x1200, buf_out[0] = 0x2100, buf_out[1] = 0x2200.
inline std::vector<uintptr_t> expected_buffers(Lay layout) {
    switch (layout) {
        case Lay::ip_i: return {0x1100};
        case Lay::ip_p: return {0x1100, 0x1200};
        case Lay::op_ii: return {0x1100, 0x2100};
        case Lay::op_ip: return {0x1100, 0x2100, 0x2200};
        case Lay::op_pi: return {0x1100, 0x1200, 0x2100};
        case Lay::op_pp: return {0x1100, 0x1200, 0x2100, 0x2200};
    }
    return {};
}

// A page that faults on any access: fields pointing here must never be followed.
inline void* guard_page() {
    static void* page = mmap(nullptr, static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page;
}

struct Recording {
    std::vector<tuvexctlRecord> pushes, launches;
};

// Calls the launch function on the record and returns what the runtime saw; the
// LaunchResult argument is the guard page, so touching it faults.
inline Recording record_calls(LaunchFunction* fn, const void* record) {
    const size_t before = tuvexctl_record_count();
    fn(record, guard_page());
    Recording out;
    for (size_t i = before; i < tuvexctl_record_count(); ++i) {
        tuvexctlRecord r;
        if (!tuvexctl_record_get(i, &r)) continue;
        (r.kind == tuvexctlRecordPush ? out.pushes : out.launches).push_back(r);
    }
    return out;
}

// A record whose buffers, callback data and callback LDS bytes hold the values
// the checks below expect (buf_in 0x1100 and 0x1200, buf_out 0x2100 and 0x2200,
// load data 0x3100, 77 bytes, store data 0x3200), with grid and block x as
// given and y and z set to values no shape may use.
inline testhost::RecordFields fake_record(ituvexStream_t stream, uint32_t grid, uint32_t block, uint32_t lds_bytes) {
    testhost::RecordFields r = fake_buffers();
    r.stream = stream;
    r.grid[0] = grid, r.grid[1] = 7, r.grid[2] = 9;
    r.block[0] = block, r.block[1] = 5, r.block[2] = 3;
    r.lds_bytes = lds_bytes;
    r.load_cb_data = fake(0x3100);
    r.load_cb_lds_bytes = 77;
    r.store_cb_data = fake(0x3200);
    return r;
}

// One push and one launch, both with grid (grid, 1, 1), block (block, 1, 1),
// `shared_mem` bytes of dynamic workgroup memory and the stream.
inline void expect_configuration(const Recording& seen, uint32_t grid, uint32_t block, size_t shared_mem,
                                 ituvexStream_t stream) {
    ASSERT_EQ(seen.pushes.size(), 1u);
    ASSERT_EQ(seen.launches.size(), 1u);
    for (const tuvexctlRecord* r : {&seen.pushes[0], &seen.launches[0]}) {
        EXPECT_EQ(r->grid.x, grid);
        EXPECT_EQ(r->grid.y, 1u);
        EXPECT_EQ(r->grid.z, 1u);
        EXPECT_EQ(r->block.x, block);
        EXPECT_EQ(r->block.y, 1u);
        EXPECT_EQ(r->block.z, 1u);
        EXPECT_EQ(r->shared_mem, shared_mem);
        EXPECT_EQ(r->stream, stream);
    }
}

// The argument segment of a fake_record launch from `batch` (at byte `at`) on:
// batch, the five callback values, the layout's buffers, 8 bytes each, and
// nothing after them.
inline void expect_argument_tail(const tuvexctlRecord& l, size_t at, size_t batch, const void* load_fn,
                                 const void* store_fn, Lay layout) {
    EXPECT_EQ(arg_at<size_t>(l, at), batch);
    EXPECT_EQ(arg_at<void*>(l, at + 8), load_fn);
    EXPECT_EQ(arg_at<void*>(l, at + 16), fake(0x3100));
    EXPECT_EQ(arg_at<uint32_t>(l, at + 24), 77u);
    EXPECT_EQ(arg_at<void*>(l, at + 32), store_fn);
    EXPECT_EQ(arg_at<void*>(l, at + 40), fake(0x3200));
    const std::vector<uintptr_t> buffers = expected_buffers(layout);
    ASSERT_EQ(l.arg_bytes, at + 48 + 8 * buffers.size());
    for (size_t i = 0; i < buffers.size(); ++i)
        EXPECT_EQ(arg_at<uintptr_t>(l, at + 48 + 8 * i), buffers[i]) << "buffer parameter " << i;
}

// A push the runtime refuses (status 17) ends the call: no stub call, no
// launch; the next call pushes and launches normally.
inline void expect_failed_push_launches_nothing(LaunchFunction* fn, const void* record) {
    tuvexctl_fail_pushes(1, 17);
    const Recording failed = record_calls(fn, record);
    EXPECT_EQ(failed.launches.size(), 0u);
    ASSERT_EQ(failed.pushes.size(), 1u);
    EXPECT_EQ(failed.pushes[0].status, 17u);
    const Recording next = record_calls(fn, record);
    EXPECT_EQ(next.pushes.size(), 1u);
    EXPECT_EQ(next.launches.size(), 1u);
}

// A parameterised test of one exported launch function in record mode; skipped
// when the build does not hold it.
template <typename Param>
class RecordedLaunch : public InRecordMode<::testing::TestWithParam<Param>> {
    using Base = InRecordMode<::testing::TestWithParam<Param>>;

  protected:
    virtual std::string launch_function() const = 0;

    void SetUp() override {
        fn_ = find_launch_function(launch_function());
        if (fn_ == nullptr) GTEST_SKIP() << launch_function() << " not built";
        Base::SetUp();
    }
    void TearDown() override {
        if (fn_ != nullptr) Base::TearDown();
    }

    Recording call(testhost::LaunchRecordImage& image) { return record_calls(fn_, image.data()); }

    LaunchFunction* fn_ = nullptr;
};

// What a row of a launch shape's decision table sets: the node's placement,
// formats, element strides and direction, and which callbacks the record holds.
// A family's row adds what it expects the call to launch.
struct DecisionRow {
    const char* name;
    int32_t placement;
    uint32_t in_fmt, out_fmt;
    bool load_cb, store_cb;
    size_t in_stride0, out_stride0;
    int32_t direction;

    // Writes the row's values into the node and the record (load callback
    // 0x4100, store callback 0x4200).
    void apply(testhost::NodeFields& n, testhost::RecordFields& r) const {
        n.placement = placement;
        n.in_array_type = in_fmt;
        n.out_array_type = out_fmt;
        n.in_stride = {in_stride0};
        n.out_stride = {out_stride0};
        n.direction = direction;
        if (load_cb) r.load_cb_fn = fake(0x4100);
        if (store_cb) r.store_cb_fn = fake(0x4200);
    }
};

// Byte offsets of the node's vectors.
inline constexpr size_t kLengthAt = 16, kInStrideAt = 40, kOutStrideAt = 64;

// Points a vector of the node image at the guard page: one element that faults
// when read, so a shape that reads it crashes the test.
inline void poison_vector(testhost::LaunchRecordImage& image, size_t offset) {
    const size_t* first = static_cast<const size_t*>(guard_page());
    const size_t* last = first + 1;
    std::memcpy(image.node_bytes() + offset, &first, 8);
    std::memcpy(image.node_bytes() + offset + 8, &last, 8);
}

}  // namespace vantor::testing
