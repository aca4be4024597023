// Stamps the second-generation single-kernel (SBRR) kernels with the member
// stamp of the Stockham launch shape: its parameter lists, overloads and launch
// stubs, with bodies that run the second-generation engine. Used by the
// generated units of this family, which end with member_kernels_end.h and
// #undef these macros.
#pragma once

#include <cstddef>

#include "kernels/engine/member_kernels.h"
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

#define VANTOR_SBRR_IN_PLACE(name, Row, fwd) VANTOR_MEMBER_IN_PLACE(name, ::vantor::stockham2::SbrrBody<Row>, fwd)
#define VANTOR_SBRR_OUT_OF_PLACE(name, Row, fwd) \
    VANTOR_MEMBER_OUT_OF_PLACE(name, ::vantor::stockham2::SbrrBody<Row>, fwd)
