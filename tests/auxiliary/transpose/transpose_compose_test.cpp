// The transposes inside transforms and at the edge of their table: a four-step
// large 1D FFT built from the 1D Stockham launches and the transposes (the
// middle one with large-1D twiddles) against a direct FFT; a transpose big
// enough that every twiddle level's digit varies, checked element by element
// through the callbacks; and the planar pair's device copy, released only after
// the kernel that reads it has run.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "auxiliary/transpose/transpose.h"
#include "device_buffer.h"
#include "memory_calls.h"
#include "complex_passes.h"
#include "transpose_steps.h"
#include "record_builder.h"
#include "reference.h"
#include "tuvex/control.h"

namespace vantor::testing {
namespace {

using testhost::CplxL;

struct FourStepCase {
    size_t n1, n2;
    bool double_precision;
    int direction;
};
void PrintTo(const FourStepCase& c, std::ostream* os) {
    *os << c.n1 << "x" << c.n2 << (c.double_precision ? " double" : " single") << (c.direction < 0 ? " forward" : " backward");
}

// x[n1 N2 + n2]: transpose to rows of N1, N1-point transforms, transpose with the
// twiddles exp(-+2 pi i k1 n2 / N), N2-point transforms, transpose back:
// X[k1 + N1 k2] in natural order.
template <typename S>
long double four_step_error(const FourStepCase& c) {
    using T = TUVEX_vector_type<S, 2u>;
    const size_t n = c.n1 * c.n2;
    const std::vector<CplxL> signal = testhost::random_signal(n, static_cast<unsigned>(n));
    std::vector<T> host(n);
    std::vector<CplxL> stored(n);
    for (size_t k = 0; k < n; ++k) {
        host[k] = {static_cast<S>(signal[k].real()), static_cast<S>(signal[k].imag())};
        stored[k] = {host[k].x, host[k].y};
    }
    testhost::DeviceBuffer<T> a(n), b(n);
    a.upload(host);
    auto rows = [&](T* data, size_t length, size_t count) {
        return testhost::run_pass<S>(data, {length, 1, {}, {}, count, length, c.direction});
    };
    testhost::transpose_step<S>(a.get(), b.get(), c.n2, c.n1, 1);
    if (!rows(b.get(), c.n1, c.n2)) return -1;
    testhost::transpose_step<S>(b.get(), a.get(), c.n1, c.n2, 1, n, c.direction);
    if (!rows(a.get(), c.n2, c.n1)) return -1;
    testhost::transpose_step<S>(a.get(), b.get(), c.n2, c.n1, 1);
    const std::vector<T> out = b.download();

    std::vector<CplxL> got(n);
    for (size_t k = 0; k < n; ++k) got[k] = {out[k].x, out[k].y};
    return testhost::relative_l2(got, testhost::reference_dft(stored, c.direction));
}

class FourStepFft : public ::testing::TestWithParam<FourStepCase> {};

TEST_P(FourStepFft, MatchesTheDirectTransform) {
    const FourStepCase& c = GetParam();
    const long double error = c.double_precision ? four_step_error<double>(c) : four_step_error<float>(c);
    if (error < 0) GTEST_SKIP() << "a length is not built";
    // As for a direct transform of the whole length: the twiddle step adds a
    // few roundings per element, not one per pass.
    const long double eps = c.double_precision ? std::ldexp(1.0L, -53) : std::ldexp(1.0L, -24);
    const long double bound = 2 * eps * std::log2(static_cast<long double>(c.n1 * c.n2));
    EXPECT_LT(error, bound);
    std::ostringstream text;
    text << std::scientific << static_cast<double>(error) << " (bound " << static_cast<double>(bound) << ")";
    RecordProperty("relative_l2_error", text.str());
}

INSTANTIATE_TEST_SUITE_P(Sizes, FourStepFft,
                         ::testing::Values(FourStepCase{64, 81, false, -1}, FourStepCase{64, 81, false, 1},
                                           FourStepCase{81, 64, true, -1}, FourStepCase{64, 81, true, 1},
                                           FourStepCase{1000, 1024, false, -1}, FourStepCase{1024, 1000, true, 1}),
                         [](const auto& info) {
                             const FourStepCase& c = info.param;
                             return "n" + std::to_string(c.n1) + "x" + std::to_string(c.n2) +
                                    (c.double_precision ? "_double" : "_single") +
                                    (c.direction < 0 ? "_forward" : "_backward");
                         });

// --- Every level's digit: i j up to above 2^24, so the fourth level's entry
// varies too. The transpose goes through the callbacks only: the load callback
// makes each value from its offset, the store callback compares what arrives
// with the value multiplied by the table's entries in level order.

template <typename S>
struct DigitCheck {
    using T = TUVEX_vector_type<S, 2u>;
    size_t n, m;  // columns, rows
    int direction;
    const T* table;  // host copy of the device table
    std::atomic<uint64_t> stores{0}, mismatches{0}, highest_digit_seen{0};

    static T value_at(size_t offset) {
        return {static_cast<S>(static_cast<double>(offset % 1021) / 1024 - 0.5),
                static_cast<S>(static_cast<double>(offset % 997) / 1024 - 0.25)};
    }
    static T mul(T a, T b) { return {a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x}; }

