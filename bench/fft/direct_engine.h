// The pass engine of a Stockham length run directly on the calling thread, one
// work-item per transform: the same loads, radix passes, exchanges through
// workgroup memory and stores as the device's kernels, but no fibers and no
// work-item switching (with one work-item a barrier has nobody to wait for).
// Timed by the throughput benchmark to separate arithmetic and memory from
// switching.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/fft/bench_lengths.h"
#include "kernels/engine/io.h"
#include "kernels/engine/stockham.h"
#include "tuvex/kernel.h"

namespace vantor::bench {

// N: a Stockham length. Its radix plan with one thread per transform and one
// transform per workgroup: each pass's butterflies all fall to that thread.
template <size_t N>
struct DirectPlan {
    static constexpr engine::PassPlan plan = [] {
        engine::PassPlan p = stockham::kLengths[unit_of(N)].plan;
        p.threads = 1;
        p.per_block = 1;
        return p;
    }();
};

// S: float or double.
template <typename S, size_t N>
class DirectEngine {
  public:
    using T = TUVEX_vector_type<S, 2u>;

    DirectEngine() : lds_(N), lengths_{N}, strides_{1, N} {
        item_.local_size[0] = item_.local_size[1] = item_.local_size[2] = 1;
        item_.num_groups[0] = item_.num_groups[1] = item_.num_groups[2] = 1;
        item_.static_lds = reinterpret_cast<std::byte*>(lds_.data());
        item_.dynamic_lds = item_.static_lds;
        item_.barrier = [](tuvex::WorkItem*) {};
    }

    // `batch` forward transforms of `data`, one after the other, in place.
    void run(T* data, const T* twiddles, size_t batch) {
        tuvex::WorkItem* caller = tuvex::detail::current_item;
        tuvex::detail::current_item = &item_;
        for (size_t g = 0; g < batch; ++g) {
            item_.group_id[0] = g;
            auto io = engine::make_io<T, STRIDE_UNIT, CALLBACK_NONE>(
                engine::Interleaved<T>{data}, engine::Interleaved<T>{data}, strides_, strides_, engine::Callbacks{});
            engine::stockham<T, DirectPlan<N>::plan, true>(io, twiddles, 1, lengths_, batch);
        }
        tuvex::detail::current_item = caller;
    }

  private:
    std::vector<S> lds_;
    size_t lengths_[1];
    size_t strides_[2];
    tuvex::WorkItem item_{};
};

}  // namespace vantor::bench
