// Applying the user's load and store callbacks in place to real data, called by
// the host library by name (not pooled).
#pragma once

// A launch function: argument 1 the LaunchRecord, read only during the call;
// argument 2 the LaunchResult, never touched. Every element of the node's input
// (rows of length[0] contiguous elements, row r of transform b at
// b * in_dist + r * in_stride[1]) is loaded through the load callback and stored
// back through the store callback (the defaults for null pointers). Queues at
// most one kernel on the record's stream; launches nothing for a precision other
// than 0 or 1; reports nothing.
[[gnu::visibility("default")]] void apply_real_callback(const void* record, void* result);