    static T load(T*, size_t offset, void*, void*) { return value_at(offset); }
    static void store(T*, size_t offset, T v, void* data, void*) {
        auto* self = static_cast<DigitCheck*>(data);
        const size_t i = offset / self->m, j = offset % self->m;  // output row i holds input column i
        const uint32_t q = static_cast<uint32_t>(i) * static_cast<uint32_t>(j);
        T t = self->table[q & 255];
        for (int l = 1; l < 4; ++l) t = mul(t, self->table[256 * l + ((q >> (8 * l)) & 255)]);
        const T want = mul(value_at(i + j * self->n), self->direction < 0 ? t : T{t.x, -t.y});
        if (std::memcmp(&want, &v, sizeof v) != 0) ++self->mismatches;
        ++self->stores;
        uint64_t seen = self->highest_digit_seen.load();
        while ((q >> 24) > seen && !self->highest_digit_seen.compare_exchange_weak(seen, q >> 24)) {
        }
    }
};

template <typename S>
void check_every_digit(size_t edge, int direction) {
    using T = TUVEX_vector_type<S, 2u>;
    const size_t large1D = size_t{1} << 32;  // four levels
    std::vector<T> table(4 * 256);
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> angle(0, 6.28);
    for (auto& e : table) {
        const double a = angle(gen);
        e = {static_cast<S>(std::cos(a)), static_cast<S>(std::sin(a))};
    }
    testhost::DeviceBuffer<T> device_table(table.size());
    device_table.upload(table);
    DigitCheck<S> check{edge, edge, direction, table.data()};
    testhost::KernelArgs args({edge, edge}, {1, edge}, edge * edge, {1, edge}, edge * edge);
    testhost::NodeFields node;
    node.length = {edge, edge};
    node.in_stride = {1, edge};
    node.out_stride = {1, edge};
    node.direction = direction;
    node.precision = sizeof(S) == 8 ? 1 : 0;
    node.large1D = large1D;
    node.large_twiddles = device_table.get();
    node.kernel_args = args.device();
    testhost::RecordFields rec;
    // Never dereferenced: every element goes through a callback.
    rec.buf_in[0] = reinterpret_cast<void*>(0x10000);
    rec.buf_out[0] = reinterpret_cast<void*>(0x20000);
    rec.load_cb_fn = reinterpret_cast<void*>(&DigitCheck<S>::load);
    rec.store_cb_fn = reinterpret_cast<void*>(&DigitCheck<S>::store);
    rec.store_cb_data = &check;
    testhost::LaunchRecordImage image(node, rec);
    vantor_internal_transpose_var2(image.data(), nullptr);
    tuvexDeviceSynchronize();
    EXPECT_EQ(check.stores.load(), edge * edge);
    EXPECT_EQ(check.mismatches.load(), 0u);
    EXPECT_GE(check.highest_digit_seen.load(), 1u) << "the fourth level's digit never varied";
}

TEST(LargeTwiddles, EveryLevelsDigitSelectsItsEntrySingleForward) { check_every_digit<float>(65 * 64, -1); }
TEST(LargeTwiddles, EveryLevelsDigitSelectsItsEntryDoubleBackward) { check_every_digit<double>(129 * 32, 1); }

// --- The planar pair's device copy is released after the launch returns, with
// no wait of the launch's own: the runtime's release waits for the kernel.

struct ReleaseWatch {
    std::atomic<size_t> stores{0};
    std::atomic<size_t> events_seen{0};  // memory calls logged when the kernel stored
};

void watching_store(TUVEX_vector_type<float, 2u>* buffer, size_t offset, TUVEX_vector_type<float, 2u> v, void* data,
                    void*) {
    auto* w = static_cast<ReleaseWatch*>(data);
    buffer[offset] = v;
    ++w->stores;
    size_t seen = w->events_seen.load();
    const size_t now = tuvexctl_memory_log_count();
    while (now > seen && !w->events_seen.compare_exchange_weak(seen, now)) {
    }
}

TEST(TransposeDeviceCopies, AreReleasedOnlyAfterTheKernelThatReadsThemHasRun) {
    using T = TUVEX_vector_type<float, 2u>;
    const size_t n = 200, m = 300;
    testhost::DeviceBuffer<float> re(n * m), im(n * m);
    testhost::DeviceBuffer<T> out(n * m);
    std::vector<float> r(n * m), i(n * m);
    for (size_t k = 0; k < n * m; ++k) r[k] = static_cast<float>(k), i[k] = -static_cast<float>(k);
    re.upload(r);
    im.upload(i);
    testhost::KernelArgs args({n, m}, {1, n}, n * m, {1, m}, n * m);
    testhost::NodeFields node;
    node.length = {n, m};
    node.in_stride = {1, n};
    node.out_stride = {1, m};
    node.in_array_type = 1;
    node.kernel_args = args.device();
    ReleaseWatch watch;
    testhost::RecordFields rec;
    rec.buf_in[0] = re.get();
    rec.buf_in[1] = im.get();
    rec.buf_out[0] = out.get();
    rec.store_cb_fn = reinterpret_cast<void*>(&watching_store);
    rec.store_cb_data = &watch;
    testhost::LaunchRecordImage image(node, rec);

    MemoryCalls calls;
    vantor_internal_transpose_var2(image.data(), nullptr);
    // No synchronisation here: the release inside the call waited.
    EXPECT_EQ(watch.stores.load(), n * m);
    const auto events = calls.events();
    ASSERT_EQ(describe(events), (std::vector<std::string>{"malloc 16", "copy 16 kind 1", "free"}));
    EXPECT_LE(watch.events_seen.load(), 2u) << "the copy was released while the kernel still ran";
    const std::vector<T> got = out.download();
    EXPECT_EQ(got[5 * m + 7].x, static_cast<float>(5 + 7 * n));
    EXPECT_EQ(got[5 * m + 7].y, -static_cast<float>(5 + 7 * n));
}

}  // namespace
}  // namespace vantor::testing
