// Runs one Stockham or block-column step through an exported launch function
// on the shared sentinel-filled step buffers, with guarded twiddle tables, and
// reads back every transform, every stray write and every callback call. Used
// by the Stockham and block-column tests of both generations and by the
// suites of all kernel families.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "guarded_buffer.h"
#include "kernels/block/table.h"
#include "kernels/common/launch_functions.h"
#include "kernels/common/step_buffers.h"
#include "kernels/stockham/table.h"
#include "kernels/stockham2/table.h"
#include "record_builder.h"
#include "reference.h"
#include "tuvex/runtime.h"
#include "twiddles.h"

namespace vantor::testing {

using testhost::CplxL;

// Where the transforms lie: the placement rule of the device argument array,
// computed here on its own. lengths[0] is the transform length.
struct Geometry {
    std::vector<size_t> lengths;
    std::vector<size_t> in_strides;  // one per dimension
    size_t in_dist = 0;
    std::vector<size_t> out_strides;
    size_t out_dist = 0;
    size_t batch = 1;

    size_t count() const {
        size_t c = batch;
        for (size_t d = 1; d < lengths.size(); ++d) c *= lengths[d];
        return c;
    }
    // Element n of transform g.
    size_t position(size_t g, size_t n, const std::vector<size_t>& s, size_t dist) const {
        size_t at = 0;
        for (size_t d = 1; d < lengths.size(); ++d) {
            at += (g % lengths[d]) * s[d];
            g /= lengths[d];
        }
        return at + g * dist + n * s[0];
    }
    size_t in_position(size_t g, size_t n) const { return position(g, n, in_strides, in_dist); }
    size_t out_position(size_t g, size_t n) const { return position(g, n, out_strides, out_dist); }

    // A contiguous batch of `batch` transforms of length n.
    static Geometry contiguous(size_t n, size_t batch) { return {{n}, {1}, n, {1}, n, batch}; }
};

struct StepCase {
    size_t length = 1;
    bool double_precision = false;
    int direction = -1;
    bool in_place = true;
    Side in = Side::interleaved;
    Side out = Side::interleaved;
    Geometry geometry;
    size_t surplus_groups = 0;  // workgroups launched beyond the transform count
    uint32_t extra_threads = 0;  // threads per workgroup beyond the kernels' workgroup size
    // Launch geometry written down by the test; 0 takes it from the length table.
    uint32_t grid = 0, block = 0;
    bool load_callback = false;
    bool store_callback = false;
    bool null_twiddles = false;
    // Fills the table entries of pass 0 (never to be read) with NaN.
    bool poison_pass0_twiddles = false;
    // Non-zero: element 0 of both stride sections of the device argument array,
    // where the node's strides say 1 (a unit-stride kernel must not read it).
    size_t unit_stride_junk = 0;
    // A block-column step: the length's block-column launch function, whose
    // transforms are the columns along dimension 1 (lengths[1] of them per row),
    // C neighbouring ones per workgroup.
    bool block_column = false;
    // Block-column steps: non-zero multiplies result k of column c by
    // exp(-+2 pi i c k / large1D), read from a table of levels of
    // 2^large_twiddle_base entries, large_twiddle_levels of them (0: as many as
    // the largest exponent needs, and at least the three a staged base copies).
    // The table ends where readable memory ends.
    size_t large1D = 0;
    size_t large_twiddle_base = 8;
    size_t large_twiddle_levels = 0;
    unsigned seed = 1;
    // Changes the random input of transform g before it is stored (a tone, a NaN).
    std::function<void(size_t g, std::vector<CplxL>& signal)> shape_input;
};

// Every first-generation length, ascending.
inline std::vector<size_t> all_lengths() {
    std::vector<size_t> v;
    for (const auto& row : stockham::kLengths) v.push_back(row.length());
    return v;
}

// What a single-kernel Stockham length or a block-column length of either
// generation launches with: its plan (radices in pass order, t, B or C) and
// workgroup size, from its table.
struct StockhamRow {
    engine::PassPlan plan;
    uint32_t workgroup;

