// The body of a single-kernel Stockham transform: thread mapping, the transform
// guard, the reads of pass 0, the passes and the writes of the last pass. Every
// first-generation Stockham kernel forwards here with its plan and I/O policy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/engine/io.h"
#include "kernels/engine/passes.h"
#include "tuvex/kernel.h"

namespace vantor::engine {

// Thread tid of workgroup wg works on slot q = tid / t, rank j = tid mod t, of
// transform g = wg * B + q. A thread whose transform lies at or beyond the count
// is inactive (this also holds with B = 1, so a surplus workgroup writes
// nothing). Reads all happen before the first barrier and writes after the
// last, so a transform may be overwritten by its own result.
template <typename T, const PassPlan& P, bool Fwd, typename IoPolicy>
inline void stockham(IoPolicy io, const T* twiddles, size_t dim, const size_t* lengths, size_t batch) {
    using S = real_type_t<T>;
    constexpr size_t kFirstR = P.radix[0], kFirstM = P.thread_butterflies(0), kFirstK = P.butterflies(0);
    constexpr size_t kLastR = P.radix[P.last()], kLastM = P.thread_butterflies(P.last()), kLastL = P.span(P.last());

    const uint64_t tid = tuvex::local_id(0);
    const uint64_t q = tid / P.threads;
    const uint64_t j = tid % P.threads;
    const uint64_t g = tuvex::group_id(0) * P.per_block + q;
    const bool active = g < transform_count(dim, lengths, batch);

    T v[P.per_thread()];
    if (active) {
        io.locate(g, dim, lengths);
        for (size_t i = 0; i < kFirstM; ++i)
            for (size_t k = 0; k < kFirstR; ++k) v[i * kFirstR + k] = io.load(j * kFirstM + i + k * kFirstK);
    }
    S* slot = nullptr;
    if constexpr (P.passes > 1) slot = tuvex::static_lds<S>() + q * P.n;
    passes<P, Fwd>(v, twiddles, slot, j, active);
    if (active) {
        for (size_t i = 0; i < kLastM; ++i)
            for (size_t k = 0; k < kLastR; ++k)
                io.template store<P.pairs_last_pass()>(j * kLastM + i + k * kLastL, v[i * kLastR + k]);
    }
}

}  // namespace vantor::engine
