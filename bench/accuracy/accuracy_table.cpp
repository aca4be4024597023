// The accuracy table: for every first-generation length in both precisions, the
// relative RMS error of the device's forward transform (through the exported
// launch function) against a long-double reference, beside FFTW's error in the
// same precision on the same inputs. Writes a markdown table and a CSV file (for
// accuracy_plot.py).
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/fft/device_transform.h"
#include "bench/fft/fftw_api.h"

namespace vantor::bench {
namespace {

// Elements per length and precision: many transforms of the short lengths, at
// least eight of the longest.
constexpr size_t kElements = size_t{1} << 15;

template <typename S>
using Elem = TUVEX_vector_type<S, 2u>;

// ||actual - exact||_2 / ||exact||_2 over the whole batch (0 when both are 0).
template <typename A>
long double relative_rms(const std::vector<A>& actual, const std::vector<Elem<long double>>& exact) {
    long double diff = 0, norm = 0;
    for (size_t i = 0; i < exact.size(); ++i) {
        const long double dx = actual[i].x - exact[i].x, dy = actual[i].y - exact[i].y;
        diff += dx * dx + dy * dy;
        norm += exact[i].x * exact[i].x + exact[i].y * exact[i].y;
    }
    return norm == 0 ? std::sqrt(diff) : std::sqrt(diff / norm);
}

// FFTW's forward transforms of `input` in precision P, batched, estimate plans
// (deterministic: the same algorithm on every run).
template <typename P, typename S>
std::vector<Elem<P>> fftw_forward(const std::vector<Elem<S>>& input, size_t n) {
    const size_t batch = input.size() / n;
    std::vector<Elem<P>> in(input.size()), out(input.size());
    auto plan = Fftw<P>::plan_batch(n, batch, in.data(), out.data(), FFTW_ESTIMATE);
    for (size_t i = 0; i < input.size(); ++i) in[i] = {input[i].x, input[i].y};
    Fftw<P>::execute(plan);
    Fftw<P>::destroy(plan);
    return out;
}

struct Errors {
    double ours;
    double fftw;
};

template <typename S>
Errors measure(size_t n) {
    const size_t batch = std::max<size_t>(1, kElements / n);
    std::vector<Elem<S>> input(n * batch);
    std::mt19937_64 random(n);
    std::uniform_real_distribution<S> uniform(-1, 1);
    for (auto& e : input) e = {uniform(random), uniform(random)};

    DeviceTransform<S> transform(n, batch);
    transform.upload(input);
    transform.launch();
    const std::vector<Elem<S>> ours = transform.download();

    const auto exact = fftw_forward<long double>(input, n);
    return {static_cast<double>(relative_rms(ours, exact)),
            static_cast<double>(relative_rms(fftw_forward<S>(input, n), exact))};
}

std::string radices_of(const engine::PassPlan& plan) {
    std::string s;
    for (size_t p = 0; p < plan.passes; ++p) s += (p ? "·" : "") + std::to_string(plan.radix[p]);
    return s;
}

std::string scientific(double v) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.2e", v);
    return buf;
}

std::string ratio(const Errors& e) {
    if (e.fftw == 0) return e.ours == 0 ? "—" : "∞";
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.2f", e.ours / e.fftw);
    return buf;
}

// Geometric mean and largest ratio ours / FFTW over the lengths where FFTW's
// error is not zero, and the length of the largest.
struct Summary {
    double log_sum = 0;
    size_t count = 0;
    double worst = 0;
    size_t worst_length = 0;
    size_t not_worse = 0;

    void add(size_t n, const Errors& e) {
        if (e.fftw == 0) return;
        const double r = e.ours / e.fftw;
        log_sum += std::log(r);
        ++count;
        not_worse += r <= 1 ? 1 : 0;
        if (r > worst) worst = r, worst_length = n;
    }
    std::string line(const char* precision) const {
        char buf[256];
        std::snprintf(buf, sizeof(buf),
                      "- %s: ours / FFTW geometric mean %.2f, largest %.2f (length %zu); ours at most FFTW's error "
                      "at %zu of %zu lengths",
                      precision, std::exp(log_sum / count), worst, worst_length, not_worse, count);
        return buf;
    }
};

}  // namespace
}  // namespace vantor::bench

int main(int argc, char** argv) {
    using namespace vantor::bench;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TABLE.md TABLE.csv\n", argv[0]);
        return 2;
    }
    std::ostringstream table;
    std::ofstream csv(argv[2]);
    csv << "length,precision,ours,fftw\n";
    table << "| length | radices | single: ours | single: FFTW | ours / FFTW | double: ours | double: FFTW | "
             "ours / FFTW |\n|---:|---|---:|---:|---:|---:|---:|---:|\n";
    Summary single, dbl;
    for (const auto& row : vantor::stockham::kLengths) {
        const size_t n = row.length();
        const Errors s = measure<float>(n);
        const Errors d = measure<double>(n);
        single.add(n, s);
        dbl.add(n, d);
        table << "| " << n << " | " << radices_of(row.plan) << " | " << scientific(s.ours) << " | "
              << scientific(s.fftw) << " | " << ratio(s) << " | " << scientific(d.ours) << " | " << scientific(d.fftw)
              << " | " << ratio(d) << " |\n";
        csv << n << ",single," << s.ours << ',' << s.fftw << '\n' << n << ",double," << d.ours << ',' << d.fftw << '\n';
    }
    std::ofstream md(argv[1]);
    md << "# Accuracy of the first-generation Stockham transforms\n\n"
       << "Relative RMS error (‖y − y_exact‖₂ / ‖y_exact‖₂ over the batch) of forward transforms of random data in "
       << "[−1, 1), against FFTW's long-double transform of the same inputs; FFTW in the same precision "
       << "(estimate plans) on the same inputs beside ours. About " << kElements
       << " elements per length and precision. Generated by `tools/bench.sh`.\n\n"
       << single.line("single") << '\n'
       << dbl.line("double") << "\n\n"
       << table.str();
    std::cout << single.line("single") << '\n' << dbl.line("double") << '\n';
    return md && csv ? 0 : 1;
}
