// FFTW-backed and naive reference transforms, and the error metrics.
#include "reference.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <random>

namespace vantor::testhost {
namespace {

// FFTW's planner is not thread-safe; tests may run transforms from several threads.
std::mutex& planner_mutex() {
    // One mutex serves the float, double and long double planners alike. As a function-local
    // static it is built on first use, and C++ makes that initialisation thread-safe.
    static std::mutex m;
    return m;
}

}  // namespace

std::vector<CplxL> reference_dft(const std::vector<CplxL>& in, int direction) {
    const int n = static_cast<int>(in.size());
    std::vector<CplxL> out(in.size());
    if (n == 0) return out;
    // The input is const but FFTW takes a mutable pointer, so the plan gets a copy. It can be
    // filled before planning because FFTW_ESTIMATE leaves the arrays untouched; a measuring flag
    // would overwrite them.
    std::vector<CplxL> work(in);
    fftwl_plan plan;
    {
        std::lock_guard<std::mutex> lock(planner_mutex());
        // The cast relies on std::complex having the layout of a two-element array, real part
        // first, which is also FFTW's complex type.
        plan = fftwl_plan_dft_1d(n, reinterpret_cast<fftwl_complex*>(work.data()),
                                 reinterpret_cast<fftwl_complex*>(out.data()),
                                 direction < 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
    }
    // Execution is the one FFTW step that may run in several threads at once, so it stays outside
    // the lock and transforms can overlap.
    fftwl_execute(plan);
    // Destroying a plan touches planner state, so the lock is taken again and held until the
    // function returns.
    std::lock_guard<std::mutex> lock(planner_mutex());
    fftwl_destroy_plan(plan);
    return out;
}

// The input must hold n1 * n2 elements: the buffers take their size from it, while the plans take
// theirs from n1 and n2.
std::vector<CplxL> reference_dft_2d(const std::vector<CplxL>& in, size_t n1, size_t n2, int direction) {
    std::vector<CplxL> rows(in.size()), out(in.size());
    if (in.empty()) return out;
    std::vector<CplxL> work(in);
    const int sign = direction < 0 ? FFTW_FORWARD : FFTW_BACKWARD;
    const int len1 = static_cast<int>(n1), len2 = static_cast<int>(n2);
    auto* w = reinterpret_cast<fftwl_complex*>(work.data());
    auto* r = reinterpret_cast<fftwl_complex*>(rows.data());
    auto* o = reinterpret_cast<fftwl_complex*>(out.data());
    fftwl_plan along_rows, along_columns;
    {
        std::lock_guard<std::mutex> lock(planner_mutex());
        // For n1 = 4 and n2 = 3 this plans three transforms of length 4 with unit stride, starting
        // at 0, 4 and 8.
        along_rows = fftwl_plan_many_dft(1, &len1, len2, w, nullptr, 1, len1, r, nullptr, 1, len1, sign, FFTW_ESTIMATE);
        // The same example gives four transforms of length 3 with stride 4, starting at 0, 1, 2
        // and 3. The output keeps the input's layout, so nothing is transposed.
        along_columns =
            fftwl_plan_many_dft(1, &len2, len1, r, nullptr, len1, 1, o, nullptr, len1, 1, sign, FFTW_ESTIMATE);
    }
    // The column plan reads what the row plan writes into rows, so this order is fixed.
    fftwl_execute(along_rows);
    fftwl_execute(along_columns);
    std::lock_guard<std::mutex> lock(planner_mutex());
    fftwl_destroy_plan(along_rows);
    fftwl_destroy_plan(along_columns);
    return out;
}

std::vector<CplxL> naive_dft(const std::vector<CplxL>& in, int direction) {
    const size_t n = in.size();
    std::vector<CplxL> out(n);
    const long double two_pi = 6.283185307179586476925286766559005768L;
    for (size_t k = 0; k < n; ++k) {
        CplxL acc = 0;
        for (size_t j = 0; j < n; ++j) {
            // Whole turns are dropped in integer arithmetic, which keeps the angle below two pi
            // and its rounding error small. With n = 8, j = 5 and k = 7, the product 35 becomes 3,
            // an angle of 3/8 of a turn.
            const long double a = two_pi * static_cast<long double>((j * k) % n) / n;
            acc += in[j] * CplxL(std::cos(a), direction < 0 ? -std::sin(a) : std::sin(a));
        }
        out[k] = acc;
    }
    return out;
}

// Callers name C and Plan, and the three callables are deduced. They carry the precision-specific
// FFTW functions, so the locking and buffer handling is written once for 1D and 2D.
template <typename C, typename Plan, typename MakePlan, typename Exec, typename Destroy>
static std::vector<C> run_fftw(const std::vector<C>& in, int direction, MakePlan make, Exec exec, Destroy destroy) {
    std::vector<C> work(in), out(in.size());
    if (in.empty()) return out;
    Plan plan;
    {
        std::lock_guard<std::mutex> lock(planner_mutex());
        // make receives the total element count. The 1D callers use it as the length; the 2D
        // callers ignore it and capture their own sizes, whose product must equal it.
        plan = make(static_cast<int>(in.size()), work.data(), out.data(), direction < 0 ? FFTW_FORWARD : FFTW_BACKWARD);
    }
    exec(plan);
    std::lock_guard<std::mutex> lock(planner_mutex());
    destroy(plan);
    return out;
}

std::vector<std::complex<float>> fftw_dft(const std::vector<std::complex<float>>& in, int direction) {
    return run_fftw<std::complex<float>, fftwf_plan>(
        in, direction,
        [](int n, std::complex<float>* i, std::complex<float>* o, int sign) {
            return fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(i), reinterpret_cast<fftwf_complex*>(o), sign,
                                     FFTW_ESTIMATE);
        },
        fftwf_execute, fftwf_destroy_plan);
}

std::vector<std::complex<double>> fftw_dft(const std::vector<std::complex<double>>& in, int direction) {
    return run_fftw<std::complex<double>, fftw_plan>(
        in, direction,
        [](int n, std::complex<double>* i, std::complex<double>* o, int sign) {
            return fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(i), reinterpret_cast<fftw_complex*>(o), sign,
                                    FFTW_ESTIMATE);
        },
        fftw_execute, fftw_destroy_plan);
}

