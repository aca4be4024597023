// Source unit complex2real_embed: the operations complex2real and
// hermitian2complex, their kernels (10 instantiations) and the unit's kernel
// table. Its kernels read complex data through the complex load default and
// write real data through the real-scalar store default.
#include <ostream>

#include "auxiliary/real_complex/units.h"
#include "vantor/log_stream.h"

TUVEX_KERNEL_TABLE = vantor::real_complex::unit_records<vantor::real_complex::ComplexToRealUnit>();

void complex2real(const void* data, void*) {
    vantor::real_complex::launch_unit_copy<vantor::real_complex::ComplexToRealUnit>(data);
}

void hermitian2complex(const void* data, void*) {
    using namespace vantor::real_complex;
    const vantor::launch::LaunchRecord& rec = vantor::launch::record_of(data);
    const size_t dim = rec.node->length.size();
    // The mirror rule covers three dimensions; for more, the rows of the fourth
    // dimension and beyond would mirror to rows before the transform's start.
    if (dim > 3) {
        vantor_ostream::cout() << "Error: dimension larger than 3, which is not handled" << std::endl;
        return;
    }
    const uint32_t format = rec.node->in_array_type;
    if (format != ARRAY_HERMITIAN_INTERLEAVED && format != ARRAY_HERMITIAN_PLANAR) return;
    // A thread per Hermitian element; a row of no elements has no element 0 to
    // write (grid x 0: nothing launched).
    const auto grid_x = [](const Rows& rows) -> uint64_t { return rows.length == 0 ? 0 : rows.length / 512 + 1; };
    launch_rows(rec, grid_x, [&](auto e, const Rows& rows) {
        using T = typename decltype(e)::T;
        using R = typename decltype(e)::R;
        const uint64_t hermitian_size = rows.length / 2 + 1;
        const uint64_t dim_1 = dim >= 2 ? rec.node->length[1] : 1;
        const uint64_t dim_2 = dim == 3 ? rec.node->length[2] : 1;
        auto* out = static_cast<T*>(rec.buf_out[0]);
        if (format == ARRAY_HERMITIAN_PLANAR) {
            ComplexToRealUnit::planar_hermitian_stub<T>(hermitian_size, rows.length, dim_1, dim_2, rows.in_stride,
                                           rows.out_stride, static_cast<R*>(rec.buf_in[0]),
                                           static_cast<R*>(rec.buf_in[1]), rec.node->in_dist, out, rec.node->out_dist);
            return;
        }
        vantor::aux::with_callback_type(rec, [&](auto cb) {
            ComplexToRealUnit::hermitian_stub<T, decltype(cb)::value>(
                hermitian_size, rows.length, dim_1, dim_2, rows.in_stride, rows.out_stride,
                static_cast<T*>(rec.buf_in[0]), rec.node->in_dist, out, rec.node->out_dist, rec.load_cb_fn,
                rec.load_cb_data, rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data);
        });
    });
}

#include "kernels/engine/stamp_end.h"
