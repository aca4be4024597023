// The block-column launch shape in the runtime's record mode, for every member
// built with it: which instantiation each combination of placement, formats,
// callbacks, strides, direction and large-twiddle settings launches, with which
// configuration and arguments; which cases launch nothing; every one of a
// member's 160 instantiations reached by exactly one combination.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "launch/block_column_shape.h"
#include "launch/record_mode.h"
#include "record_builder.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace vantor::testing {
namespace {

// A member: its exported launch function and its four kernel templates.
struct Member {
    // Becomes part of the gtest parameter name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* launch;
    // Selects the element type in the expected kernel name. Both precisions of a member use the
    // same four template names, so the element type and the parameter list are what tell their
    // launches apart.
    bool dp;
    const char* fwd_ip;
    const char* back_ip;
    const char* fwd_op;
    const char* back_op;
};

// gtest finds this by argument-dependent lookup and so prints the name in failure messages, where
// it would otherwise dump the raw bytes of the struct.
void PrintTo(const Member& m, std::ostream* os) { *os << m.name; }

// Each length stands twice, once per precision, with its own launch function but the same kernel
// templates. The strings are compared with demangled symbols, so their spelling and case must
// match the kernels' exactly.
const Member kMembers[] = {
    {"probe_single", "vantor_test_block_column_probe_sp", false, "probe_fwd_ip_sbcc", "probe_back_ip_sbcc",
     "probe_fwd_op_sbcc", "probe_back_op_sbcc"},
    {"probe_double", "vantor_test_block_column_probe_dp", true, "probe_fwd_ip_sbcc", "probe_back_ip_sbcc",
     "probe_fwd_op_sbcc", "probe_back_op_sbcc"},
    {"len100_single", "vantor_internal_dfn_sp_ci_ci_sbcc_100", false, "fft_fwd_ip_len100_sbcc",
     "fft_back_ip_len100_sbcc", "fft_fwd_op_len100_sbcc", "fft_back_op_len100_sbcc"},
    {"len100_double", "vantor_internal_dfn_dp_ci_ci_sbcc_100", true, "fft_fwd_ip_len100_sbcc",
     "fft_back_ip_len100_sbcc", "fft_fwd_op_len100_sbcc", "fft_back_op_len100_sbcc"},
    {"sbcc50_single", "vantor_internal_dfn_sp_ci_ci_sbcc_50", false, "ip_forward_length50_SBCC",
     "ip_inverse_length50_SBCC", "op_forward_length50_SBCC", "op_inverse_length50_SBCC"},
    {"sbcc50_double", "vantor_internal_dfn_dp_ci_ci_sbcc_50", true, "ip_forward_length50_SBCC",
     "ip_inverse_length50_SBCC", "op_forward_length50_SBCC", "op_inverse_length50_SBCC"},
    {"sbcc64_single", "vantor_internal_dfn_sp_ci_ci_sbcc_64", false, "ip_forward_length64_SBCC",
     "ip_inverse_length64_SBCC", "op_forward_length64_SBCC", "op_inverse_length64_SBCC"},
    {"sbcc64_double", "vantor_internal_dfn_dp_ci_ci_sbcc_64", true, "ip_forward_length64_SBCC",
     "ip_inverse_length64_SBCC", "op_forward_length64_SBCC", "op_inverse_length64_SBCC"},
    {"sbcc81_single", "vantor_internal_dfn_sp_ci_ci_sbcc_81", false, "ip_forward_length81_SBCC",
     "ip_inverse_length81_SBCC", "op_forward_length81_SBCC", "op_inverse_length81_SBCC"},
    {"sbcc81_double", "vantor_internal_dfn_dp_ci_ci_sbcc_81", true, "ip_forward_length81_SBCC",
     "ip_inverse_length81_SBCC", "op_forward_length81_SBCC", "op_inverse_length81_SBCC"},
    {"sbcc128_single", "vantor_internal_dfn_sp_ci_ci_sbcc_128", false, "ip_forward_length128_SBCC",
     "ip_inverse_length128_SBCC", "op_forward_length128_SBCC", "op_inverse_length128_SBCC"},
    {"sbcc128_double", "vantor_internal_dfn_dp_ci_ci_sbcc_128", true, "ip_forward_length128_SBCC",
     "ip_inverse_length128_SBCC", "op_forward_length128_SBCC", "op_inverse_length128_SBCC"},
    {"sbcc200_single", "vantor_internal_dfn_sp_ci_ci_sbcc_200", false, "ip_forward_length200_SBCC",
     "ip_inverse_length200_SBCC", "op_forward_length200_SBCC", "op_inverse_length200_SBCC"},
    {"sbcc200_double", "vantor_internal_dfn_dp_ci_ci_sbcc_200", true, "ip_forward_length200_SBCC",
     "ip_inverse_length200_SBCC", "op_forward_length200_SBCC", "op_inverse_length200_SBCC"},
    {"sbcc256_single", "vantor_internal_dfn_sp_ci_ci_sbcc_256", false, "ip_forward_length256_SBCC",
     "ip_inverse_length256_SBCC", "op_forward_length256_SBCC", "op_inverse_length256_SBCC"},
    {"sbcc256_double", "vantor_internal_dfn_dp_ci_ci_sbcc_256", true, "ip_forward_length256_SBCC",
     "ip_inverse_length256_SBCC", "op_forward_length256_SBCC", "op_inverse_length256_SBCC"},
};

// The instantiation a call should select, one field per choice the launch function makes. The
// precision is absent because it belongs to the member.
struct Expected {
    bool forward;
    Lay layout;
    int stride_bin;
    // 1 when either callback pointer is set and both ends are interleaved, otherwise 0.
    int callback;
    bool large_twiddles;
    // Holds 8 when large_twiddles is false, whatever base the node carries: without the table
    // there is one instantiation, not one per base.
    size_t base;
};

// Rebuilds the demangled signature of the kernel as text. For probe_single with {true, Lay::ip_i,
// 0, 0, true, 4} it starts "void probe_fwd_ip_sbcc<", then come the element type, "(StrideBin)0,
// (CallbackType)0, true, 4ul>" and the parameter list. The casts and the "ul" suffix are the
// demangler's way of writing enum and size_t arguments, so they have to stay as they are.
std::string expected_kernel(const Member& m, const Expected& e) {
    const char* name = in_place(e.layout) ? (e.forward ? m.fwd_ip : m.back_ip) : (e.forward ? m.fwd_op : m.back_op);
    const std::string t = element_type(m.dp);
    return std::string("void ") + name + "<" + t + ", (StrideBin)" + std::to_string(e.stride_bin) +
           ", (CallbackType)" + std::to_string(e.callback) + ", " + (e.large_twiddles ? "true" : "false") + ", " +
           std::to_string(e.base) + "ul>(" + parameter_list(m.dp, e.layout, t + " const*, ") + ")";
}

// Made-up addresses that are only compared, since the launches are recorded and not run. They
// differ from each other so that two exchanged arguments cannot go unnoticed.
constexpr uintptr_t kTwiddles = 0x7100, kLargeTwiddles = 0x7180, kArgs = 0x7200;

// The fixture of every test: the member's launch function in record mode.
template <typename Param>
class RecordedMember : public RecordedLaunch<Param> {
  protected:
    // The two fixtures below have different parameter types, so each one says where in its
    // parameter the member is found.
    virtual const Member& member() const = 0;
    std::string launch_function() const override { return member().launch; }

