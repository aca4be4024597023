// The even-length real pre- and post-processing the host library calls by name,
// plain and fused with a transpose, each a LaunchFunction: (LaunchRecord*,
// LaunchResult*), the second never touched. Exported from
// libvantor-device-misc; not pooled. Each call reads the record and its node
// only while it runs, launches at most one kernel on the record's stream and
// reports nothing to its caller.
#pragma once

// The step after a half-length forward complex transform of an even-length real
// transform: its result to the L0 + 1 values of the Hermitian half spectrum.
[[gnu::visibility("default")]] void r2c_1d_post(const void* record, void* result);
// The step before the half-length backward complex transform: L0 + 1 Hermitian
// values to the L0 complex values it transforms.
[[gnu::visibility("default")]] void c2r_1d_pre(const void* record, void* result);

// The same two steps fused with a transpose, for two and three dimensions.
[[gnu::visibility("default")]] void r2c_1d_post_transpose(const void* record, void* result);
[[gnu::visibility("default")]] void transpose_c2r_1d_pre(const void* record, void* result);
