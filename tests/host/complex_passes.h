// Complex passes through the exported first-generation Stockham launch
// functions, in place on device data, as the host library runs them between
// the real-data steps of a real transform. Used by the real-transform tests
// and the sample host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device_buffer.h"
#include "kernels/stockham/table.h"
#include "launch/types.h"
#include "record_builder.h"
#include "tests/kernels/common/launch_functions.h"
#include "twiddles.h"

namespace vantor::testhost {

// `batch` groups of transforms of length n, elements `stride` apart; the
// further dimensions of a group (lengths and strides, fastest first) and the
// distance between groups.
struct Pass {
    size_t n;
    size_t stride = 1;
    std::vector<size_t> outer_lengths = {}, outer_strides = {};
    size_t batch = 1;
    size_t dist = 0;
    int direction = -1;
};

inline const stockham::LengthRow* stockham_row(size_t n) {
    for (const auto& r : stockham::kLengths)
        if (r.length() == n) return &r;
    return nullptr;
}

// True when this build has the length: the pass then ran (and finished).
template <typename S>
bool run_pass(TUVEX_vector_type<S, 2u>* data, const Pass& p) {
    using T = TUVEX_vector_type<S, 2u>;
    const stockham::LengthRow* row = stockham_row(p.n);
    LaunchFunction* fn = row ? testing::find_launch_function(testing::stockham_launch_name(p.n, sizeof(S) == 8)) : nullptr;
    if (fn == nullptr) return false;
    std::vector<size_t> lengths{p.n}, strides{p.stride};
    size_t count = p.batch;
    for (size_t d = 0; d < p.outer_lengths.size(); ++d) {
        lengths.push_back(p.outer_lengths[d]);
        strides.push_back(p.outer_strides[d]);
        count *= p.outer_lengths[d];
    }
    const auto table = stockham_twiddles<S>(
        std::vector<size_t>(row->plan.radix, row->plan.radix + row->plan.passes));
    DeviceBuffer<T> twiddles(std::max<size_t>(table.size(), 1));
    twiddles.upload(table);
    KernelArgs args(lengths, strides, p.dist, strides, p.dist);
    NodeFields node;
    node.batch = p.batch;
    node.length = lengths;
    node.in_stride = strides;
    node.out_stride = strides;
    node.in_dist = node.out_dist = p.dist;
    node.direction = p.direction;
    node.placement = 0;
    node.twiddles = twiddles.get();
    node.kernel_args = args.device();
    RecordFields rec;
    rec.buf_in[0] = data;
    rec.grid[0] = static_cast<uint32_t>((count + row->plan.per_block - 1) / row->plan.per_block);
    rec.block[0] = row->workgroup;
    LaunchRecordImage image(node, rec);
    fn(image.data(), nullptr);
    tuvexDeviceSynchronize();
    return true;
}

}  // namespace vantor::testhost
