// A batch of large 1D transforms of 100 x 100 = 10,000 points on the CPU device,
// composed as the host library composes them: the length-100 block-column pass
// in place with the large twiddles (base 6, staged in workgroup memory), then
// the length-100 block-row pass to the output, each started through its
// exported launch function. Used by the throughput benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device_buffer.h"
#include "kernels/block/table.h"
#include "record_builder.h"
#include "twiddles.h"

void vantor_internal_dfn_sp_ci_ci_sbcc_100(const void*, void*);
void vantor_internal_dfn_dp_ci_ci_sbcc_100(const void*, void*);
void vantor_internal_dfn_sp_op_ci_ci_sbrc_100(const void*, void*);
void vantor_internal_dfn_dp_op_ci_ci_sbrc_100(const void*, void*);

namespace vantor::bench {

// S: float or double. `batch` transforms of 10,000 elements one after the other,
// interleaved; x[100 n1 + n2] in, X[k1 + 100 k2] out.
template <typename S>
class LargeTransform {
  public:
    using T = TUVEX_vector_type<S, 2u>;
    static constexpr size_t kLength = 10000;
    static constexpr size_t kBase = 6;

    explicit LargeTransform(size_t batch)
        : batch_(batch),
          column_twiddles_(99),
          row_twiddles_(99),
          large_(3 << kBase),
          column_args_({100, 100}, {100, 1}, kLength, {100, 1}, kLength),
          row_args_({100, 100}, {1, 100}, kLength, {100, 1}, kLength),
          data_(kLength * batch),
          out_(kLength * batch),
          column_image_(column_node(), column_record()),
          row_image_(row_node(), row_record()) {
        column_twiddles_.upload(twiddles(block::ColumnLength<100>::plan));
        row_twiddles_.upload(twiddles(block::RowLength<100>::plan));
        large_.upload(testhost::large_twiddles<S>(kLength, kBase, 3));
    }

    size_t length() const { return kLength; }
    size_t batch() const { return batch_; }
    void upload(const std::vector<T>& host) { data_.upload(host); }
    std::vector<T> download() const { return out_.download(); }

    // Queues both passes on the default stream; returns without waiting.
    void launch() const {
        columns()(column_image_.data(), nullptr);
        rows()(row_image_.data(), nullptr);
    }

  private:
    static constexpr bool kSingle = sizeof(S) == sizeof(float);
    static LaunchFunction* columns() {
        return kSingle ? &vantor_internal_dfn_sp_ci_ci_sbcc_100 : &vantor_internal_dfn_dp_ci_ci_sbcc_100;
    }
    static LaunchFunction* rows() {
        return kSingle ? &vantor_internal_dfn_sp_op_ci_ci_sbrc_100 : &vantor_internal_dfn_dp_op_ci_ci_sbrc_100;
    }
    static std::vector<T> twiddles(const engine::PassPlan& p) {
        return testhost::stockham_twiddles<S>(std::vector<size_t>(p.radix, p.radix + p.passes));
    }

    testhost::NodeFields node(const testhost::KernelArgs& args, const std::vector<size_t>& in_stride,
                              const std::vector<size_t>& out_stride) const {
        testhost::NodeFields n;
        n.batch = batch_;
        n.length = {100, 100};
        n.in_stride = in_stride;
        n.out_stride = out_stride;
        n.direction = -1;
        n.precision = kSingle ? 0 : 1;
        n.kernel_args = args.device();
        return n;
    }
    // The columns n2 of x[100 n1 + n2]: elements 100 apart, neighbours adjacent.
    testhost::NodeFields column_node() const {
        testhost::NodeFields n = node(column_args_, {100, 1}, {100, 1});
        n.placement = 0;
        n.twiddles = column_twiddles_.get();
        n.large1D = kLength;
        n.large_twiddle_base = kBase;
        n.large_twiddles = large_.get();
        return n;
    }
    testhost::RecordFields column_record() const {
        testhost::RecordFields r;
        r.buf_in[0] = data_.get();
        r.grid[0] = static_cast<uint32_t>(100 / block::ColumnLength<100>::columns * batch_);
        r.block[0] = block::ColumnLength<100>::workgroup;
        return r;
    }
    // The rows k1, output k2 of row k1 at k1 + 100 k2.
    testhost::NodeFields row_node() const {
        testhost::NodeFields n = node(row_args_, {1, 100}, {100, 1});
        n.placement = 1;
        n.twiddles = row_twiddles_.get();
        return n;
    }
    testhost::RecordFields row_record() const {
        using Row = block::RowLength<100>;
        testhost::RecordFields r;
        r.buf_in[0] = data_.get();
        r.buf_out[0] = out_.get();
        r.grid[0] = static_cast<uint32_t>(100 / Row::rows * batch_);
        r.block[0] = Row::workgroup;
        r.lds_bytes = static_cast<uint32_t>(Row::rows * 100 * sizeof(T));
        return r;
    }

    size_t batch_;
    testhost::DeviceBuffer<T> column_twiddles_, row_twiddles_, large_;
    testhost::KernelArgs column_args_, row_args_;
    testhost::DeviceBuffer<T> data_, out_;
    testhost::LaunchRecordImage column_image_, row_image_;
};

}  // namespace vantor::bench