    // The base case that each test then alters: in place, forward, unit strides, no callbacks
    // involved and no large twiddles. Base 5 is set although large1D is 0, so a launch that looked
    // at the base without checking large1D would pick the wrong kernel.
    static testhost::NodeFields node(uint32_t in_fmt = 0, uint32_t out_fmt = 0) {
        testhost::NodeFields n;
        // expect_launch compares the batch with a literal 13, so the two must change together.
        n.batch = 13;
        // Every member gets this length, also those for 50 or 256: the kernel is expected to
        // follow from the launch function called, not from this vector. It has two entries, which
        // expect_launch looks for as dim.
        n.length = {100, 10};
        n.in_stride = {1};
        n.out_stride = {1};
        n.direction = -1;
        n.placement = 0;
        n.in_array_type = in_fmt;
        n.out_array_type = out_fmt;
        n.large1D = 0;
        n.large_twiddle_base = 5;
        n.twiddles = fake(kTwiddles);
        n.large_twiddles = fake(kLargeTwiddles);
        n.kernel_args = static_cast<const size_t*>(fake(kArgs));
        return n;
    }
    // lds_bytes is never the launch's dynamic workgroup memory.
    testhost::RecordFields record() const { return fake_record(this->stream_, 26, 50, 4096); }

    // Checks the one push and launch of a call that selected `e`.
    void expect_launch(const Recording& seen, const Expected& e, const testhost::NodeFields& n,
                       const testhost::RecordFields& r) {
        // 26 and 50 repeat what record() passes and must change with it. The 0 differs from its
        // 4096 on purpose, so lds_bytes being handed on would show.
        expect_configuration(seen, 26, 50, 0, this->stream_);
        // launches[0] exists only if something was launched, so the argument checks are skipped
        // otherwise.
        if (seen.launches.size() != 1) return;
        const tuvexctlRecord& l = seen.launches[0];
        EXPECT_EQ(demangle(l.device_name), expected_kernel(member(), e));
        // Every parameter in an 8-byte slot: twiddles 0, large_twiddles 8, dim 16,
        // lengths 24, the stride sections, then batch, the callback values and the
        // buffers: segments of 96 (in place, interleaved) to 128 bytes (planar to planar).
        const size_t shift = in_place(e.layout) ? 0 : 8;
        EXPECT_EQ(arg_at<uintptr_t>(l, 0), kTwiddles);
        EXPECT_EQ(arg_at<uintptr_t>(l, 8), kLargeTwiddles) << "the table travels in every variant";
        EXPECT_EQ(arg_at<size_t>(l, 16), n.length.size());
        EXPECT_EQ(arg_at<uintptr_t>(l, 24), kArgs);
        // The sections of the device argument array are 128 bytes apart, room for 16 values of 8
        // bytes, so the input strides begin at kArgs + 128 and the output strides at kArgs + 256.
        EXPECT_EQ(arg_at<uintptr_t>(l, 32), kArgs + 128);
        // Only out-of-place kernels take a second stride pointer. It occupies slot 40 and moves
        // everything after it by 8 bytes.
        if (shift != 0) {
            EXPECT_EQ(arg_at<uintptr_t>(l, 40), kArgs + 256);
        }
        // The tail is the batch and the callback values, 48 bytes, and then the buffers. In place
        // and interleaved it starts at 40, so the one buffer is at 88 and the segment ends at 96.
        // Planar to planar it starts at 48, so the four buffers run from 96 to 128.
        expect_argument_tail(l, 40 + shift, 13, r.load_cb_fn, r.store_cb_fn, e.layout);
    }
};

// One row of the decision table.
struct Row : DecisionRow {
    size_t large1D, base;
    std::optional<Expected> expected;  // nothing launched when empty
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// Its low 32 bits are 1, so a stride comparison cut to 32 bits would take it for a unit stride.
constexpr size_t kBig = (size_t{1} << 32) + 1;
// Its low 32 bits are 4, so a base cut to 32 bits would select the base-4 kernel instead of the
// base-8 one.
constexpr size_t kTopBitPlus4 = (size_t{1} << 63) + 4;
// As a signed number this is below every valid format, so a check of the upper bound alone would
// let it through if done in signed arithmetic.
constexpr uint32_t kMinusOne = 0xFFFFFFFFu;

// Columns: name, placement, input and output format, load and store callback set, input and output
// stride, direction, large1D, base, expected launch. The rows pin these rules: placement 0 is in
// place and any other value out of place; formats 0 and 3 are interleaved, 1 and 4 planar;
// direction -1 is forward and any other value backward; the stride bin is 0 only if both strides
// are 1; bases 4, 5 and 6 have their own kernels and other bases fall to 8.
const Row kRows[] = {
    // The large-twiddle variant.
    {"no_large_twiddles_base_5_unread", 0, 0, 0, false, false, 1, 1, -1, 0, 5, Expected{true, Lay::ip_i, 0, 0, false, 8}},
    {"large_base_4", 0, 0, 0, false, false, 1, 1, -1, 1, 4, Expected{true, Lay::ip_i, 0, 0, true, 4}},
    {"large_base_5", 0, 0, 0, false, false, 1, 1, -1, 1, 5, Expected{true, Lay::ip_i, 0, 0, true, 5}},
    {"large_base_6", 0, 0, 0, false, false, 1, 1, -1, 1, 6, Expected{true, Lay::ip_i, 0, 0, true, 6}},
    {"large_base_0", 0, 0, 0, false, false, 1, 1, -1, 1, 0, Expected{true, Lay::ip_i, 0, 0, true, 8}},
    {"large_base_3", 0, 0, 0, false, false, 1, 1, -1, 1, 3, Expected{true, Lay::ip_i, 0, 0, true, 8}},
    {"large_base_7", 0, 0, 0, false, false, 1, 1, -1, 1, 7, Expected{true, Lay::ip_i, 0, 0, true, 8}},
    {"large_base_8", 0, 0, 0, false, false, 1, 1, -1, 1, 8, Expected{true, Lay::ip_i, 0, 0, true, 8}},
    {"large_base_9", 0, 0, 0, false, false, 1, 1, -1, 1, 9, Expected{true, Lay::ip_i, 0, 0, true, 8}},
    {"large_base_top_bit_plus_4", 0, 0, 0, false, false, 1, 1, -1, 7, kTopBitPlus4,
     Expected{true, Lay::ip_i, 0, 0, true, 8}},
    {"large1D_2_pow_40_base_6", 1, 0, 0, false, false, 1, 1, -1, size_t{1} << 40, 6,
     Expected{true, Lay::op_ii, 0, 0, true, 6}},
    // The Stockham shape's choices, with the variants mixed in.
    {"ip_03_like_00", 0, 0, 3, false, false, 1, 1, -1, 0, 0, Expected{true, Lay::ip_i, 0, 0, false, 8}},
    {"ip_33_like_00_base_5", 0, 3, 3, false, false, 1, 1, 1, 3, 5, Expected{false, Lay::ip_i, 0, 0, true, 5}},
    {"ip_14_planar", 0, 1, 4, false, false, 1, 1, -1, 0, 4, Expected{true, Lay::ip_p, 0, 0, false, 8}},
    {"ip_01_mixed", 0, 0, 1, false, false, 1, 1, -1, 1, 4, std::nullopt},
    {"ip_40_mixed", 0, 4, 0, false, false, 1, 1, -1, 1, 4, std::nullopt},
    {"ip_in_2", 0, 2, 0, false, false, 1, 1, -1, 1, 4, std::nullopt},
    {"op_out_5", 1, 0, 5, false, false, 1, 1, -1, 1, 4, std::nullopt},
    {"op_in_minus1", 1, kMinusOne, 0, false, false, 1, 1, -1, 0, 0, std::nullopt},
    {"op_out_top_bit", 1, 1, 0x80000000u, false, false, 1, 1, -1, 0, 0, std::nullopt},
    {"op_placement_minus1", -1, 0, 0, false, false, 1, 1, -1, 1, 5, Expected{true, Lay::op_ii, 0, 0, true, 5}},
    {"op_placement_7_formats_33", 7, 3, 3, false, false, 1, 1, -1, 0, 0, Expected{true, Lay::op_ii, 0, 0, false, 8}},
    {"op_01", 1, 0, 1, false, false, 1, 1, -1, 1, 6, Expected{true, Lay::op_ip, 0, 0, true, 6}},
    {"op_40", 2, 4, 0, false, false, 1, 1, -1, 1, 9, Expected{true, Lay::op_pi, 0, 0, true, 8}},
    {"op_pp_backward_base_6_cb_ignored", 1, 1, 1, true, true, 1, 1, 1, 1, 6,
     Expected{false, Lay::op_pp, 0, 0, true, 6}},
    {"direction_0", 0, 0, 0, false, false, 1, 1, 0, 0, 0, Expected{false, Lay::ip_i, 0, 0, false, 8}},
    {"direction_minus2", 1, 0, 0, false, false, 1, 1, -2, 0, 0, Expected{false, Lay::op_ii, 0, 0, false, 8}},
    {"ip_out_stride_2_still_compared", 0, 0, 0, false, false, 1, 2, -1, 1, 4, Expected{true, Lay::ip_i, 1, 0, true, 4}},
    {"in_stride_2_pow_32_plus_1", 1, 0, 0, false, false, kBig, 1, -1, 0, 0, Expected{true, Lay::op_ii, 1, 0, false, 8}},
    {"ip_store_cb_only", 0, 0, 0, false, true, 1, 1, -1, 1, 5, Expected{true, Lay::ip_i, 0, 1, true, 5}},
    {"op_load_cb_strided", 1, 0, 3, true, false, 3, 1, 1, 1, 8, Expected{false, Lay::op_ii, 1, 1, true, 8}},
    {"ip_planar_cb_ignored", 0, 4, 4, true, true, 1, 1, -1, 0, 0, Expected{true, Lay::ip_p, 0, 0, false, 8}},
};

// For the tests that run once per member and set up their own nodes.
class BlockColumnShape : public RecordedMember<Member> {
  protected:
    const Member& member() const override { return GetParam(); }
};

// For the decision table: one test per pair of member and row, so a failure names both.
class BlockColumnDecision : public RecordedMember<std::tuple<Member, Row>> {
  protected:
    const Member& member() const override { return std::get<0>(GetParam()); }
};

// Lays the row over the default node and record, makes the call, and then checks either that
// nothing at all was recorded or that the one launch is the row's.
TEST_P(BlockColumnDecision, LaunchesTheRowsInstantiation) {
    const Row& row = std::get<1>(GetParam());
    testhost::NodeFields n = node();
    testhost::RecordFields r = record();
    row.apply(n, r);
    // Set separately because apply() belongs to the row's shared base, which has no large-twiddle
    // columns.
    n.large1D = row.large1D;
    n.large_twiddle_base = row.base;
    testhost::LaunchRecordImage image(n, r);
    const Recording seen = call(image);
    if (!row.expected) {
        EXPECT_TRUE(seen.pushes.empty() && seen.launches.empty()) << "nothing may be pushed or launched";
        // Must return here: the code below dereferences the optional, which is undefined when it
        // is empty.
        return;
    }
    expect_launch(seen, *row.expected, n, r);
}

INSTANTIATE_TEST_SUITE_P(Table, BlockColumnDecision, ::testing::Combine(::testing::ValuesIn(kMembers), ::testing::ValuesIn(kRows)),
                         [](const ::testing::TestParamInfo<std::tuple<Member, Row>>& info) {
                             // Gives names such as probe_single_large_base_4.
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// All 32 combinations of the Stockham shape in all five variants: 160 distinct
// instantiations, each the one its combination names.
TEST_P(BlockColumnShape, EveryInstantiationIsReachedByExactlyOneCombination) {
    // Node settings that reach each variant of the list: no table (whatever the
    // base), a staged base, or any other base for the base-8 one.
    struct Variant {
        // What the node is given, as opposed to kernel_base, which is what the kernel's name must
        // show.
        size_t large1D, base;
        bool used;
        size_t kernel_base;
    };
    std::vector<Variant> variants;
    // Walks the launch code's own list, so a variant added there is tried here too, and the fixed
    // counts at the end then fail until they are updated.
    for (const vantor::launch::LargeTwiddleVariant& v : vantor::launch::kLargeTwiddleVariants) {
        const bool staged = v.base >= 4 && v.base <= 6;
        // The unused variant gets large1D 0 with base 6, a base that would select a staged kernel
        // if it were read. A staged base 4 becomes {5, 4, true, 4}. The base-8 variant is asked
        // for with 2, which has no kernel of its own, and becomes {5, 2, true, 8}.
        variants.push_back({v.used ? size_t{5} : 0, !v.used ? size_t{6} : staged ? v.base : 2, v.used, v.base});
    }
    struct Layout {
        Lay lay;
        int32_t placement;
        uint32_t in_fmt, out_fmt;
    };
    const Layout layouts[] = {{Lay::ip_i, 0, 0, 0},  {Lay::ip_p, 0, 1, 1},  {Lay::op_ii, 1, 0, 0},
                              {Lay::op_ip, 1, 0, 1}, {Lay::op_pi, 1, 1, 0}, {Lay::op_pp, 1, 1, 1}};
    // A set, so two combinations that reach the same instantiation leave it smaller than the
    // number of launches.
    std::set<std::string> seen_names;
    size_t launches = 0;
    for (const Variant& v : variants)
        for (const Layout& lay : layouts)
            for (int sb : {0, 1})
                for (int cb : {0, 1}) {
                    // Callbacks count only when both ends are interleaved. With a planar end the
                    // launch would be the same as without callbacks, and its name would be counted
                    // twice. That leaves 6 layouts x 2 strides x 2 directions = 24 plain
                    // combinations and 2 x 2 x 2 = 8 with callbacks, the 32 per variant.
                    if (cb == 1 && lay.lay != Lay::ip_i && lay.lay != Lay::op_ii) continue;
                    for (bool forward : {true, false}) {
                        testhost::NodeFields n = node(lay.in_fmt, lay.out_fmt);
                        n.placement = lay.placement;
                        n.direction = forward ? -1 : 1;
                        // One non-unit stride is enough for bin 1, so the output stride stays 1.
                        n.in_stride = {sb == 0 ? size_t{1} : size_t{4}};
                        n.large1D = v.large1D;
                        n.large_twiddle_base = v.base;
                        testhost::RecordFields r = record();
                        if (cb == 1) r.load_cb_fn = fake(0x4100);
                        testhost::LaunchRecordImage image(n, r);
                        const Recording seen = call(image);
                        // Fatal, since the next line reads launches[0].
                        ASSERT_EQ(seen.launches.size(), 1u);
                        const std::string name = demangle(seen.launches[0].device_name);
                        EXPECT_EQ(name, expected_kernel(member(), {forward, lay.lay, sb, cb, v.used, v.kernel_base}));
                        seen_names.insert(name);
                        ++launches;
                    }
                }
    // 32 combinations times 5 variants. This count shows that the loops covered everything, the
    // next one that no two combinations shared a kernel.
    EXPECT_EQ(launches, 160u);
    EXPECT_EQ(seen_names.size(), 160u);
}

// An unsupported format ends the call before any stride, length or further
// field is followed.
TEST_P(BlockColumnShape, UnsupportedFormatsReadNothingFurther) {
    // An unsupported input format in place, an unsupported output format, two supported formats
    // that may not be mixed in place, and an input format with all bits set.
    for (auto [placement, in, out] : {std::tuple{0, 2u, 0u}, std::tuple{1, 0u, 5u}, std::tuple{0, 0u, 1u},
                                      std::tuple{1, kMinusOne, 0u}}) {
        testhost::NodeFields n = node(in, out);
        n.placement = placement;
        n.large1D = 1;
        testhost::LaunchRecordImage image(n, record());
        // The poisoned vectors point at memory that faults, so reading a stride or length too
        // early crashes the test instead of passing unseen.
        poison_vector(image, kInStrideAt);
        poison_vector(image, kOutStrideAt);
        poison_vector(image, kLengthAt);
        const Recording seen = call(image);
        EXPECT_TRUE(seen.pushes.empty() && seen.launches.empty());
    }
}

// A failed push: no stub call, no launch; the next call launches normally.
TEST_P(BlockColumnShape, FailedPushLaunchesNothing) {
    testhost::NodeFields n = node();
    // Must not be 0, or the base set next would not be looked at.
    n.large1D = 1;
    n.large_twiddle_base = 4;  // through the table of staged variants
    testhost::LaunchRecordImage image(n, record());
    expect_failed_push_launches_nothing(fn_, image.data());
}

// In place, buf_out has no effect on the launch; out of place, the stride
// vectors of the node are not the kernel's strides (those are in the device
// argument array): only element 0 is compared.
TEST_P(BlockColumnShape, InPlaceIgnoresTheOutputBuffers) {
    testhost::RecordFields r = record();
    // An address that faults when touched, so following an output buffer in an in-place call
    // cannot go unnoticed.
    r.buf_out[0] = guard_page();
    r.buf_out[1] = guard_page();
    testhost::LaunchRecordImage image(node(1, 4), r);
    const Recording seen = call(image);
    ASSERT_EQ(seen.launches.size(), 1u);
    // Formats 1 and 4 are both planar, so two buffers follow the 48 bytes of batch and callback
    // values that begin at 40: one at 88 and one at 96. Both must be the input's.
    EXPECT_EQ(arg_at<uintptr_t>(seen.launches[0], 88), 0x1100u);
    EXPECT_EQ(arg_at<uintptr_t>(seen.launches[0], 96), 0x1200u);
}

// Nodes the device argument array cannot describe, and stride vectors without
// an element 0, launch nothing (and push nothing: every push needs its stub
// call); dim 15 is the largest the array holds.
TEST_P(BlockColumnShape, RefusesNodesOutsideTheArgumentArray) {
    struct Case {
        const char* what;
        std::vector<size_t> length, in_stride, out_stride;
        // Also the expected number of pushes, as a refused node must be turned away before the
        // push.
        size_t launches;
    };
    // Dims 15 and 16 stand on either side of the limit. The empty out_stride is paired with an
    // in_stride of 1 because a non-unit input stride already settles the bin, and the output
    // stride might then not be looked at. One-element stride vectors suffice even for dim 15, as
    // only element 0 is compared.
    const Case cases[] = {
        {"dim 0", {}, {1}, {1}, 0},
        {"dim 16", std::vector<size_t>(16, 1), {1}, {1}, 0},
        {"empty in_stride", {100, 5}, {}, {1}, 0},
        {"empty out_stride after in_stride 1", {100, 5}, {1}, {}, 0},
        {"dim 15", std::vector<size_t>(15, 1), {1}, {1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testhost::NodeFields n = node();
        n.length = c.length;
        n.in_stride = c.in_stride;
        n.out_stride = c.out_stride;
        n.large1D = 1;
        testhost::LaunchRecordImage image(n, record());
        const Recording seen = call(image);
        EXPECT_EQ(seen.pushes.size(), c.launches);
        EXPECT_EQ(seen.launches.size(), c.launches);
    }
}

INSTANTIATE_TEST_SUITE_P(Members, BlockColumnShape, ::testing::ValuesIn(kMembers),
                         [](const ::testing::TestParamInfo<Member>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantor::testing