std::vector<std::complex<float>> fftw_dft_2d(const std::vector<std::complex<float>>& in, size_t n1, size_t n2,
                                             int direction) {
    // FFTW's first dimension is the slowest: N2, then N1.
    return run_fftw<std::complex<float>, fftwf_plan>(
        in, direction,
        [n1, n2](int, std::complex<float>* i, std::complex<float>* o, int sign) {
            return fftwf_plan_dft_2d(static_cast<int>(n2), static_cast<int>(n1), reinterpret_cast<fftwf_complex*>(i),
                                     reinterpret_cast<fftwf_complex*>(o), sign, FFTW_ESTIMATE);
        },
        fftwf_execute, fftwf_destroy_plan);
}

std::vector<std::complex<double>> fftw_dft_2d(const std::vector<std::complex<double>>& in, size_t n1, size_t n2,
                                              int direction) {
    return run_fftw<std::complex<double>, fftw_plan>(
        in, direction,
        [n1, n2](int, std::complex<double>* i, std::complex<double>* o, int sign) {
            // n2 goes first because FFTW takes the slowest dimension first, and elements along n1
            // are the adjacent ones.
            return fftw_plan_dft_2d(static_cast<int>(n2), static_cast<int>(n1), reinterpret_cast<fftw_complex*>(i),
                                    reinterpret_cast<fftw_complex*>(o), sign, FFTW_ESTIMATE);
        },
        fftw_execute, fftw_destroy_plan);
}

