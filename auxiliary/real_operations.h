// The real-data auxiliary operations the host library calls by name, each a
// LaunchFunction: (LaunchRecord*, LaunchResult*), the second never touched.
// Exported from libvantor-device-misc; not pooled. Each call reads the record
// and its node only while it runs, launches at most one kernel on the record's
// stream and reports nothing to its caller.
#pragma once

#define VANTOR_REAL_OPERATION __attribute__((visibility("default"))) void

// Real rows to complex rows with imaginary parts 0.
VANTOR_REAL_OPERATION real2complex(const void* record, void* result);
// Complex rows to the rows of their real parts.
VANTOR_REAL_OPERATION complex2real(const void* record, void* result);
// Complex rows of length L0 to their elements 0 to L0 / 2 (interleaved or planar output).
VANTOR_REAL_OPERATION complex2hermitian(const void* record, void* result);
// Hermitian half rows to full complex rows, by symmetry over up to three dimensions.
VANTOR_REAL_OPERATION hermitian2complex(const void* record, void* result);

// The step after a half-length forward complex transform of an even-length real
// transform: its result to the L0 + 1 values of the Hermitian half spectrum.
VANTOR_REAL_OPERATION r2c_1d_post(const void* record, void* result);
// The step before the half-length backward complex transform: L0 + 1 Hermitian
// values to the L0 complex values it transforms.
VANTOR_REAL_OPERATION c2r_1d_pre(const void* record, void* result);

// The same two steps fused with a transpose, for two and three dimensions.
VANTOR_REAL_OPERATION r2c_1d_post_transpose(const void* record, void* result);
VANTOR_REAL_OPERATION transpose_c2r_1d_pre(const void* record, void* result);

#undef VANTOR_REAL_OPERATION
