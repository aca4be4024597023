// The device buffers' out-of-line members (alloc, the destructors, the
// managed-memory switches and their once-guards) for both element types,
// emitted here as the library's weak exported definitions.
#include "auxiliary/common/device_buffers.h"

template class gpubuf_t<planar<TUVEX_vector_type<float, 2u>>>;
template class gpubuf_t<planar<TUVEX_vector_type<double, 2u>>>;
template class cmplx_planar_device_buffer<TUVEX_vector_type<float, 2u>>;
template class cmplx_planar_device_buffer<TUVEX_vector_type<double, 2u>>;
