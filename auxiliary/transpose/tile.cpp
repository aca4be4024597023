// The tile engine of the transpose kernels, for the eight layouts: the
// transpose unit's 1,408 kernels call into it. Compiled apart, with the
// optimisation its loops need, while the unit's many thin kernels, stubs and
// CPU entries compile with less.
#include "auxiliary/transpose/tile.h"

using Float2 = TUVEX_vector_type<float, 2u>;
using Double2 = TUVEX_vector_type<double, 2u>;

namespace vantor::transpose {

#define VANTOR_TRANSPOSE_TILES(T, TA, TB, DX) \
    template void run_tiles<T, TA, TB, DX>(const TA*, TB*, const TileJob<T>&, bool, bool, CallbackType);
VANTOR_TRANSPOSE_TILES(Float2, Float2, Float2, 64)
VANTOR_TRANSPOSE_TILES(Float2, Float2, planar<Float2>, 64)
VANTOR_TRANSPOSE_TILES(Float2, planar<Float2>, Float2, 64)
VANTOR_TRANSPOSE_TILES(Float2, planar<Float2>, planar<Float2>, 64)
VANTOR_TRANSPOSE_TILES(Double2, Double2, Double2, 32)
VANTOR_TRANSPOSE_TILES(Double2, Double2, planar<Double2>, 32)
VANTOR_TRANSPOSE_TILES(Double2, planar<Double2>, Double2, 32)
VANTOR_TRANSPOSE_TILES(Double2, planar<Double2>, planar<Double2>, 32)
#undef VANTOR_TRANSPOSE_TILES

}  // namespace vantor::transpose
