// Source unit real2complex_embed: the operations real2complex and
// complex2hermitian, their kernels (10 instantiations) and the unit's kernel
// table. Its kernels read real data through the real-scalar load default and
// write complex data through the complex store default.
#include <ostream>

#include "auxiliary/real_complex/units.h"
#include "vantor/log_stream.h"

TUVEX_KERNEL_TABLE = vantor::real_complex::unit_records<vantor::real_complex::RealToComplexUnit>();

void real2complex(const void* data, void*) {
    vantor::real_complex::launch_unit_copy<vantor::real_complex::RealToComplexUnit>(data);
}

void complex2hermitian(const void* data, void*) {
    using namespace vantor::real_complex;
    const vantor::launch::LaunchRecord& rec = vantor::launch::record_of(data);
    const uint32_t format = rec.node->out_array_type;
    if (format == ARRAY_HERMITIAN_INTERLEAVED) {
        launch_copy(rec, [](auto e, auto cb) {
            return RealToComplexUnit::hermitian_stub<typename decltype(e)::T, decltype(cb)::value>;
        });
    } else if (format == ARRAY_HERMITIAN_PLANAR) {
        launch_rows(rec, element_grid_x, [&](auto e, const Rows& rows) {
            using T = typename decltype(e)::T;
            using R = typename decltype(e)::R;
            RealToComplexUnit::planar_hermitian_stub<T>(rows.length, rows.in_stride, rows.out_stride,
                                           static_cast<const T*>(rec.buf_in[0]), rec.node->in_dist,
                                           static_cast<R*>(rec.buf_out[0]), static_cast<R*>(rec.buf_out[1]),
                                           rec.node->out_dist);
        });
    } else {
        vantor_ostream::cout() << "Unsupported output format in complex2hermitian kernel!" << std::endl;
    }
}

#include "kernels/engine/stamp_end.h"
