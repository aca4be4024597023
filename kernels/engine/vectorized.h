// The heavy loops of a kernel compiled twice, for the baseline x86-64 and for
// CPUs with 256-bit vectors, and the build the CPU runs chosen at run time.
// Used by every kernel family for its passes and what lies between them.
#pragma once

#include <utility>

namespace vantor::engine {

// Whether this CPU has 256-bit vectors (AVX2), asked once.
inline bool has_wide_vectors() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

// Op::run(args...) compiled for the baseline x86-64 and for CPUs with 256-bit
// vectors, the latter where the CPU has them. Flattened: every loop body is
// inlined into its loop, which then vectorizes across butterflies. Both builds
// compute the same operations on the same values (kernel code is compiled
// without contraction), so they give the same bits. A family's Op holds its
// passes and whatever loops lie between them; its arguments, and so its
// instances, do not depend on the layout, stride and callback variants.
template <typename Op, typename... A>
__attribute__((noinline, flatten)) void run_baseline(A&&... args) {
    Op::run(std::forward<A>(args)...);
}
template <typename Op, typename... A>
__attribute__((noinline, flatten, target("avx2"))) void run_wide(A&&... args) {
    Op::run(std::forward<A>(args)...);
}
// Which builds of a family's Op are compiled: both, the wide one run where
// the CPU has 256-bit vectors, or the baseline alone where the wide build's
// compile time buys too little (it doubles the Op's code).
enum class Builds { baseline_and_wide, baseline };

template <typename Op, Builds B = Builds::baseline_and_wide, typename... A>
inline void run_vectorized(A&&... args) {
    if constexpr (B == Builds::baseline_and_wide) {
        if (has_wide_vectors()) return run_wide<Op>(std::forward<A>(args)...);
    }
    run_baseline<Op>(std::forward<A>(args)...);
}

}  // namespace vantor::engine