    size_t length() const { return plan.n; }
};

inline StockhamRow row_of(size_t length, bool block_column = false) {
    if (block_column) {
        for (const auto& r : stockham2::kSbcc)
            if (r.length() == length) return {r.plan, r.workgroup};
        for (const auto& r : block::kColumnLengths)
            if (r.length() == length) return {r.plan, r.workgroup};
        throw std::invalid_argument("not a block-column length: " + std::to_string(length));
    }
    for (const auto& r : stockham::kLengths)
        if (r.length() == length) return {r.plan, r.workgroup};
    for (const auto& r : stockham2::kSbrr)
        if (r.length() == length) return {r.plan, r.workgroup};
    throw std::invalid_argument("not a Stockham length: " + std::to_string(length));
}

inline std::vector<size_t> radices_of(const StockhamRow& row) {
    return std::vector<size_t>(row.plan.radix, row.plan.radix + row.plan.passes);
}

template <typename S>
StepResult run_step_as(const StepCase& step) {
    using T = TUVEX_vector_type<S, 2u>;
    LaunchFunction* fn = find_launch_function(step.block_column
                                                  ? block_column_launch_name(step.length, step.double_precision)
                                                  : stockham_launch_name(step.length, step.double_precision));
    if (fn == nullptr) return {};

    // In place, the output lies where the input does.
    Geometry geo = step.geometry;
    if (step.in_place) geo.out_strides = geo.in_strides, geo.out_dist = geo.in_dist;
    const StockhamRow row = row_of(step.length, step.block_column);
    const size_t n = step.length, count = geo.count();
    if (geo.lengths.empty() || geo.lengths[0] != n) throw std::invalid_argument("geometry of another length");

    // Element i of transform g, on either side.
    StepPositions positions;
    positions.in.resize(count);
    positions.out.resize(count);
    for (size_t g = 0; g < count; ++g)
        for (size_t i = 0; i < n; ++i) {
            positions.in[g].push_back(geo.in_position(g, i));
            positions.out[g].push_back(geo.out_position(g, i));
        }
    StepBuffers<S> buffers(step.in, step.out, step.in_place, std::move(positions), step.seed, step.shape_input);

    // The tables end where readable memory ends: a read past them faults.
    auto table = testhost::stockham_twiddles<S>(radices_of(row));
    if (step.poison_pass0_twiddles)
        for (size_t i = 0; i + 1 < row.plan.radix[0] && i < table.size(); ++i)
            table[i] = {std::numeric_limits<S>::quiet_NaN(), std::numeric_limits<S>::quiet_NaN()};
    const testhost::GuardedBuffer<T> twiddles(table);
    std::vector<T> large_table;
    if (step.large1D != 0) {
        size_t most = 0;  // the largest exponent, column x frequency
        if (geo.lengths.size() > 1) most = (geo.lengths[1] - 1) * (n - 1);
        large_table = testhost::large_twiddles<S>(step.large1D, step.large_twiddle_base,
                                                  step.large_twiddle_levels, most);
    }
    const testhost::GuardedBuffer<T> large_twiddles(large_table);
    std::vector<size_t> device_in_strides = geo.in_strides, device_out_strides = geo.out_strides;
    if (step.unit_stride_junk != 0 && geo.in_strides[0] == 1 && geo.out_strides[0] == 1)
        device_in_strides[0] = device_out_strides[0] = step.unit_stride_junk;
    testhost::KernelArgs args(geo.lengths, device_in_strides, geo.in_dist, device_out_strides, geo.out_dist);

    testhost::NodeFields node;
    node.batch = geo.batch;
    node.length = geo.lengths;
    node.in_stride = geo.in_strides;
    node.out_stride = geo.out_strides;
    node.direction = step.direction;
    node.placement = step.in_place ? 0 : 1;
    node.precision = step.double_precision ? 1 : 0;
    node.in_array_type = step.in == Side::planar ? 1 : 0;
    node.out_array_type = step.out == Side::planar ? 1 : 0;
    node.twiddles = step.null_twiddles ? nullptr : twiddles.get();
    node.large1D = step.large1D;
    node.large_twiddle_base = step.large_twiddle_base;
    node.large_twiddles = large_twiddles.get();
    node.kernel_args = args.device();

    testhost::RecordFields rec;
    // Callback shared memory asked for, never given: shared_mem stays null.
    buffers.fill_record(rec, step.load_callback, step.store_callback, 512);
    // Block columns: the groups of C neighbouring columns of every row.
    const size_t per_block = row.plan.per_block;
    const bool columns = step.block_column && geo.lengths.size() > 1 && geo.lengths[1] != 0;
    const size_t units = columns ? geo.lengths[1] : count;
    const size_t rows = columns ? count / geo.lengths[1] : 1;
    rec.grid[0] = static_cast<uint32_t>((units + per_block - 1) / per_block * rows + step.surplus_groups);
    rec.block[0] = row.workgroup + step.extra_threads;
    if (step.grid != 0) rec.grid[0] = step.grid;
    if (step.block != 0) rec.block[0] = step.block;

    testhost::LaunchRecordImage image(node, rec);
    fn(image.data(), nullptr);
    tuvexDeviceSynchronize();

    StepResult result = buffers.finish(step.load_callback, step.store_callback);
    if (step.large1D != 0) {
        result.large1D = step.large1D;
        for (size_t g = 0; g < count; ++g) result.columns.push_back(geo.lengths.size() > 1 ? g % geo.lengths[1] : 0);
    }
    return result;
}

inline StepResult run_step(const StepCase& step) {
    return step.double_precision ? run_step_as<double>(step) : run_step_as<float>(step);
}

// What transform g of a step must hold: the long-double DFT of its input, and
// for a block column with large twiddles, result k times exp(-+2 pi i c k / S).
inline std::vector<CplxL> expected_output(const StepResult& r, size_t g, int direction) {
    std::vector<CplxL> ref = testhost::reference_dft(r.input[g], direction);
    if (r.large1D != 0)
        for (size_t k = 0; k < ref.size(); ++k)
            ref[k] *= testhost::root_of_unity(r.columns[g] * k, r.large1D, direction);
    return ref;
}

// Relative L2 error of all transforms of a step against the long-double reference.
inline long double step_error(const StepResult& r, int direction) {
    std::vector<CplxL> actual, expected;
    for (size_t g = 0; g < r.input.size(); ++g) {
        auto ref = expected_output(r, g, direction);
        expected.insert(expected.end(), ref.begin(), ref.end());
        actual.insert(actual.end(), r.output[g].begin(), r.output[g].end());
    }
    return testhost::relative_l2(actual, expected);
}

}  // namespace vantor::testing
