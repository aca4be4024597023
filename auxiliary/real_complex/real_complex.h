// The real-complex copies and Hermitian conversions the host library calls by
// name, each a LaunchFunction: (LaunchRecord*, LaunchResult*), the second never
// touched. Exported from libvantor-device-misc; not pooled. Each call reads the
// record and its node only while it runs, launches at most one kernel on the
// record's stream and reports nothing to its caller.
#pragma once

// Real rows to complex rows with imaginary parts 0.
[[gnu::visibility("default")]] void real2complex(const void* record, void* result);
// Complex rows to the rows of their real parts.
[[gnu::visibility("default")]] void complex2real(const void* record, void* result);
// Complex rows of length L0 to their elements 0 to L0 / 2 (interleaved or planar output).
[[gnu::visibility("default")]] void complex2hermitian(const void* record, void* result);
// Hermitian half rows to full complex rows, by symmetry over up to three dimensions.
[[gnu::visibility("default")]] void hermitian2complex(const void* record, void* result);
