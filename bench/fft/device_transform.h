// A batch of in-place forward 1D transforms of one single-kernel length on
// the CPU device, set up the way the host library sets up a kernel step
// (twiddle table, device argument array, launch record) and started through the
// exported launch function. Used by the throughput benchmark and the accuracy
// table.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/fft/stockham_members.h"
#include "device_buffer.h"
#include "record_builder.h"
#include "twiddles.h"

namespace vantor::bench {

// S: float or double. `batch` transforms of `length` elements lie one after the
// other (unit stride, distance = length), interleaved.
template <typename S>
class DeviceTransform {
  public:
    using T = TUVEX_vector_type<S, 2u>;

    DeviceTransform(size_t length, size_t batch)
        : row_(row_of(length)),
          launch_(launch_function_of<S>(length)),
          batch_(batch),
          twiddles_(std::max<size_t>(length, 2) - 1),
          args_({length}, {1}, length, {1}, length),
          data_(length * batch),
          image_(node_fields(), record_fields()) {
        twiddles_.upload(testhost::stockham_twiddles<S>(
            std::vector<size_t>(row_.plan.radix, row_.plan.radix + row_.plan.passes)));
    }

    size_t length() const { return row_.length(); }
    size_t batch() const { return batch_; }
    T* data() const { return data_.get(); }
    void upload(const std::vector<T>& host) { data_.upload(host); }
    std::vector<T> download() const { return data_.download(); }

    // Queues the transforms on the default stream, as the host library's plan
    // step would; returns without waiting.
    void launch() const { launch_(image_.data(), nullptr); }

    // What launch() calls: the exported launch function and the filled record.
    LaunchFunction* launch_function() const { return launch_; }
    const void* record() const { return image_.data(); }

  private:
    // What the launch takes from the length's table, of either generation.
    struct Row {
        engine::PassPlan plan;
        uint32_t workgroup;
        size_t length() const { return plan.n; }
    };
    static Row row_of(size_t length) {
        if (const size_t k = unit_of(length); k < stockham::kLengthCount)
            return {stockham::kLengths[k].plan, stockham::kLengths[k].workgroup};
        if (const size_t k = second_generation_row_of(length); k < stockham2::kSbrrCount)
            return {stockham2::kSbrr[k].plan, stockham2::kSbrr[k].workgroup};
        throw std::invalid_argument("no kernel of length " + std::to_string(length));
    }

    testhost::NodeFields node_fields() const {
        testhost::NodeFields node =
            testhost::dense_forward_node({row_.length()}, batch_, sizeof(S) == sizeof(float) ? 0 : 1);
        node.twiddles = twiddles_.get();
        node.kernel_args = args_.device();
        return node;
    }

    testhost::RecordFields record_fields() const {
        testhost::RecordFields rec;
        rec.buf_in[0] = data_.get();
        const size_t per_block = row_.plan.per_block;
        rec.grid[0] = static_cast<uint32_t>((batch_ + per_block - 1) / per_block);
        rec.block[0] = row_.workgroup;
        return rec;
    }

    const Row row_;
    LaunchFunction* launch_;
    size_t batch_;
    testhost::DeviceBuffer<T> twiddles_;
    testhost::KernelArgs args_;
    testhost::DeviceBuffer<T> data_;
    testhost::LaunchRecordImage image_;
};

}  // namespace vantor::bench
