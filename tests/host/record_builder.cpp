// Fills record and node images at the host library's offsets.
#include "record_builder.h"

#include <cstring>
#include <stdexcept>

namespace vantor::testhost {
namespace {

// Lays out a launch record and its node as raw bytes and uploads the array of lengths, strides and
// distances to the device. The LaunchRecordImage constructor fills both images with the pattern
// below, then writes the fields one by one through bounds-checked copies. The record's first eight
// bytes point at the node image, and the node's vector fields point into copies held by the same
// object, so what is launched is valid only while that object lives. KernelArgs owns its device
// memory separately and must outlive any node that carries its pointer.
constexpr std::byte kUnreadPattern{0xA5};

template <typename V>
void put(std::vector<std::byte>& image, size_t offset, const V& value) {
    // The whole field must fit, not just its first byte: an 8-byte value at 904 ends at 912,
    // inside the 1024-byte record.
    if (offset + sizeof(V) > image.size()) throw std::logic_error("field beyond the image");
    std::memcpy(image.data() + offset, &value, sizeof(V));
}

// A vector is three pointers: first, one past the last, end of storage.
void put_vector(std::vector<std::byte>& image, size_t offset, const std::vector<size_t>& v) {
    // Only pointers into v are stored, so v must outlive the image and must not reallocate. An
    // empty v gives equal first and end pointers, which reads as size 0.
    const size_t* first = v.data();
    put(image, offset, first);
    put(image, offset + 8, first + v.size());
    put(image, offset + 16, static_cast<uintptr_t>(0xDEADBEEFCAFEF00Dull));  // never read
}

}  // namespace

LaunchRecordImage::LaunchRecordImage(const NodeFields& n, const RecordFields& r)
    : record_(offsets::kRecordBytes, kUnreadPattern),
      node_(offsets::kNodeBytes, kUnreadPattern),
      length_(n.length),
      in_stride_(n.in_stride),
      out_stride_(n.out_stride) {
    put(node_, 0, n.batch);
    // The members are used here, not n's vectors, because n may be a temporary. Each vector takes
    // 24 bytes: 16 to 39, 40 to 63 and 64 to 87, so in_dist follows at 88.
    put_vector(node_, 16, length_);
    put_vector(node_, 40, in_stride_);
    put_vector(node_, 64, out_stride_);
    put(node_, 88, n.in_dist);
    put(node_, 96, n.out_dist);
    put(node_, 120, n.direction);
    put(node_, 124, n.placement);
    put(node_, 128, n.precision);
    put(node_, 132, n.in_array_type);
    put(node_, 136, n.out_array_type);
    put(node_, 144, n.large1D);
    put(node_, 152, n.large_twiddle_base);
    put(node_, 200, n.scheme);
    put(node_, 216, n.bluestein_length);
    put(node_, 224, n.twiddles);
    put(node_, 232, n.large_twiddles);
    put(node_, 240, n.kernel_args);

    // node_ is never resized after this, so the address stored in the record stays good.
    const void* node = node_.data();
    put(record_, 0, node);
    put(record_, 8, r.buf_in[0]);
    put(record_, 16, r.buf_in[1]);
    put(record_, 24, r.buf_out[0]);
    put(record_, 32, r.buf_out[1]);
    put(record_, 40, r.stream);
    // Packed 4-byte values: grid at 48, 52 and 56, block at 60, 64 and 68, ending where lds_bytes
    // starts at 72.
    for (int i = 0; i < 3; ++i) put(record_, 48 + 4 * i, r.grid[i]);
    for (int i = 0; i < 3; ++i) put(record_, 60 + 4 * i, r.block[i]);
    put(record_, 72, r.lds_bytes);
    // The name's space runs from 476 to 872, where load_cb_fn begins. 395 characters plus the
    // terminator fill it exactly.
    if (r.arch_name.size() >= 396) throw std::logic_error("arch name too long");
    std::memcpy(record_.data() + 476, r.arch_name.c_str(), r.arch_name.size() + 1);
    put(record_, 872, r.load_cb_fn);
    put(record_, 880, r.load_cb_data);
    put(record_, 888, r.load_cb_lds_bytes);
    put(record_, 896, r.store_cb_fn);
    put(record_, 904, r.store_cb_data);
}

NodeFields dense_forward_node(const std::vector<size_t>& lengths, size_t batch, int32_t precision) {
    NodeFields node;
    node.batch = batch;
    node.length = lengths;
    size_t stride = 1;
    for (size_t n : lengths) {
        // The stride is stored before it is multiplied. Lengths {4, 3} give strides {1, 4} and
        // leave 12, the distance to the next transform.
        node.in_stride.push_back(stride);
        stride *= n;
    }
    node.out_stride = node.in_stride;
    node.in_dist = node.out_dist = stride;
    node.direction = -1;
    node.placement = 0;
    node.precision = precision;
    return node;
}

KernelArgs::KernelArgs(const std::vector<size_t>& lengths, const std::vector<size_t>& in_strides, size_t in_dist,
                       const std::vector<size_t>& out_strides, size_t out_dist) {
    const size_t dim = lengths.size();
    // With 15 dimensions the input distance lands at 31, the last slot before the output strides.
    // A 16th would push it onto the first output stride and the output distance past the end.
    if (dim > 15 || in_strides.size() < dim || out_strides.size() < dim)
        throw std::logic_error("device argument array holds at most 15 dimensions");
    // Zeroed so that slots beyond dim reach the device as 0 rather than stack contents.
    size_t host[48] = {};
    for (size_t i = 0; i < dim; ++i) {
        host[i] = lengths[i];
        host[16 + i] = in_strides[i];
        host[32 + i] = out_strides[i];
    }
    host[16 + dim] = in_dist;
    host[32 + dim] = out_dist;
    void* p = nullptr;
    if (tuvexMalloc(&p, sizeof host) != tuvexSuccess) throw std::bad_alloc();
    tuvexMemcpy(p, host, sizeof host, tuvexMemcpyHostToDevice);
    device_ = static_cast<size_t*>(p);
}

KernelArgs::~KernelArgs() { tuvexFree(device_); }

}  // namespace vantor::testhost
