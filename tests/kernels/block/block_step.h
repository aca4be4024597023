// Runs one block-row or block-column step through an exported launch function
// on sentinel-filled device buffers, on the fast executor or on the checking one
// in random work-item order, and reads back every transform, every stray write
// and every callback call. Where the transforms lie is the test's own account
// (placement.h), never the kernels'.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "device_buffer.h"
#include "kernels/common/sides.h"
#include "kernels/common/launch_functions.h"
#include "record_builder.h"
#include "reference.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"
#include "twiddles.h"

namespace vantor::testing {

// One transform of a step: where its elements are read and its outputs written.
struct Transform {
    std::vector<size_t> in;
    std::vector<size_t> out;
    size_t column = 0;  // block column: the index along dimension 1
};

struct BlockStep {
    std::string launch;  // the exported launch function
    bool double_precision = false;
    int direction = -1;
    int32_t placement = 1;  // 0: in place (block column; the block-row shape ignores it)
    Side in = Side::interleaved;
    Side out = Side::interleaved;
    bool load_callback = false;
    bool store_callback = false;
    // The device argument array: lengths, and each stride section with the batch
    // distance at element dim (values the kernel must not read may be junk).
    std::vector<size_t> lengths;
    std::vector<size_t> in_strides;   // dim + 1 elements
    std::vector<size_t> out_strides;  // dim + 1 elements
    size_t batch = 1;
    // Element 0 of the node's stride vectors, which the launch compares with 1
    // (0: the device array's element 0); the kernels read the device array.
    size_t node_stride0 = 0;
    uint32_t grid = 0, block = 0, lds_bytes = 0;
    // The twiddle table: the Stockham table of `radices` (NaN in the entries of
    // pass 0, which no pass reads); with `real_post` also the factors
    // exp(-i pi k / N) at N + k, 0 < k < ceil(N / 2), and NaN at the entries N - 1
    // and N, which are never read either.
    std::vector<size_t> radices;
    bool real_post = false;
    // Large twiddles: the node's large1D (0: none) and base, and a table of
    // `large_twiddle_levels` levels for the base the kernels use (4, 5 or 6 as
    // given, 8 for any other).
    size_t large1D = 0, large_twiddle_base = 0, large_twiddle_levels = 0;
    std::vector<Transform> transforms;
    bool checking = false;  // the checking executor, work-items in random order
    unsigned seed = 1;      // of the data (and of the order)
    std::function<void(size_t t, std::vector<CplxL>& signal)> shape_input;
    // When set, the input at each position instead of random data (a step that
    // continues another one's result).
    std::function<CplxL(size_t position)> input_at;
    bool keep_output_array = false;  // fill BlockResult::output_array
};

struct BlockResult {
    bool launched = false;
    std::vector<std::vector<CplxL>> input;   // per transform, as stored
    std::vector<std::vector<CplxL>> output;  // per transform, at its output positions
    size_t stray_writes = 0;                 // positions that changed and hold no output (input side included)
    std::vector<unsigned char> raw_output;   // the output arrays' bytes
    std::vector<CplxL> output_array;         // keep_output_array: the whole output side, position by position
    size_t load_miscounts = 0, store_miscounts = 0, bad_callback_calls = 0;
    uint64_t faults = 0;                     // launches the runtime refused, divergent barriers
};

inline uint64_t fault_total() {
    uint64_t total = 0;
    for (int f = 0; f < tuvexctlFaultCount; ++f) total += tuvexctl_fault_count(static_cast<tuvexctlFault>(f));
    return total;
}

template <typename S>
std::vector<TUVEX_vector_type<S, 2u>> step_twiddles(const BlockStep& step) {
    using T = TUVEX_vector_type<S, 2u>;
    std::vector<T> table = testhost::stockham_twiddles<S>(step.radices);
    const S nan = std::numeric_limits<S>::quiet_NaN();
    for (size_t i = 0; i + 1 < step.radices.at(0) && i < table.size(); ++i) table[i] = T{nan, nan};
    if (step.real_post) {
        const size_t n = table.size() + 1;
        table.resize(n + (n + 1) / 2, T{nan, nan});
        const long double pi = 3.141592653589793238462643383279502884L;
        for (size_t k = 1; k < (n + 1) / 2; ++k)
            table[n + k] = {static_cast<S>(std::cos(pi * k / n)), static_cast<S>(-std::sin(pi * k / n))};
        table[n - 1] = T{nan, nan};
    }
    if (table.empty()) table.resize(1);
    return table;
}

template <typename S>
BlockResult run_block_step_as(const BlockStep& step) {
    using T = TUVEX_vector_type<S, 2u>;
    BlockResult result;
    LaunchFunction* fn = find_launch_function(step.launch);
    if (fn == nullptr) return result;
    result.launched = true;

    const bool in_place = step.placement == 0;
    size_t in_span = 1, out_span = 1;
    for (const Transform& t : step.transforms) {
        for (size_t p : t.in) in_span = std::max(in_span, p + 1);
        for (size_t p : t.out) out_span = std::max(out_span, p + 1);
    }
    // A few elements past the last position, so that an overrun shows.
    in_span += 8;
    out_span += 8;
    if (in_place) in_span = out_span = std::max(in_span, out_span);

    SideArrays<S> in(step.in, in_span);
    std::unique_ptr<SideArrays<S>> separate_out;
    if (!in_place) separate_out = std::make_unique<SideArrays<S>>(step.out, out_span);
    SideArrays<S>& out = in_place ? in : *separate_out;

    result.input.resize(step.transforms.size());
    for (size_t t = 0; t < step.transforms.size(); ++t) {
        const Transform& tr = step.transforms[t];
        auto signal = testhost::random_signal(tr.in.size(), step.seed * 7919u + static_cast<unsigned>(t));
        if (step.input_at)
            for (size_t i = 0; i < tr.in.size(); ++i) signal[i] = step.input_at(tr.in[i]);
        if (step.shape_input) step.shape_input(t, signal);
        for (size_t i = 0; i < tr.in.size(); ++i) {
            in.set(tr.in[i], signal[i]);
            result.input[t].push_back(in.get(tr.in[i]));
        }
    }
    in.upload();
    if (!in_place) out.upload();  // sentinel only

    const auto table = step_twiddles<S>(step);
    testhost::DeviceBuffer<T> twiddles(table.size());
    twiddles.upload(table);
    std::unique_ptr<testhost::DeviceBuffer<T>> large;
    if (step.large_twiddle_levels > 0) {
        const size_t base = step.large_twiddle_base >= 4 && step.large_twiddle_base <= 6 ? step.large_twiddle_base : 8;
        const auto large_table = testhost::large_twiddles<S>(step.large1D, base, step.large_twiddle_levels);
        large = std::make_unique<testhost::DeviceBuffer<T>>(large_table.size());
        large->upload(large_table);
    }
    const size_t dim = step.lengths.size();
    testhost::KernelArgs args(step.lengths, step.in_strides, step.in_strides.at(dim), step.out_strides,
                              step.out_strides.at(dim));

    CallbackLog log;
    log.reset(in.ptr(0), in_span, out.ptr(0), out_span);

    testhost::NodeFields node;
    node.batch = step.batch;
    node.length = step.lengths;
    node.in_stride.assign(step.in_strides.begin(), step.in_strides.begin() + dim);
    node.out_stride.assign(step.out_strides.begin(), step.out_strides.begin() + dim);
    if (step.node_stride0 != 0) node.in_stride.at(0) = node.out_stride.at(0) = step.node_stride0;
    node.direction = step.direction;
    node.placement = step.placement;
    node.precision = step.double_precision ? 1 : 0;
    node.in_array_type = step.in == Side::planar ? 1 : 0;
    node.out_array_type = step.out == Side::planar ? 1 : 0;
    node.large1D = step.large1D;
    node.large_twiddle_base = step.large_twiddle_base;
    node.twiddles = twiddles.get();
    node.large_twiddles = large ? large->get() : nullptr;
    node.kernel_args = args.device();

    testhost::RecordFields rec;
    rec.buf_in[0] = in.ptr(0);
    rec.buf_in[1] = in.ptr(1);
    rec.buf_out[0] = out.ptr(0);
    rec.buf_out[1] = out.ptr(1);
    rec.grid[0] = step.grid;
    rec.block[0] = step.block;
    rec.lds_bytes = step.lds_bytes;
    if (step.load_callback) rec.load_cb_fn = reinterpret_cast<void*>(&test_load_callback<T>);
    if (step.store_callback) rec.store_cb_fn = reinterpret_cast<void*>(&test_store_callback<T>);
    rec.load_cb_data = &log;
    rec.store_cb_data = &log;
    rec.load_cb_lds_bytes = 512;  // asked for, never given: shared_mem stays null

    testhost::LaunchRecordImage image(node, rec);
    const uint64_t faults_before = fault_total();
    // A program run as a whole on the checking executor stays on it.
    const bool switch_executor = step.checking && !tuvexctl_checking();
    if (switch_executor) {
        tuvexctl_set_checking(1);
        tuvexctl_set_order(tuvexctlOrderRandom, step.seed);
    }
    fn(image.data(), nullptr);
    tuvexDeviceSynchronize();
    if (switch_executor) {
        tuvexctl_set_checking(0);
        tuvexctl_set_order(tuvexctlOrderInOrder, 0);
    }
    result.faults = fault_total() - faults_before;

    std::vector<bool> is_output(out_span, false), is_input(in_span, false);
    for (const Transform& t : step.transforms) {
        for (size_t p : t.out) is_output[p] = true;
        for (size_t p : t.in) is_input[p] = true;
    }
    const std::vector<bool> changed = out.download_and_diff();
    for (size_t at = 0; at < out_span; ++at)
        if (changed[at] && !is_output[at]) ++result.stray_writes;
    if (!in_place) {
        for (bool c : in.download_and_diff()) result.stray_writes += c ? 1 : 0;
    }
    result.output.resize(step.transforms.size());
    for (size_t t = 0; t < step.transforms.size(); ++t)
        for (size_t p : step.transforms[t].out) result.output[t].push_back(out.get(p));
    result.raw_output = out.bytes();
    if (step.keep_output_array)
        for (size_t at = 0; at < out_span; ++at) result.output_array.push_back(out.get(at));

    if (step.load_callback) result.load_miscounts = log.load_miscounts(is_input);
    if (step.store_callback) result.store_miscounts = log.store_miscounts(is_output);
    result.bad_callback_calls = log.bad_calls;
    return result;
}

inline BlockResult run_block_step(const BlockStep& step) {
    return step.double_precision ? run_block_step_as<double>(step) : run_block_step_as<float>(step);
}

// 2 eps (max(1, log2 N) + extra): the Stockham passes' bound, with `extra` for
// what a step adds (the real post-processing, the large-twiddle product).
inline long double block_error_bound(size_t n, bool double_precision, long double extra = 0) {
    const long double eps = double_precision ? std::ldexp(1.0L, -53) : std::ldexp(1.0L, -24);
    return 2 * eps * (std::max(1.0L, std::log2(static_cast<long double>(n))) + extra);
}

}  // namespace vantor::testing
