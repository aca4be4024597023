// A planar pointer pair: the real-part and imaginary-part arrays of planar
// complex data, as a kernel receives them through one argument (the device
// address of a copy of the pair). Used by the transposes and the transposing
// real pre- and post-processing.
#pragma once

#include "launch/types.h"

// Default visibility: kernel stubs instantiated with planar<T> are exported.
#pragma GCC visibility push(default)

// T: TUVEX_vector_type<float, 2u> or TUVEX_vector_type<double, 2u>. The layout
// (re at byte 0, im at byte 8, nothing else) is a contract with the kernels: a
// `planar<T>*` kernel argument points to one such pair in device memory.
template <typename T>
struct planar {
    typename real_type<T>::type* re;  // element [0] of a record's buffer pair
    typename real_type<T>::type* im;  // element [1]
};

#pragma GCC visibility pop

static_assert(sizeof(planar<TUVEX_vector_type<float, 2u>>) == 16);
static_assert(sizeof(planar<TUVEX_vector_type<double, 2u>>) == 16);
