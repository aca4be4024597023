// A batch of in-place forward 2D transforms of one size pair on the CPU device,
// set up the way the host library sets up a 2D kernel step (the pair's twiddle
// table, device argument array, launch record with one workgroup per plane) and
// started through the exported launch function. Used by the throughput benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "device_buffer.h"
#include "kernels/2d/table.h"
#include "launch/enums.h"
#include "launch/types.h"
#include "record_builder.h"
#include "twiddles.h"

// The pairs the throughput benchmark measures: square, non-square in both
// orders, and one of each other prime.
#define VANTOR_BENCH_PAIRS(X) X(32, 32) X(128, 16) X(16, 128) X(81, 27) X(25, 25)

#define VANTOR_DECLARE(n1, n2)                                              \
    void vantor_internal_dfn_sp_ci_ci_2D_##n1##_##n2(const void*, void*); \
    void vantor_internal_dfn_dp_ci_ci_2D_##n1##_##n2(const void*, void*);
VANTOR_BENCH_PAIRS(VANTOR_DECLARE)
#undef VANTOR_DECLARE

namespace vantor::bench {

struct TwoDMember {
    size_t n1, n2;
    LaunchFunction* single;
    LaunchFunction* dbl;
};

#define VANTOR_MEMBER(n1, n2) \
    TwoDMember{n1, n2, &vantor_internal_dfn_sp_ci_ci_2D_##n1##_##n2, &vantor_internal_dfn_dp_ci_ci_2D_##n1##_##n2},
inline constexpr TwoDMember kTwoDMembers[] = {VANTOR_BENCH_PAIRS(VANTOR_MEMBER)};
#undef VANTOR_MEMBER

// S: float or double. `batch` dense planes one after the other, interleaved.
template <typename S>
class DeviceTwoD {
  public:
    using T = TUVEX_vector_type<S, 2u>;

    DeviceTwoD(size_t n1, size_t n2, size_t batch)
        : n1_(n1), n2_(n2), launch_(launch_function_of(n1, n2)), batch_(batch),
          twiddles_(twod::twiddle_count(n1, n2)),
          args_({n1, n2}, {1, n1}, n1 * n2, {1, n1}, n1 * n2),
          data_(n1 * n2 * batch),
          image_(node_fields(), record_fields()) {
        auto radices = [](size_t n) {
            const engine::PassPlan& plan = twod::kLengths[twod::length_index(n)];
            return std::vector<size_t>(plan.radix, plan.radix + plan.passes);
        };
        const auto table = testhost::twod_twiddles<S>(radices(n1), radices(n2));
        twiddles_.upload(table);
    }

    void upload(const std::vector<T>& host) { data_.upload(host); }
    std::vector<T> download() const { return data_.download(); }
    // Queues the transforms on the default stream; returns without waiting.
    void launch() const { launch_(image_.data(), nullptr); }

  private:
    static LaunchFunction* launch_function_of(size_t n1, size_t n2) {
        for (const TwoDMember& m : kTwoDMembers)
            if (m.n1 == n1 && m.n2 == n2) return sizeof(S) == sizeof(float) ? m.single : m.dbl;
        throw std::invalid_argument("no benchmark member " + std::to_string(n1) + "x" + std::to_string(n2));
    }

    testhost::NodeFields node_fields() const {
        testhost::NodeFields node =
            testhost::dense_forward_node({n1_, n2_}, batch_, sizeof(S) == sizeof(float) ? 0 : 1);
        node.scheme = CS_KERNEL_2D_SINGLE;
        node.twiddles = twiddles_.get();
        node.kernel_args = args_.device();
        return node;
    }

    testhost::RecordFields record_fields() const {
        testhost::RecordFields rec;
        rec.buf_in[0] = data_.get();
        rec.grid[0] = static_cast<uint32_t>(batch_);
        rec.block[0] = twod::kPairs[twod::pair_index(n1_, n2_)].workgroup;
        return rec;
    }

    size_t n1_, n2_;
    LaunchFunction* launch_;
    size_t batch_;
    testhost::DeviceBuffer<T> twiddles_;
    testhost::KernelArgs args_;
    testhost::DeviceBuffer<T> data_;
    testhost::LaunchRecordImage image_;
};

}  // namespace vantor::bench
