// The launch side shared by the real-complex copies and Hermitian conversions:
// the rows of a node, their strides, and the push of a row-per-grid-line
// launch. Used by the units real2complex_embed and complex2real_embed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "auxiliary/launch_steps.h"
#include "launch/records.h"
#include "tuvex/runtime.h"

namespace vantor::aux {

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
    rows.count = product_of_lengths(node.length, 1);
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

// Grid (grid_x, rows, batch), block (256, 1, 1), no dynamic workgroup memory,
// the record's stream. Pushes only a launchable grid; when the push is held,
// calls launch(Elements<S>{}) for the node's precision, which must call
// exactly one stub.
template <typename F>
void push_row_launch(const launch::LaunchRecord& rec, uint64_t grid_x, const Rows& rows, F&& launch) {
    const Grid grid{grid_x, rows.count, rec.node->batch};
    if (!grid.launchable()) return;
    if (!push_configuration(grid, {static_cast<uint32_t>(kRowWorkgroup), 1, 1}, rec.stream)) return;
    with_precision(rec.node->precision, launch);
}

}  // namespace vantor::aux
