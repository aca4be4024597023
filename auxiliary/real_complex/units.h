// The two source units of the real-complex copies and Hermitian conversions,
// as rows of one table, and what each unit builds from its row: its kernel
// table and its copy operation (the entry points of real_complex.h). Used by
// the units real2complex_embed and complex2real_embed, which add their
// Hermitian operation.
#pragma once

#include <cstdint>
#include <tuple>

#include "auxiliary/common/kernel_stub.h"
#include "auxiliary/real_complex/real_complex.h"
#include "auxiliary/real_complex/kernels.h"
#include "auxiliary/real_complex/launch.h"
#include "launch/enums.h"
#include "launch/records.h"
#include "launch/types.h"

namespace vantor::real_complex {

// A unit's row: its copy kernel and its Hermitian kernel (each with and
// without callbacks; the Hermitian one also with a planar side and no
// callbacks), their launch stubs, and the largest workgroup they declare.
#define VANTOR_REAL_COMPLEX_UNIT(Row, copy_kernel, hermitian_kernel, max_workgroup)                \
    struct Row {                                                                                   \
        static constexpr uint32_t kMaxWorkgroup = max_workgroup;                                   \
        template <typename T, CallbackType CB>                                                     \
        static constexpr auto copy = &copy_kernel<T, CB>;                                          \
        template <typename T, CallbackType CB>                                                     \
        static constexpr auto copy_stub = &TUVEX_STUB_NAME(copy_kernel)<T, CB>;                    \
        template <typename T, CallbackType CB>                                                     \
        static constexpr auto hermitian = &hermitian_kernel<T, CB>;                                \
        template <typename T, CallbackType CB>                                                     \
        static constexpr auto hermitian_stub = &TUVEX_STUB_NAME(hermitian_kernel)<T, CB>;          \
        template <typename T>                                                                      \
        static constexpr auto planar_hermitian = &hermitian_kernel<T>;                             \
        template <typename T>                                                                      \
        static constexpr auto planar_hermitian_stub = &TUVEX_STUB_NAME(hermitian_kernel)<T>;       \
    };
// real2complex_embed: real rows in, complex rows out; complex2real_embed: the reverse.
VANTOR_REAL_COMPLEX_UNIT(RealToComplexUnit, real2complex_kernel, complex2hermitian_kernel, 256)
VANTOR_REAL_COMPLEX_UNIT(ComplexToRealUnit, complex2real_kernel, hermitian2complex_kernel, 1024)
#undef VANTOR_REAL_COMPLEX_UNIT

// The unit's kernel table: per precision, the copy and Hermitian kernels
// without callbacks, then with, then the planar Hermitian kernel.
template <typename Unit, typename T, CallbackType CB>
constexpr auto callback_records() {
    return std::tuple{
        aux::phase_record<Unit::template copy<T, CB>, Unit::template copy_stub<T, CB>>(0, Unit::kMaxWorkgroup, CB),
        aux::phase_record<Unit::template hermitian<T, CB>, Unit::template hermitian_stub<T, CB>>(
            0, Unit::kMaxWorkgroup, CB)};
}

template <typename Unit, typename T>
constexpr auto precision_records() {
    return std::tuple_cat(callback_records<Unit, T, CALLBACK_NONE>(), callback_records<Unit, T, CALLBACK_USER>(),
                          std::tuple{aux::phase_record<Unit::template planar_hermitian<T>,
                                                       Unit::template planar_hermitian_stub<T>>(
                              0, Unit::kMaxWorkgroup, CALLBACK_NONE)});
}

template <typename Unit>
constexpr auto unit_records() {
    return std::tuple_cat(precision_records<Unit, TUVEX_vector_type<float, 2u>>(),
                          precision_records<Unit, TUVEX_vector_type<double, 2u>>());
}

// The unit's copy operation: a thread per element of every row.
template <typename Unit>
void launch_unit_copy(const void* record) {
    launch_copy(launch::record_of(record), [](auto e, auto cb) {
        return Unit::template copy_stub<typename decltype(e)::T, decltype(cb)::value>;
    });
}

}  // namespace vantor::real_complex