namespace {

// Keeps the order, slowest first, which FFTW also expects, and narrows to the int its interface
// takes.
std::vector<int> fftw_dims(const std::vector<size_t>& dims) {
    std::vector<int> n;
    for (size_t d : dims) n.push_back(static_cast<int>(d));
    return n;
}

// Only the last dimension is halved: {3, 4} gives 4 / 2 + 1 = 3, times 3, so 9 values. No
// dimensions give 0, which the caller takes as nothing to transform.
size_t half_spectrum_size(const std::vector<size_t>& dims) {
    size_t count = dims.empty() ? 0 : dims.back() / 2 + 1;
    for (size_t i = 0; i + 1 < dims.size(); ++i) count *= dims[i];
    return count;
}

}  // namespace

// The real input must hold the product of dims. The plan has no sign argument, since
// real-to-complex is always the forward transform in FFTW.
std::vector<CplxL> reference_r2c(const std::vector<size_t>& dims, const std::vector<long double>& in) {
    std::vector<long double> work(in);
    std::vector<CplxL> out(half_spectrum_size(dims));
    if (out.empty()) return out;
    const std::vector<int> n = fftw_dims(dims);
    fftwl_plan plan;
    {
        std::lock_guard<std::mutex> lock(planner_mutex());
        plan = fftwl_plan_dft_r2c(static_cast<int>(n.size()), n.data(), work.data(),
                                  reinterpret_cast<fftwl_complex*>(out.data()), FFTW_ESTIMATE);
    }
    fftwl_execute(plan);
    std::lock_guard<std::mutex> lock(planner_mutex());
    fftwl_destroy_plan(plan);
    return out;
}

std::vector<long double> reference_c2r(const std::vector<size_t>& dims, const std::vector<CplxL>& in) {
    std::vector<CplxL> work(in);  // the plan overwrites its input
    size_t count = 1;
    for (size_t d : dims) count *= d;
    // The product over no dimensions is 1, so an empty dims needs its own case to give an empty
    // result.
    std::vector<long double> out(dims.empty() ? 0 : count);
    if (out.empty()) return out;
    const std::vector<int> n = fftw_dims(dims);
    fftwl_plan plan;
    {
        std::lock_guard<std::mutex> lock(planner_mutex());
        plan = fftwl_plan_dft_c2r(static_cast<int>(n.size()), n.data(), reinterpret_cast<fftwl_complex*>(work.data()),
                                  out.data(), FFTW_ESTIMATE);
    }
    fftwl_execute(plan);
    std::lock_guard<std::mutex> lock(planner_mutex());
    fftwl_destroy_plan(plan);
    return out;
}

long double relative_l2(const std::vector<CplxL>& actual, const std::vector<CplxL>& expected) {
    long double num = 0, den = 0;
    // The loop runs over expected, so actual must be at least as long.
    for (size_t i = 0; i < expected.size(); ++i) {
        // std::norm is the squared magnitude, so a single square root at the end gives the ratio
        // of the two norms.
        num += std::norm(actual[i] - expected[i]);
        den += std::norm(expected[i]);
    }
    // Avoids 0 / 0: against an all-zero reference an exact match scores 0 and any finite nonzero
    // difference scores infinity.
    if (den == 0) return num == 0 ? 0 : INFINITY;
    return std::sqrt(num / den);
}

long double max_abs_error(const std::vector<CplxL>& actual, const std::vector<CplxL>& expected) {
    long double m = 0;
    // An absolute error, not scaled by the signal, so a sensible bound depends on the size of the
    // data.
    for (size_t i = 0; i < expected.size(); ++i) m = std::max(m, std::abs(actual[i] - expected[i]));
    return m;
}

std::vector<CplxL> random_signal(size_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<CplxL> v(n);
    // The parts are drawn as double and widened, so converting a value back to double for a
    // double-precision run loses nothing.
    for (auto& x : v) x = CplxL(u(gen), u(gen));
    return v;
}

}  // namespace vantor::testhost
