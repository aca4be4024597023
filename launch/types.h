// The element types, callback defaults and launch-function signature shared by
// kernels, launch functions and the host library.
#pragma once

#include <cstddef>

// The element types carry default visibility in every unit: kernel stubs
// instantiated with them are exported, and a hidden argument type would hide them.
#pragma GCC visibility push(default)

// Complex element: real part first. The second argument is the component count.
template <typename S, unsigned int N>
struct TUVEX_vector_type;

template <typename S>
struct alignas(2 * sizeof(S)) TUVEX_vector_type<S, 2u> {
    S x;  // real part
    S y;  // imaginary part
};

static_assert(sizeof(TUVEX_vector_type<float, 2u>) == 8);
static_assert(sizeof(TUVEX_vector_type<double, 2u>) == 16);

// Scalar type of a complex element type (also the element of planar arrays).
template <typename T>
struct real_type;
template <typename S>
struct real_type<TUVEX_vector_type<S, 2u>> {
    using type = S;
};
template <typename T>
using real_type_t = typename real_type<T>::type;

#pragma GCC visibility pop

// Every launch function and auxiliary operation: (LaunchRecord*, LaunchResult*).
// The second argument is never read, written or passed on.
using LaunchFunction = void(const void*, void*);

// Signatures of user callbacks; the kernels call the defaults when a pointer is null.
template <typename E>
using load_cb_t = E (*)(E* buffer, size_t offset, void* cb_data, void* shared_mem);
template <typename E>
using store_cb_t = void (*)(E* buffer, size_t offset, E element, void* cb_data, void* shared_mem);

template <typename E>
inline E load_cb_default(E* buffer, size_t offset, void*, void*) {
    return buffer[offset];
}
template <typename E>
inline void store_cb_default(E* buffer, size_t offset, E element, void*, void*) {
    buffer[offset] = element;
}
