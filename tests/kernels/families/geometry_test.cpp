// The single-kernel families on the edges of their data model, one table for
// all: partial, surplus and missing workgroups, batch bounds, several
// dimensions with padded strides, element strides and transposed layouts,
// callbacks alone or ignored, partial column groups, large twiddles at the end
// of their table, length 1, non-finite data, workgroups one thread too large,
// host threads launching at once; and (as sound behaviour outside the callers'
// contract) zero lengths, no planes, run-time lengths other than the kernel's
// and columns past the last one. Every case runs on sentinel-filled buffers
// through the exported launch function, on the fast executor and again, bit
// for bit, on the checking one (a whole run of the program on the checking
// executor has nothing to add to the table).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "member_step.h"
#include "tuvex/control.h"

namespace vantor::testing {
namespace {

enum class Precisions { single, dbl, both };

struct GeometryCase {
    const char* name;
    std::function<MemberStep()> make;
    Precisions precisions = Precisions::both;
    // Transforms the launch computes; the others must keep their values.
    size_t transformed = std::numeric_limits<size_t>::max();
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

// A 1D single-kernel step of length n, `batch` contiguous transforms, changed by `f`.
template <typename F>
std::function<MemberStep()> single_kernel(size_t n, size_t batch, F f) {
    return [=] {
        StepCase s;
        s.length = n;
        s.geometry = Geometry::contiguous(n, batch);
        s.seed = static_cast<unsigned>(n) + 11;
        f(s);
        return MemberStep(s);
    };
}
std::function<MemberStep()> single_kernel(size_t n, size_t batch) {
    return single_kernel(n, batch, [](StepCase&) {});
}

// A block-column step of length n; `f` sets its columns.
template <typename F>
std::function<MemberStep()> block_columns(size_t n, F f) {
    return [=] {
        StepCase s;
        s.length = n;
        s.block_column = true;
        s.seed = static_cast<unsigned>(n) + 11;
        f(s);
        return MemberStep(s);
    };
}
// {N, columns}: the columns side by side, a column's elements a row apart.
Geometry columns_side_by_side(size_t n, size_t columns, size_t batch) {
    return {{n, columns}, {columns, 1}, n * columns, {columns, 1}, n * columns, batch};
}

// A 2D step of `batch` dense N1 x N2 planes, changed by `f`.
template <typename F>
std::function<MemberStep()> planes(size_t n1, size_t n2, size_t batch, F f) {
    return [=] {
        PlaneCase c;
        c.n1 = n1;
        c.n2 = n2;
        c.geometry = PlaneGeometry::dense(n1, n2, batch);
        f(c);
        return MemberStep(c);
    };
}

const GeometryCase kCases[] = {
    // First-generation single kernels. Here and below the launch geometry is
    // written out, not read from the tables. B = 9: two workgroups of 243
    // threads, the second with 4 of its 9 slots busy.
    {"stockham_len81_batch13_partial_workgroup", single_kernel(81, 13, [](StepCase& s) { s.grid = 2, s.block = 243; })},
    // W = 255 (not 256), B = 85.
    {"stockham_len18_batch86", single_kernel(18, 86, [](StepCase& s) { s.grid = 2, s.block = 255; })},
    // t = 1 and B = 128, yet two passes through LDS.
    {"stockham_len26_batch129", single_kernel(26, 129, [](StepCase& s) { s.grid = 2, s.block = 128; })},
    // The largest workgroups: 3888 with 324 threads, 3456 with 288; B = 1.
    {"stockham_len3888_two_workgroups", single_kernel(3888, 2, [](StepCase& s) { s.grid = 2, s.block = 324; })},
    {"stockham_len3456_two_workgroups", single_kernel(3456, 2, [](StepCase& s) { s.grid = 2, s.block = 288; })},
    {"stockham_len1080_w36", single_kernel(1080, 1, [](StepCase& s) { s.grid = 1, s.block = 36; })},
    // 15 transforms; transform 7 starts at 2 x 170 + 857 = 1197, elements 2 apart.
    {"stockham_len81_dim2_strided",
     single_kernel(81, 3, [](StepCase& s) { s.geometry = {{81, 5}, {2, 170}, 857, {2, 170}, 857, 3}; })},
    {"stockham_len81_dim4", single_kernel(81, 2, [](StepCase& s) {
         s.geometry = {{81, 2, 3, 2}, {1, 100, 250, 800}, 2000, {1, 100, 250, 800}, 2000, 2};
     })},
    // The launch shape does not limit dimensions below 16.
    {"stockham_len8_dim5_out_of_place", single_kernel(8, 2, [](StepCase& s) {
         s.in_place = false;
         s.geometry = {{8, 2, 1, 3, 2}, {1, 8, 16, 16, 48}, 96, {1, 9, 18, 18, 54}, 108, 2};
     })},
    // B = 1: six workgroups, one transform each.
    {"stockham_len1024_dim3", single_kernel(1024, 1, [](StepCase& s) {
         s.geometry = {{1024, 2, 3}, {1, 1024, 2048}, 6144, {1, 1024, 2048}, 6144, 1};
     })},
    {"stockham_len1_in_place", single_kernel(1, 70)},
    {"stockham_len1_out_of_place", single_kernel(1, 70, [](StepCase& s) { s.in_place = false; })},
    {"stockham_len1_in_place_callbacks",
     single_kernel(1, 70, [](StepCase& s) { s.load_callback = s.store_callback = true; })},
    {"stockham_len81_only_load_callback", single_kernel(81, 10, [](StepCase& s) { s.load_callback = true; })},
    {"stockham_len81_only_store_callback", single_kernel(81, 10, [](StepCase& s) { s.store_callback = true; })},
    {"stockham_len1024_only_store_callback_out_of_place", single_kernel(1024, 2, [](StepCase& s) {
         s.in_place = false;
         s.store_callback = true;
     })},
    {"stockham_len1024_interleaved_to_planar_strides_2_3", single_kernel(1024, 2, [](StepCase& s) {
         s.in_place = false;
         s.out = Side::planar;
         s.geometry = {{1024}, {2}, 2100, {3}, 3100, 2};
     })},
    {"stockham_len1024_planar_to_interleaved_strides_3_2", single_kernel(1024, 2, [](StepCase& s) {
         s.in_place = false;
         s.in = Side::planar;
         s.geometry = {{1024}, {3}, 3100, {2}, 2100, 2};
     })},
    {"stockham_len150_planar_in_place_stride_4", single_kernel(150, 13, [](StepCase& s) {
         s.in = s.out = Side::planar;
         s.geometry = {{150}, {4}, 601, {4}, 601, 13};
     })},
    // Interleaved transforms: element stride = batch, distance 1.
    {"stockham_len64_interleaved_transforms",
     single_kernel(64, 5, [](StepCase& s) { s.geometry = {{64}, {5}, 1, {5}, 1, 5}; })},
    // Surplus workgroups write nothing: with B > 1 and with B = 1.
    {"stockham_len81_surplus_workgroups", single_kernel(81, 13, [](StepCase& s) { s.surplus_groups = 3; })},
    {"stockham_len1024_surplus_workgroups", single_kernel(1024, 2, [](StepCase& s) { s.surplus_groups = 2; })},
    {"stockham_len13_surplus_workgroups", single_kernel(13, 5, [](StepCase& s) { s.surplus_groups = 1; })},
    {"stockham_len4096_double_surplus_workgroup", single_kernel(4096, 1, [](StepCase& s) { s.surplus_groups = 1; }),
     Precisions::dbl},
    // Single-pass kernels never read the twiddle table.
    {"stockham_len13_null_twiddles", single_kernel(13, 3, [](StepCase& s) { s.null_twiddles = true; })},
    {"stockham_len10_null_twiddles_backward", single_kernel(10, 3, [](StepCase& s) {
         s.null_twiddles = true;
         s.direction = 1;
     })},
    // The table entries of pass 0 are never read.
    {"stockham_len4096_pass0_twiddles_unread",
     single_kernel(4096, 1, [](StepCase& s) { s.poison_pass0_twiddles = true; })},
    {"stockham_len26_pass0_twiddles_unread", single_kernel(26, 3, [](StepCase& s) { s.poison_pass0_twiddles = true; })},
    {"stockham_len3840_pass0_twiddles_unread", single_kernel(3840, 1, [](StepCase& s) {
         s.poison_pass0_twiddles = true;
         s.direction = 1;
     })},

    // Second-generation single kernels. 33 transforms of B = 32: the second
    // workgroup has one.
    {"sbrr_len24_second_workgroup_holds_one_transform",
     single_kernel(24, 33, [](StepCase& s) { s.grid = 2, s.block = 256; })},
    {"sbrr_len9_workgroup_of_255", single_kernel(9, 86, [](StepCase& s) { s.grid = 2, s.block = 255; })},
    {"sbrr_len160_twelve_per_workgroup", single_kernel(160, 25, [](StepCase& s) { s.grid = 3, s.block = 192; })},
    {"sbrr_len48_sixteen_threads_per_transform", single_kernel(48, 9, [](StepCase& s) { s.grid = 3, s.block = 64; })},
    {"sbrr_len88_workgroup_of_55", single_kernel(88, 11, [](StepCase& s) { s.grid = 3, s.block = 55; })},
    {"sbrr_len336_one_per_workgroup", single_kernel(336, 3, [](StepCase& s) { s.grid = 3, s.block = 56; })},
    {"sbrr_len648_one_per_workgroup", single_kernel(648, 2, [](StepCase& s) { s.grid = 2, s.block = 216; })},
    {"sbrr_len720_one_per_workgroup", single_kernel(720, 2, [](StepCase& s) { s.grid = 2, s.block = 240; })},
    {"sbrr_len960_one_per_workgroup", single_kernel(960, 2, [](StepCase& s) { s.grid = 2, s.block = 160; })},
    // Surplus workgroups touch nothing, with B > 1 and with B = 1.
    {"sbrr_len24_surplus_workgroups", single_kernel(24, 40, [](StepCase& s) { s.surplus_groups = 3; })},
    {"sbrr_len960_surplus_workgroups", single_kernel(960, 1, [](StepCase& s) { s.surplus_groups = 2; })},
    // No transforms at all: batch 0, or (outside the contract) a zero length,
    // which must not divide by zero.
    {"sbrr_len24_batch_0", single_kernel(24, 0, [](StepCase& s) { s.grid = 2, s.block = 256; })},
    {"sbrr_len24_zero_length", single_kernel(24, 3, [](StepCase& s) {
         s.geometry = {{24, 0}, {1, 24}, 24, {1, 24}, 24, 3}, s.grid = 2, s.block = 256;
     })},
    // Padded strides and distances in two to four dimensions.
    {"sbrr_len22_dim2_padded",
     single_kernel(22, 4, [](StepCase& s) { s.geometry = {{22, 3}, {1, 25}, 80, {1, 25}, 80, 4}; })},
    {"sbrr_len45_dim3_out_of_place", single_kernel(45, 2, [](StepCase& s) {
         s.in_place = false;
         s.geometry = {{45, 2, 3}, {1, 50, 110}, 340, {2, 100, 210}, 650, 2};
     })},
    {"sbrr_len84_dim4", single_kernel(84, 2, [](StepCase& s) {
         s.geometry = {{84, 2, 3, 2}, {1, 100, 250, 800}, 2000, {1, 100, 250, 800}, 2000, 2};
     })},
    // Element strides 2 in and 3 out, interleaved to planar and back.
    {"sbrr_len30_interleaved_to_planar_strides_2_3", single_kernel(30, 27, [](StepCase& s) {
         s.in_place = false;
         s.out = Side::planar;
         s.geometry = {{30}, {2}, 61, {3}, 95, 27};
     })},
    {"sbrr_len120_planar_to_interleaved_strides_3_2", single_kernel(120, 7, [](StepCase& s) {
         s.in_place = false;
         s.in = Side::planar;
         s.geometry = {{120}, {3}, 361, {2}, 245, 7};
     })},
    {"sbrr_len56_planar_in_place_stride_4", single_kernel(56, 33, [](StepCase& s) {
         s.in = s.out = Side::planar;
         s.geometry = {{56}, {4}, 230, {4}, 230, 33};
     })},
    // One callback alone; the other side is a plain access.
    {"sbrr_len60_only_load_callback", single_kernel(60, 11, [](StepCase& s) { s.load_callback = true; })},
    {"sbrr_len60_only_store_callback_out_of_place", single_kernel(60, 11, [](StepCase& s) {
         s.in_place = false;
         s.store_callback = true;
     })},
    {"sbrr_len343_callbacks_dim2_strided", single_kernel(343, 2, [](StepCase& s) {
         s.geometry = {{343, 3}, {2, 700}, 2200, {2, 700}, 2200, 2};
         s.load_callback = s.store_callback = true;
     })},
    // A grid of one workgroup for more work: its B transforms are computed, the
    // rest keep their values.
    {"sbrr_len24_grid_below_the_transforms", single_kernel(24, 64, [](StepCase& s) { s.grid = 1; }), Precisions::both,
     32},

    // Block columns. Columns not a multiple of C: the last group of each row is
    // partial and the positions past the last column keep their values.
    {"sbcc_len50_27_columns", block_columns(50, [](StepCase& s) { s.geometry = columns_side_by_side(50, 27, 2); })},
    {"sbcc_len81_19_columns", block_columns(81, [](StepCase& s) { s.geometry = columns_side_by_side(81, 19, 1); })},
    {"sbcc_len200_13_columns", block_columns(200, [](StepCase& s) { s.geometry = columns_side_by_side(200, 13, 2); })},
    {"sbcc_len64_one_column",
     block_columns(64, [](StepCase& s) { s.geometry = {{64, 1}, {1, 64}, 70, {1, 64}, 70, 3}; })},
    // 20 columns of C = 16, batch 2: four workgroups; element stride L1 + 1.
    {"sbcc_len64_20_columns_strided", block_columns(64, [](StepCase& s) {
         s.geometry = {{64, 20}, {21, 1}, 64 * 21, {21, 1}, 64 * 21, 2};
     })},
    {"sbcc_len128_dim3_out_of_place", block_columns(128, [](StepCase& s) {
         s.in_place = false;
         s.geometry = {{128, 40, 3}, {41, 1, 41 * 128 + 7}, 3 * (41 * 128 + 7) + 11,
                       {1, 131, 131 * 40 + 3}, 3 * (131 * 40 + 3) + 5, 2};
     })},
    {"sbcc_len256_surplus_workgroups", block_columns(256, [](StepCase& s) {
         s.geometry = columns_side_by_side(256, 12, 2), s.surplus_groups = 3;
     })},
    {"sbcc_len50_callbacks_on_a_partial_group", block_columns(50, [](StepCase& s) {
         s.geometry = columns_side_by_side(50, 27, 1);
         s.load_callback = s.store_callback = true;
     })},
    {"sbcc_len81_planar_to_interleaved", block_columns(81, [](StepCase& s) {
         s.in_place = false;
         s.in = Side::planar;
         s.geometry = {{81, 19}, {20, 1}, 81 * 20, {1, 82}, 82 * 19, 2};
     })},
    // No columns at all (outside the contract): nothing to divide by, nothing touched.
    {"sbcc_len64_zero_columns", block_columns(64, [](StepCase& s) {
         s.geometry = {{64, 0}, {1, 64}, 64, {1, 64}, 64, 2}, s.grid = 3, s.block = 128;
     })},
    {"sbcc_len64_zero_third_length", block_columns(64, [](StepCase& s) {
         s.geometry = {{64, 16, 0}, {16, 1, 1024}, 1024, {16, 1, 1024}, 1024, 2}, s.grid = 3;
     })},
    // Large twiddles with the largest exponents each base's table holds:
    // 63 x 63 < 4096 (base 4), 127 x 255 < 32768 (5), 1299 x 199 < 262144 (6),
    // three levels of base 8.
    {"sbcc_len64_base4_exponents_up_to_3969", block_columns(64, [](StepCase& s) {
         s.geometry = columns_side_by_side(64, 64, 1);
         s.large1D = 4096, s.large_twiddle_base = 4;
     })},
    {"sbcc_len256_base5_exponents_up_to_32385", block_columns(256, [](StepCase& s) {
         s.geometry = columns_side_by_side(256, 128, 1);
         s.large1D = 32768, s.large_twiddle_base = 5;
     })},
    {"sbcc_len200_base6_exponents_up_to_258501", block_columns(200, [](StepCase& s) {
         s.geometry = columns_side_by_side(200, 1300, 1);
         s.large1D = 262144, s.large_twiddle_base = 6;
     })},
    {"sbcc_len128_base8_three_levels", block_columns(128, [](StepCase& s) {
         s.geometry = columns_side_by_side(128, 2000, 1);
         s.large1D = 253875, s.large_twiddle_base = 8;
     })},
    // 5 columns of C = 25 with a one-level base-8 table (S = 250): the slots
    // past the last column would need exponents up to 24 x 49 = 1176, past the
    // table's end; they skip the large-twiddle multiply (outside the contract's
    // letter, which would read there).
    {"sbcc_len50_columns_past_the_last_read_no_large_twiddles", block_columns(50, [](StepCase& s) {
         s.geometry = columns_side_by_side(50, 5, 2);
         s.large1D = 250, s.large_twiddle_base = 8, s.large_twiddle_levels = 1;
     })},
    // One workgroup for 40 columns: its C = 16 columns are computed, the rest
    // keep their values.
    {"sbcc_len64_grid_below_the_columns", block_columns(64, [](StepCase& s) {
         s.geometry = {{64, 40}, {40, 1}, 64 * 40, {40, 1}, 64 * 40, 1}, s.grid = 1;
     }),
     Precisions::both, 16},

    // 2D. dim 3, third length 3: plane 5 lies at 2 s[2] + 1 s[3], on each side its own.
    {"twod_8x9_dim3_planes_by_third_length_then_batch", planes(8, 9, 2, [](PlaneCase& c) {
         c.in_place = false;
         c.geometry = {{3}, {1, 8, 80}, 250, {1, 9, 90}, 300, 2};
     }),
     Precisions::single},
    // Rows along s[1] = 1 and elements along s[0] = N2: an s[0], s[1] mix-up shows.
    {"twod_8x9_transposed_planes",
     planes(8, 9, 3, [](PlaneCase& c) { c.geometry = {{}, {9, 1}, 72, {9, 1}, 72, 3}; }), Precisions::single},
    {"twod_9x8_transposed_planes",
     planes(9, 8, 3, [](PlaneCase& c) { c.geometry = {{}, {8, 1}, 72, {8, 1}, 72, 3}; }), Precisions::single},
    // The node's host strides select the unit stride class; the kernel's element
    // stride is 2 all the same.
    {"twod_8x32_unit_class_element_stride_2", planes(8, 32, 2, [](PlaneCase& c) {
         c.host_stride0 = 1;
         c.geometry = {{}, {2, 16}, 512, {2, 16}, 512, 2};
     }),
     Precisions::single},
    {"twod_128x9_double_unit_class_element_stride_3_out_of_place", planes(128, 9, 1, [](PlaneCase& c) {
         c.in_place = false;
         c.host_stride0 = 1;
         c.geometry = {{}, {3, 400}, 3600, {1, 128}, 1152, 1};
     }),
     Precisions::dbl},
    // Input read with gaps, output dense.
    {"twod_16x25_planar_to_interleaved_backward_gapped_input", planes(16, 25, 2, [](PlaneCase& c) {
         c.in_place = false;
         c.in = Side::planar;
         c.direction = 1;
         c.geometry = {{}, {2, 32}, 800, {1, 16}, 400, 2};
     }),
     Precisions::single},
    {"twod_25x9_in_place_strided",
     planes(25, 9, 2, [](PlaneCase& c) { c.geometry = {{}, {3, 76}, 700, {3, 76}, 700, 2}; }), Precisions::single},
    {"twod_243x4_interleaved_to_planar_double", planes(243, 4, 2, [](PlaneCase& c) {
         c.in_place = false;
         c.out = Side::planar;
     }),
     Precisions::dbl},
    // Callbacks on one side: the other side is a plain access (the default).
    {"twod_25x4_only_load_callback", planes(25, 4, 3, [](PlaneCase& c) { c.load_callback = true; }),
     Precisions::single},
    {"twod_4x25_only_store_callback_out_of_place", planes(4, 25, 3, [](PlaneCase& c) {
         c.in_place = false;
         c.store_callback = true;
     }),
     Precisions::single},
    {"twod_9x243_both_callbacks_strided", planes(9, 243, 1, [](PlaneCase& c) {
         c.load_callback = c.store_callback = true;
         c.in_place = false;
         c.geometry = PlaneGeometry::strided(9, 243, 1);
     }),
     Precisions::single},
    // Planar layouts have no callback variant: the callbacks are never called.
    {"twod_16x16_planar_callbacks_ignored", planes(16, 16, 2, [](PlaneCase& c) {
         c.in = c.out = Side::planar;
         c.load_callback = c.store_callback = true;
     }),
     Precisions::single},
    {"twod_64x27_planar_to_interleaved_callbacks_ignored", planes(64, 27, 1, [](PlaneCase& c) {
         c.in_place = false;
         c.in = Side::planar;
         c.load_callback = c.store_callback = true;
     }),
     Precisions::single},
    // The grid decides how many planes are transformed.
    {"twod_9x9_grid_below_planes", planes(9, 9, 4, [](PlaneCase& c) { c.grid = 2; }), Precisions::single, 2},
    // Outside the contract. Workgroups beyond the planes write nothing.
    {"twod_8x9_surplus_workgroups", planes(8, 9, 4, [](PlaneCase& c) {
         c.change_node = [](std::vector<size_t>&, size_t& batch) { batch = 2; };
         c.grid = 4;
     }),
     Precisions::single, 2},
    {"twod_32x81_surplus_workgroups_dim3", planes(32, 81, 1, [](PlaneCase& c) {
         c.geometry = {{2}, {1, 32, 2600}, 8000, {1, 32, 2600}, 8000, 2};
         c.change_node = [](std::vector<size_t>&, size_t& batch) { batch = 1; };
         c.grid = 4;
     }),
     Precisions::single, 2},
    // No planes (batch 0, or a third length 0): no workgroup touches memory.
    {"twod_4x4_batch_0", planes(4, 4, 2, [](PlaneCase& c) {
         c.change_node = [](std::vector<size_t>&, size_t& batch) { batch = 0; };
         c.grid = 2;
     }),
     Precisions::single, 0},
    {"twod_27x9_third_length_0", planes(27, 9, 2, [](PlaneCase& c) {
         c.geometry = {{2}, {1, 27, 243}, 486, {1, 27, 243}, 486, 1};
         c.change_node = [](std::vector<size_t>& lengths, size_t&) { lengths[2] = 0; };
     }),
     Precisions::single, 0},
    // One dimension: no planes.
    {"twod_16x8_dim_1", planes(16, 8, 2, [](PlaneCase& c) {
         c.change_node = [](std::vector<size_t>& lengths, size_t&) { lengths.resize(1); };
     }),
     Precisions::single, 0},
    // Four dimensions: every dimension above the second places the planes, the
    // batch distance at s[4].
    {"twod_9x16_dim4", planes(9, 16, 2, [](PlaneCase& c) {
         c.in_place = false;
         c.geometry = {{3, 2}, {1, 9, 150, 460}, 1000, {1, 10, 170, 520}, 1100, 2};
     }),
     Precisions::single},
    // The kernels keep to their pair's lengths whatever lengths[0] and lengths[1] say.
    {"twod_8x9_run_time_lengths_ignored", planes(8, 9, 2, [](PlaneCase& c) {
         c.change_node = [](std::vector<size_t>& lengths, size_t&) { lengths[0] = lengths[1] = 64; };
     }),
     Precisions::single},
};

// The transforms before `transformed` within the bound of the reference, each
// on its own; the others as they were; nothing outside them written.
void expect_own_transforms(const MemberStep& step, const StepResult& r,
                           size_t transformed = std::numeric_limits<size_t>::max()) {
    expect_own_elements_only(r);
    const long double limit = bound(step);
    for (size_t g = 0; g < r.input.size(); ++g) {
        if (g < transformed)
            EXPECT_LE(testhost::relative_l2(r.output[g], expected(step, r, g)), limit) << "transform " << g;
        else
            EXPECT_TRUE(r.output[g] == r.input[g]) << "transform " << g << " lies beyond the work and changed";
    }
}

class KernelGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(KernelGeometry, TransformsOnlyTheirOwnElements) {
    if (tuvexctl_checking()) GTEST_SKIP() << "each case is compared bit for bit with the checking executor's";
    const GeometryCase& c = GetParam();
    for (bool dp : {false, true}) {
        if (c.precisions != Precisions::both && dp != (c.precisions == Precisions::dbl)) continue;
        SCOPED_TRACE(dp ? "double" : "single");
        MemberStep step = c.make();
        change(step, [&](auto& s) { s.double_precision = dp; });
        const StepResult fast = run(step);
        if (!fast.launched) GTEST_SKIP() << launch_name(step) << " not built";
        expect_own_transforms(step, fast, c.transformed);
        // The same bits are the same transforms; what the bits leave out is
        // the input side and the callback calls.
        SCOPED_TRACE("checking executor");
        const StepResult checked = run(step, true, points(step) + (dp ? 1 : 0));
        expect_own_elements_only(checked);
        EXPECT_TRUE(checked.raw_output == fast.raw_output)
            << "the checking executor (random work-item order) computes other bits";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KernelGeometry, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GeometryCase>& info) { return info.param.name; });

// Length 1 in place without callbacks: the data stay bit for bit as they were.
TEST(StockhamLengthOne, InPlaceLeavesTheDataAsTheyAre) {
    StepCase step = std::get<StepCase>(single_kernel(1, 70)());
    step.shape_input = [](size_t g, std::vector<CplxL>& x) {
        if (g == 3) x[0] = {std::numeric_limits<long double>::quiet_NaN(), -0.0L};
    };
    const StepResult r = run_step(step);
    if (!r.launched) GTEST_SKIP() << "length 1 not built";
    EXPECT_EQ(r.stray_writes, 0u);
    for (size_t g = 0; g < r.input.size(); ++g) {
        if (g == 3) {
            EXPECT_TRUE(std::isnan(r.output[g][0].real()));
            EXPECT_TRUE(std::signbit(r.output[g][0].imag()));
        } else {
            EXPECT_EQ(r.output[g], r.input[g]);
        }
    }
}

// Radix 2 has no sine term: length 2 backward equals forward bit for bit.
TEST(StockhamLengthTwo, BackwardEqualsForward) {
    for (bool dp : {false, true}) {
        StepCase step = std::get<StepCase>(single_kernel(2, 100)());
        step.double_precision = dp;
        step.in_place = false;
        const StepResult fwd = run_step(step);
        if (!fwd.launched) GTEST_SKIP() << "length 2 not built";
        step.direction = 1;
        const StepResult back = run_step(step);
        EXPECT_EQ(fwd.output, back.output);
    }
}

// A NaN in one transform spreads through that transform only: a transform of
// the second workgroup (a column of the second group, a second plane) holds it.
struct NonFiniteCase {
    const char* name;
    std::function<MemberStep()> make;
    size_t victim;
};

void PrintTo(const NonFiniteCase& c, std::ostream* os) { *os << c.name; }

// Up to five transforms; the NaN in the first of the second workgroup.
NonFiniteCase nan_in_second_workgroup(const char* name, size_t n) {
    const size_t per_block = row_of(n).plan.per_block;
    return {name, single_kernel(n, std::min<size_t>(2 * per_block + 1, 5)), std::min<size_t>(per_block, 4)};
}

const NonFiniteCase kNonFinite[] = {
    nan_in_second_workgroup("stockham_len7", 7),
    nan_in_second_workgroup("stockham_len26", 26),
    nan_in_second_workgroup("stockham_len81", 81),
    nan_in_second_workgroup("stockham_len1024", 1024),
    nan_in_second_workgroup("sbrr_len160", 160),
    // C = 16: column 16 opens the second group.
    {"sbcc_len64", block_columns(64, [](StepCase& s) { s.geometry = columns_side_by_side(64, 20, 1); }), 16},
    {"twod_8x9", planes(8, 9, 3, [](PlaneCase&) {}), 1},
};

class KernelNonFinite : public ::testing::TestWithParam<NonFiniteCase> {};

TEST_P(KernelNonFinite, NanStaysInItsTransform) {
    const NonFiniteCase& c = GetParam();
    for (bool dp : {false, true}) {
        SCOPED_TRACE(dp ? "double" : "single");
        MemberStep step = c.make();
        const size_t middle = points(step) / 2;
        change(step, [&](auto& s) {
            s.double_precision = dp;
            s.shape_input = [&](size_t g, std::vector<CplxL>& x) {
                if (g == c.victim) x[middle] = {std::numeric_limits<long double>::quiet_NaN(), 0};
            };
        });
        const StepResult r = run(step);
        if (!r.launched) GTEST_SKIP() << launch_name(step) << " not built";
        EXPECT_EQ(r.stray_writes, 0u);
        ASSERT_GT(r.output.size(), c.victim);
        const long double limit = bound(step);
        for (size_t g = 0; g < r.output.size(); ++g) {
            if (g == c.victim) {
                for (const CplxL& v : r.output[g]) EXPECT_TRUE(std::isnan(v.real()) || std::isnan(v.imag()));
            } else {
                EXPECT_LE(testhost::relative_l2(r.output[g], expected(step, r, g)), limit) << "transform " << g;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SomeMembers, KernelNonFinite, ::testing::ValuesIn(kNonFinite),
                         [](const ::testing::TestParamInfo<NonFiniteCase>& info) { return info.param.name; });

// Every kernel declares its member's W as its largest workgroup: one thread
// more is refused by the runtime and changes nothing (length 18: 255, not 256).
TEST(KernelWorkgroups, OneThreadMoreThanTheWorkgroupIsRefused) {
    for (const Member& m : all_members())
        for (bool dp : {false, true}) {
            if (dp && !m.has_double) continue;
            SCOPED_TRACE(member_name(m) + (dp ? " double" : " single"));
            MemberStep step = step_of(m);
            change(step, [&](auto& s) { s.double_precision = dp; });
            if (auto* s = std::get_if<StepCase>(&step)) s->extra_threads = 1;
            else std::get<PlaneCase>(step).block = m.workgroup + 1;
            const uint64_t refused = tuvexctl_fault_count(tuvexctlFaultBlockTooLarge);
            const StepResult r = run(step);
            if (!r.launched) continue;
            EXPECT_EQ(tuvexctl_fault_count(tuvexctlFaultBlockTooLarge), refused + 1);
            EXPECT_EQ(r.stray_writes, 0u);
            EXPECT_TRUE(r.output == r.input) << "a refused launch changes nothing";
        }
}

// Launch functions keep no state: host threads launching at once, each its own
// member, all get their own transforms.
TEST(KernelConcurrency, ManyHostThreadsLaunchAtOnce) {
    std::vector<std::function<MemberStep()>> makers;
    for (size_t n : {7, 64, 81, 100, 243, 1000, 2187, 4096}) makers.push_back(single_kernel(n, 3));
    makers.push_back(single_kernel(160, 3));
    makers.push_back(block_columns(64, [](StepCase& s) { s.geometry = columns_side_by_side(64, 20, 1); }));
    makers.push_back(planes(8, 9, 3, [](PlaneCase&) {}));
    std::vector<MemberStep> steps;
    for (size_t i = 0; i < 2 * makers.size(); ++i) {
        steps.push_back(makers[i / 2]());
        change(steps.back(), [&](auto& s) {
            s.double_precision = i % 2 == 1;
            s.direction = i % 4 < 2 ? -1 : 1;
            s.seed = static_cast<unsigned>(i + 1);
        });
    }
    std::vector<StepResult> results(steps.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < steps.size(); ++i) threads.emplace_back([&, i] { results[i] = run(steps[i]); });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(launch_name(steps[i]));
        if (!results[i].launched) continue;
        expect_own_transforms(steps[i], results[i]);
    }
}

}  // namespace
}  // namespace vantor::testing
