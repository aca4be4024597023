// FFTW's single-, double- and long-double-precision interfaces behind one
// template, for the benchmarks that run FFTW beside the device: batched in-place
// or out-of-place plans of contiguous 1D transforms or 2D planes.
#pragma once

#include <fftw3.h>

#include <cstddef>

namespace vantor::bench {

// Picks the FFTW entry points of one precision from a scalar type at compile time, so benchmark
// templates need no branches of their own. The primary template is only declared, and the macro
// below supplies specialisations whose static functions forward to the library and hold no state.
// A plan from either planning function goes to execute, as often as wanted, and then to destroy.
// It stays tied to the arrays it was planned on, so they must outlive its last execution.
template <typename S>
struct Fftw;

// FFTW takes dimensions slowest first, so n1 = 128 and n2 = 16 become lengths {16, 128}, and with
// 2048 elements to a plane, plane b starts at element 2048 * b. The null embed arguments mean
// unpadded data. Sizes are narrowed to int, so n, batch and n1 * n2 must each fit in one. Planning
// with a flag such as FFTW_MEASURE overwrites the arrays, so fill the input after planning.
// plan_with_threads affects only plans made after it.
#define VANTOR_FFTW_API(S, X)                                                                                  \
    template <>                                                                                                \
    struct Fftw<S> {                                                                                           \
        using Plan = X##_plan;                                                                                 \
        using Complex = X##_complex;                                                                           \
        /* `batch` contiguous transforms of length n, forward; in place when in == out. */                     \
        static Plan plan_batch(size_t n, size_t batch, void* in, void* out, unsigned flags) {                  \
            const int length = static_cast<int>(n);                                                            \
            return X##_plan_many_dft(1, &length, static_cast<int>(batch), static_cast<Complex*>(in), nullptr,  \
                                     1, length, static_cast<Complex*>(out), nullptr, 1, length, FFTW_FORWARD, \
                                     flags);                                                                   \
        }                                                                                                      \
        /* `batch` contiguous n1 x n2 planes (n1 the fastest dimension), forward. */                           \
        static Plan plan_batch_2d(size_t n1, size_t n2, size_t batch, void* in, void* out, unsigned flags) {    \
            const int lengths[2] = {static_cast<int>(n2), static_cast<int>(n1)};                               \
            const int plane = lengths[0] * lengths[1];                                                         \
            return X##_plan_many_dft(2, lengths, static_cast<int>(batch), static_cast<Complex*>(in), nullptr,  \
                                     1, plane, static_cast<Complex*>(out), nullptr, 1, plane, FFTW_FORWARD,    \
                                     flags);                                                                   \
        }                                                                                                      \
        static void execute(Plan p) { X##_execute(p); }                                                        \
        static void destroy(Plan p) { X##_destroy_plan(p); }                                                   \
        static void* alloc(size_t bytes) { return X##_malloc(bytes); }                                         \
        static void release(void* p) { X##_free(p); }                                                          \
        static void init_threads() { X##_init_threads(); }                                                     \
        static void plan_with_threads(int threads) { X##_plan_with_nthreads(threads); }                        \
    };
// The second argument is pasted before each name, so fftwf yields fftwf_plan_many_dft. Any other
// scalar type leaves Fftw incomplete and fails to compile.
VANTOR_FFTW_API(float, fftwf)
VANTOR_FFTW_API(double, fftw)
VANTOR_FFTW_API(long double, fftwl)
#undef VANTOR_FFTW_API

}  // namespace vantor::bench
