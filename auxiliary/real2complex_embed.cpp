// Source unit real2complex_embed: the operations real2complex and
// complex2hermitian, their kernels (10 instantiations) and the unit's kernel
// table. Its kernels read real data through the real-scalar load default and
// write complex data through the complex store default.
#include <ostream>
#include <tuple>

#include "auxiliary/log_stream.h"
#include "auxiliary/real_complex_kernels.h"
#include "auxiliary/real_complex_launch.h"
#include "auxiliary/real_operations.h"

namespace {

using namespace vantor::aux;
using vantor::launch::LaunchRecord;
using vantor::launch::record_of;

// Builds the two records that exist once per callback type: the real-to-complex copy and the
// interleaved Hermitian copy. The kernel and its stub must be named with the same <T, CB>, since
// each record ties one to the other.
template <typename T, CallbackType CB>
constexpr auto callback_records() {
    return std::tuple{
        phase_record<&real2complex_kernel<T, CB>, &TUVEX_STUB_NAME(real2complex_kernel)<T, CB>>(0, 256, CB),
        phase_record<&complex2hermitian_kernel<T, CB>, &TUVEX_STUB_NAME(complex2hermitian_kernel)<T, CB>>(0, 256,
                                                                                                           CB)};
}

// Gives five records per element type: two without callbacks, two with user callbacks, and the
// planar Hermitian kernel, which is named with T alone and exists only without callbacks.
template <typename T>
constexpr auto records() {
    return std::tuple_cat(
        callback_records<T, CALLBACK_NONE>(), callback_records<T, CALLBACK_USER>(),
        std::tuple{phase_record<&complex2hermitian_kernel<T>, &TUVEX_STUB_NAME(complex2hermitian_kernel)<T>>(
            0, 256, CALLBACK_NONE)});
}

}  // namespace

// Five records for each of the two precisions make 10. An instantiation launched below needs its
// record here.
TUVEX_KERNEL_TABLE = std::tuple_cat(records<TUVEX_vector_type<float, 2u>>(), records<TUVEX_vector_type<double, 2u>>());

void real2complex(const void* data, void*) {
    // The lambda uses only the types of e and cb, so each pairing of precision and callback type
    // names its own stub instantiation.
    launch_copy(record_of(data), [](auto e, auto cb) {
        return &TUVEX_STUB_NAME(real2complex_kernel)<typename decltype(e)::T, decltype(cb)::value>;
    });
}

void complex2hermitian(const void* data, void*) {
    const LaunchRecord& rec = record_of(data);
    const uint32_t format = rec.node->out_array_type;
    // Interleaved output is one array of T, so it fits the common copy launch and can take
    // callbacks.
    if (format == ARRAY_HERMITIAN_INTERLEAVED) {
        launch_copy(rec, [](auto e, auto cb) {
            return &TUVEX_STUB_NAME(complex2hermitian_kernel)<typename decltype(e)::T, decltype(cb)::value>;
        });
    } else if (format == ARRAY_HERMITIAN_PLANAR) {
        launch_rows(rec, element_grid_x, [&](auto e, const Rows& rows) {
            using T = typename decltype(e)::T;
            using R = typename decltype(e)::R;
            // Naming only T picks the planar overload, which takes two output arrays of R and no
            // callback values.
            TUVEX_STUB_NAME(complex2hermitian_kernel)<T>(
                rows.length, rows.in_stride, rows.out_stride, static_cast<const T*>(rec.buf_in[0]), rec.node->in_dist,
                static_cast<R*>(rec.buf_out[0]), static_cast<R*>(rec.buf_out[1]), rec.node->out_dist);
        });
    } else {
        // Any other format launches nothing; the message is the only sign, as the result argument
        // stays untouched.
        vantor_ostream::cout() << "Unsupported output format in complex2hermitian kernel!" << std::endl;
    }
}

#include "kernels/engine/stamp_end.h"
