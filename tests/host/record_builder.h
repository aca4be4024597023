// Builds the host library's LaunchRecord and PlanNode, byte by byte, from this
// test host's own table of offsets (never from the library's structs, so an
// offset mistake on either side shows), and the device argument array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tuvex/runtime.h"

namespace vantor::testhost {

// What a test wants in the node; every field the system may read.
struct NodeFields {
    size_t batch = 1;
    std::vector<size_t> length;
    std::vector<size_t> in_stride;
    std::vector<size_t> out_stride;
    size_t in_dist = 0;
    size_t out_dist = 0;
    int32_t direction = -1;
    int32_t placement = 0;
    int32_t precision = 0;
    uint32_t in_array_type = 0;
    uint32_t out_array_type = 0;
    size_t large1D = 0;
    size_t large_twiddle_base = 0;
    int32_t scheme = 0;
    size_t bluestein_length = 0;
    const void* twiddles = nullptr;
    const void* large_twiddles = nullptr;
    const size_t* kernel_args = nullptr;
};

// The node of `batch` dense transforms of `lengths` (fastest first), forward,
// in place, interleaved: unit element stride, each higher stride the product of
// the lengths below it, the transforms one after the other. Twiddles and
// device argument array left null.
NodeFields dense_forward_node(const std::vector<size_t>& lengths, size_t batch, int32_t precision);

// What a test wants in the record.
struct RecordFields {
    void* buf_in[2] = {nullptr, nullptr};
    void* buf_out[2] = {nullptr, nullptr};
    ituvexStream_t stream = nullptr;
    uint32_t grid[3] = {1, 1, 1};
    uint32_t block[3] = {1, 1, 1};
    uint32_t lds_bytes = 0;
    std::string arch_name = "pexant:vorpel-";
    void* load_cb_fn = nullptr;
    void* load_cb_data = nullptr;
    uint32_t load_cb_lds_bytes = 0;
    void* store_cb_fn = nullptr;
    void* store_cb_data = nullptr;
};

// Byte offsets of the host library's layout, written down here independently.
namespace offsets {
inline constexpr size_t kRecordBytes = 1024;  // the host's record is larger than what is read
inline constexpr size_t kNodeBytes = 320;
}  // namespace offsets

// One filled record and its node. Bytes the system must not read are filled
// with a pattern; the vectors' third pointer (end of storage) is garbage.
class LaunchRecordImage {
  public:
    LaunchRecordImage(const NodeFields& node, const RecordFields& rec);
    LaunchRecordImage(const LaunchRecordImage&) = delete;
    LaunchRecordImage& operator=(const LaunchRecordImage&) = delete;

    // The record as a launch function receives it.
    const void* data() const { return record_.data(); }
    std::byte* record_bytes() { return record_.data(); }
    std::byte* node_bytes() { return node_.data(); }

  private:
    std::vector<std::byte> record_;
    std::vector<std::byte> node_;
    std::vector<size_t> length_, in_stride_, out_stride_;
};

// The device argument array of a node: lengths at 0, input strides from 16
// (distance at 16 + dim), output strides from 32 (distance at 32 + dim). Lives in
// device memory; freed on destruction.
class KernelArgs {
  public:
    KernelArgs(const std::vector<size_t>& lengths, const std::vector<size_t>& in_strides, size_t in_dist,
               const std::vector<size_t>& out_strides, size_t out_dist);
    ~KernelArgs();
    KernelArgs(const KernelArgs&) = delete;
    KernelArgs& operator=(const KernelArgs&) = delete;

    const size_t* device() const { return device_; }

  private:
    size_t* device_ = nullptr;
};

}  // namespace vantor::testhost
