// The launch side shared by the real-complex copies and Hermitian conversions:
// the rows of a node, their strides, and the push of a row-per-grid-line
// launch. Used by the units real2complex_embed and complex2real_embed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "auxiliary/common/launch_steps.h"
#include "launch/records.h"
#include "tuvex/runtime.h"

namespace vantor::real_complex {

// Every launch of these operations: one thread per element in workgroups of 256.
inline constexpr uint64_t kRowWorkgroup = 256;

// A node seen as rows: a transform is `count` rows of `length` elements, row r
// starting at r x in_stride in the input and r x out_stride in the output, the
// rows of the third and further dimensions included.
struct Rows {
    uint64_t length;    // L0, element 0 of the node's length
    size_t dim;         // elements of the node's length
    uint64_t count;     // product of the further lengths (saturated), 1 for one dimension
    size_t in_stride;   // in_stride[1], or in_dist for one dimension (only row 0 exists)
    size_t out_stride;  // out_stride[1], or out_dist
};

// False when the node lacks what the rows are read from: no length at all, or,
// with more than one dimension, stride vectors without an element 1.
inline bool rows_of(const launch::PlanNode& node, Rows& rows) {
    rows.dim = node.length.size();
    if (rows.dim == 0) return false;
    rows.length = node.length[0];
    rows.count = aux::product_of_lengths(node.length, 1);
    if (rows.dim == 1) {
        rows.in_stride = node.in_dist;
        rows.out_stride = node.out_dist;
        return true;
    }
    if (node.in_stride.size() < 2 || node.out_stride.size() < 2) return false;
    rows.in_stride = node.in_stride[1];
    rows.out_stride = node.out_stride[1];
    return true;
}

// Reads the node's rows and launches on grid (grid_x(rows), rows, batch),
// block (256, 1, 1), no dynamic workgroup memory, the record's stream: pushes
// only a launchable grid and, when the push is held, calls launch(Elements<S>{},
// rows) for the node's precision, which must call exactly one stub.
template <typename GridX, typename F>
void launch_rows(const launch::LaunchRecord& rec, GridX grid_x, F&& launch) {
    Rows rows;
    if (!rows_of(*rec.node, rows)) return;
    const aux::Grid grid{grid_x(rows), rows.count, rec.node->batch};
    if (!grid.launchable()) return;
    if (!aux::push_configuration(grid, {static_cast<uint32_t>(kRowWorkgroup), 1, 1}, rec.stream)) return;
    aux::with_precision(rec.node->precision, [&](auto e) { launch(e, rows); });
}

// A thread per element of a row of L0.
inline uint64_t element_grid_x(const Rows& rows) { return aux::ceil_div(rows.length, kRowWorkgroup); }

// Calls a stub of the copy kernels' parameter list: the row length, the row
// strides, the record's input and output arrays with the node's distances, the
// five callback values.
template <typename In, typename Out>
void call_copy_stub(void (*stub)(size_t, size_t, size_t, In, size_t, Out, size_t, void*, void*, unsigned int, void*,
                                 void*),
                    const launch::LaunchRecord& rec, const Rows& rows) {
    stub(rows.length, rows.in_stride, rows.out_stride, static_cast<In>(rec.buf_in[0]), rec.node->in_dist,
         static_cast<Out>(rec.buf_out[0]), rec.node->out_dist, rec.load_cb_fn, rec.load_cb_data,
         rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data);
}

// The whole launch of an operation whose kernel takes the copy parameter list:
// stub_of(Elements<S>{}, integral_constant<CallbackType, CB>{}) names the stub.
template <typename StubOf>
void launch_copy(const launch::LaunchRecord& rec, StubOf stub_of) {
    launch_rows(rec, element_grid_x, [&](auto e, const Rows& rows) {
        aux::with_callback_type(rec, [&](auto cb) { call_copy_stub(stub_of(e, cb), rec, rows); });
    });
}

}  // namespace vantor::real_complex
