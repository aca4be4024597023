// The second-generation single-kernel (SBRR) family's body: what each of its
// stamped kernels (kernels/engine/stamp.h, the Stockham shape) runs, the
// second-generation engine with the layout's two sides. Used by the generated
// units of this family.
#pragma once

#include <cstddef>

#include "kernels/engine/io.h"
#include "kernels/stockham2/element_io.h"
#include "kernels/stockham2/sbrr.h"
#include "kernels/stockham2/table.h"

namespace vantor::stockham2 {

// `Row` is the length's Sbrr<K>.
template <typename Row>
struct SbrrBody {
    template <typename T, StrideBin SB, CallbackType CB, bool Fwd, typename In, typename Out>
    static void run(In in, Out out, const size_t* is, const size_t* os, engine::Callbacks cb, const T* twiddles,
                    size_t dim, const size_t* lengths, size_t batch) {
        sbrr<Row, Fwd>(make_element_io<T, SB, CB>(in, out, is, os, cb), twiddles, dim, lengths, batch);
    }
};

}  // namespace vantor::stockham2
