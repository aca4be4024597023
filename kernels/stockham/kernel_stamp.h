// Stamps the kernel templates of a single-kernel Stockham member and their launch
// stubs (kernels/engine/member_kernels.h), each forwarding to the pass engine with
// its I/O policy. Used by the generated units of this family; each unit includes
// member_kernels_end.h and #undefs these macros after use.
#pragma once

#include <cstddef>

#include "kernels/engine/io.h"
#include "kernels/engine/member_kernels.h"
#include "kernels/engine/stockham.h"

namespace vantor::stockham {

// The family's body: the engine on plan P with the layout's I/O policy.
template <const engine::PassPlan& P>
struct Body {
    template <typename T, StrideBin SB, CallbackType CB, bool Fwd, typename In, typename Out>
    static void run(In in, Out out, const size_t* is, const size_t* os, engine::Callbacks cb, const T* twiddles,
                    size_t dim, const size_t* lengths, size_t batch) {
        engine::stockham<T, P, Fwd, SB, CB>(in, out, is, os, cb, twiddles, dim, lengths, batch);
    }
};

}  // namespace vantor::stockham

// fft_<dir>_ip_len<N> and fft_<dir>_op_len<N> on plan `plan`.
#define VANTOR_STOCKHAM_IN_PLACE(name, plan, fwd) VANTOR_MEMBER_IN_PLACE(name, ::vantor::stockham::Body<plan>, fwd)
#define VANTOR_STOCKHAM_OUT_OF_PLACE(name, plan, fwd) \
    VANTOR_MEMBER_OUT_OF_PLACE(name, ::vantor::stockham::Body<plan>, fwd)
