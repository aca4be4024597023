// The first-generation Stockham family's body: what each of its stamped kernels
// (kernels/engine/stamp.h) runs, the pass engine on the length's plan with the
// layout's I/O policy. Used by the generated units of this family.
#pragma once

#include <cstddef>

#include "kernels/engine/io.h"
#include "kernels/engine/stockham.h"

namespace vantor::stockham {

// The engine on plan P.
template <const engine::PassPlan& P>
struct Body {
    template <typename T, StrideBin SB, CallbackType CB, bool Fwd, typename In, typename Out>
    static void run(In in, Out out, const size_t* is, const size_t* os, engine::Callbacks cb, const T* twiddles,
                    size_t dim, const size_t* lengths, size_t batch) {
        engine::stockham<T, P, Fwd, SB, CB>(in, out, is, os, cb, twiddles, dim, lengths, batch);
    }
};

}  // namespace vantor::stockham
