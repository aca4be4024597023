// The Bluestein steps the host library calls by name (they are not pooled): the
// chirp sequence and the element-wise multiplies around its length-M transforms.
#pragma once

// Each is a launch function: argument 1 the LaunchRecord, read only during the
// call; argument 2 the LaunchResult, never touched. Each queues at most one
// kernel on the record's stream, may be called from any thread and reports
// nothing to its caller.

// Writes the chirp of length N (the node's length[0]), padded to M (the node's
// bluestein_length), twice into buf_out[0]: elements 0 to M - 1 and M to 2M - 1.
// Launches nothing unless 1 <= N <= M.
[[gnu::visibility("default")]] void vantor_internal_chirp(const void* record, void* result);

// One element-wise multiply, chosen by the node's scheme: the input step (26),
// the output step (28) or the spectrum product (any other value), between
// interleaved or planar sides. Unsupported formats write one line to the
// calling thread's log stream and launch nothing.
[[gnu::visibility("default")]] void vantor_internal_mul(const void* record, void* result);
