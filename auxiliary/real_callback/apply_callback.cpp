// Source unit apply_callback: the kernel that loads every real element through
// the user's load callback and stores it back through the store callback, in
// both precisions, its kernel table and the launch function.
#include "auxiliary/real_callback/apply_callback.h"

#include <cstdint>
#include <tuple>

#include "auxiliary/common/spans.h"
#include "kernels/engine/element_access.h"
#include "launch/enums.h"
#include "launch/records.h"
#include "launch/types.h"
#include "tuvex/kernel_descriptor.h"
#include "tuvex/launch_stub.h"
#include "tuvex/phases.h"

namespace vantor::real_callback {

// Threads per workgroup of every launch, which is also the kernel's largest
// workgroup.
inline constexpr uint32_t kBlock = 64;

}  // namespace vantor::real_callback

// Workgroup (x, r, b) handles elements 64x to 64x + 63 (those below len0) of row
// r of transform b; rows are contiguous. Both accesses follow the callback rule
// (a null pointer: the default, which reads or writes the element itself).
template <typename R>
TUVEX_KERNEL void apply_real_callback_kernel(size_t len0, size_t stride, R* buffer, size_t dist, void* load_cb_fn,
                                             void* load_cb_data, unsigned int load_cb_lds_bytes, void* store_cb_fn,
                                             void* store_cb_data) {
    tuvex::Group g = tuvex::this_group();
    const vantor::aux::Span s = vantor::aux::span_below(g, len0);
    const uint64_t first = s.transform * dist + s.row * stride + s.first;
    g.each(s.count, [&](uint64_t i) {
        const uint64_t offset = first + i;
        const R v = vantor::engine::load_through_callback<R>(buffer, offset, load_cb_fn, load_cb_data);
        vantor::engine::store_through_callback<R>(buffer, offset, v, store_cb_fn, store_cb_data);
    });
}

template <typename R>
TUVEX_STUB void TUVEX_STUB_NAME(apply_real_callback_kernel)(size_t len0, size_t stride, R* buffer, size_t dist,
                                                            void* load_cb_fn, void* load_cb_data,
                                                            unsigned int load_cb_lds_bytes, void* store_cb_fn,
                                                            void* store_cb_data) {
    tuvex::launch_from_stub(reinterpret_cast<const void*>(&TUVEX_STUB_NAME(apply_real_callback_kernel)<R>), len0,
                            stride, buffer, dist, load_cb_fn, load_cb_data, load_cb_lds_bytes, store_cb_fn,
                            store_cb_data);
}

namespace vantor::real_callback {
namespace {

template <typename R>
constexpr auto record() {
    return tuvex::KernelRecord<&apply_real_callback_kernel<R>, &TUVEX_STUB_NAME(apply_real_callback_kernel)<R>,
                               tuvex::Form::phases>(0, kBlock, true);
}

// Grid (workgroups along a row, rows, transforms), each count cut to 32 bits.
template <typename R>
void launch(const launch::LaunchRecord& rec, const launch::PlanNode& node, size_t stride, uint64_t rows) {
    const uint64_t len0 = node.length[0];
    const tuvexDim3 grid{static_cast<uint32_t>(((len0 - 1) >> 6) + 1), static_cast<uint32_t>(rows),
                         static_cast<uint32_t>(node.batch)};
    if (__tuvexPushCallConfiguration(grid, tuvexDim3{kBlock, 1, 1}, 0, rec.stream) != 0) return;
    TUVEX_STUB_NAME(apply_real_callback_kernel)<R>(len0, stride, static_cast<R*>(rec.buf_in[0]), node.in_dist,
                                                   rec.load_cb_fn, rec.load_cb_data, rec.load_cb_lds_bytes,
                                                   rec.store_cb_fn, rec.store_cb_data);
}

}  // namespace
}  // namespace vantor::real_callback

TUVEX_KERNEL_TABLE = std::tuple{vantor::real_callback::record<float>(), vantor::real_callback::record<double>()};

void apply_real_callback(const void* data, void*) {
    const vantor::launch::LaunchRecord& rec = vantor::launch::record_of(data);
    const vantor::launch::PlanNode& node = *rec.node;
    const size_t dim = node.length.size();
    if (dim == 0) return;  // no row length to read
    // Rows lie in_stride[1] apart, for every dimension above the first taken
    // together; one-dimensional data have one row per transform.
    size_t stride = node.in_dist;
    uint64_t rows = 1;
    if (dim > 1) {
        if (node.in_stride.size() < 2) return;  // no row stride to read
        stride = node.in_stride[1];
        for (size_t d = 1; d < dim; ++d) rows *= node.length[d];
    }
    if (node.precision == vantor_precision_single)
        vantor::real_callback::launch<float>(rec, node, stride, rows);
    else if (node.precision == vantor_precision_double)
        vantor::real_callback::launch<double>(rec, node, stride, rows);
}
