// Runs one 2D step through an exported launch function on sentinel-filled
// device buffers, with a twiddle table whose never-read entries are NaN, and
// reads back every plane, every stray write and every callback call; on the
// fast executor, or on the checking one in random order. Used by the 2D kernel
// tests and the suites of all kernel families.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "device_buffer.h"
#include "kernels/2d/table.h"
#include "kernels/common/checking_executor.h"
#include "kernels/common/launch_functions.h"
#include "kernels/common/sides.h"
#include "kernels/common/step_buffers.h"
#include "record_builder.h"
#include "reference.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"
#include "twiddles.h"

namespace vantor::twod {

// A pair as a test parameter: "256x8 (W 512)".
inline void PrintTo(const PairRow& p, std::ostream* os) {
    *os << p.n1 << "x" << p.n2 << " (W " << p.workgroup << (p.has_double ? ")" : ", single precision only)");
}

}  // namespace vantor::twod

namespace vantor::testing {

inline std::string twod_launch_name(size_t n1, size_t n2, bool double_precision) {
    return std::string("vantor_internal_dfn_") + (double_precision ? "dp" : "sp") + "_ci_ci_2D_" +
           std::to_string(n1) + "_" + std::to_string(n2);
}

inline std::string pair_name(size_t n1, size_t n2) { return std::to_string(n1) + "x" + std::to_string(n2); }

// Where the planes lie, computed here on its own: lengths {n1, n2, higher...},
// strides s[0..dim-1] per side and the batch distance at s[dim].
struct PlaneGeometry {
    std::vector<size_t> higher;  // lengths[2..dim-1]
    std::vector<size_t> in_strides;
    size_t in_dist = 0;
    std::vector<size_t> out_strides;
    size_t out_dist = 0;
    size_t batch = 1;

    size_t planes() const {
        size_t c = batch;
        for (size_t l : higher) c *= l;
        return c;
    }
    // Element (a, b) of plane g: g's digits over the higher lengths, innermost first.
    static size_t position(size_t g, size_t a, size_t b, const std::vector<size_t>& higher,
                           const std::vector<size_t>& s, size_t dist) {
        size_t at = a * s[0] + b * s[1];
        for (size_t d = 0; d < higher.size(); ++d) {
            at += (g % higher[d]) * s[2 + d];
            g /= higher[d];
        }
        return at + g * dist;
    }
    size_t in_position(size_t g, size_t a, size_t b) const { return position(g, a, b, higher, in_strides, in_dist); }
    size_t out_position(size_t g, size_t a, size_t b) const {
        return position(g, a, b, higher, out_strides, out_dist);
    }

    // `batch` dense planes one after the other (dim 2).
    static PlaneGeometry dense(size_t n1, size_t n2, size_t batch) {
        return {{}, {1, n1}, n1 * n2, {1, n1}, n1 * n2, batch};
    }
    // dim 3 with a third length of 3 and gaps everywhere: element stride 2 in,
    // 3 out, rows and planes padded, the batch distance not a multiple of the
    // plane distance.
    static PlaneGeometry strided(size_t n1, size_t n2, size_t batch) {
        const size_t in_row = 2 * n1 + 3, in_plane = n2 * in_row + 5;
        const size_t out_row = 3 * n1 + 1, out_plane = n2 * out_row + 2;
        return {{3}, {2, in_row, in_plane}, 3 * in_plane + 7, {3, out_row, out_plane}, 3 * out_plane + 11, batch};
    }
};

struct PlaneCase {
    size_t n1 = 4, n2 = 4;
    bool double_precision = false;
    int direction = -1;
    bool in_place = true;
    Side in = Side::interleaved;
    Side out = Side::interleaved;
    PlaneGeometry geometry;
    // Changes the node's lengths (and so its dimension count, and the device
    // argument array's lengths) and batch from those of the geometry, which
    // still places the planes in the buffers.
    std::function<void(std::vector<size_t>& lengths, size_t& batch)> change_node;
    // Element 0 of the node's host stride vectors, when they should differ from
    // the device argument array's (0: the same).
    size_t host_stride0 = 0;
    // Launch geometry written down by the test; 0 takes the planes and the table's W.
    uint32_t grid = 0, block = 0;
    bool load_callback = false;
    bool store_callback = false;
    // On the checking executor, work-items in a random order drawn from this seed.
    bool checking = false;
    uint64_t order_seed = 1;
    unsigned seed = 1;
    // Changes the random input of plane g (element (a, b) at b n1 + a) before it is stored.
    std::function<void(size_t g, std::vector<CplxL>& plane)> shape_input;
};

inline void PrintTo(const PlaneCase& c, std::ostream* os) {
    *os << pair_name(c.n1, c.n2) << (c.double_precision ? " double" : " single")
        << (c.direction == -1 ? " forward" : " backward") << (c.in_place ? " in place" : " out of place");
}

inline const twod::PairRow& pair_row(size_t n1, size_t n2) {
    const size_t k = twod::pair_index(n1, n2);
    if (k == twod::kPairCount) throw std::invalid_argument("not a 2D pair: " + pair_name(n1, n2));
    return twod::kPairs[k];
}

inline std::vector<size_t> radices_of(size_t n) {
    const engine::PassPlan& plan = twod::kLengths[twod::length_index(n)];
    return std::vector<size_t>(plan.radix, plan.radix + plan.passes);
}

// The pair's twiddle table as the host library builds it, with the entries no
// kernel reads (the first pass's of each sub-table and the hole at N1 - 1) and
// 8 entries past its end set to NaN.
template <typename S>
std::vector<TUVEX_vector_type<S, 2u>> poisoned_twiddles(size_t n1, size_t n2) {
    const S nan = std::numeric_limits<S>::quiet_NaN();
    auto table = testhost::twod_twiddles<S>(radices_of(n1), radices_of(n2));
    auto poison_first_pass = [&](size_t n, size_t at) {
        for (size_t i = 0; i + 1 < radices_of(n)[0]; ++i) table[at + i] = {nan, nan};
    };
    poison_first_pass(n1, 0);
    if (n2 != n1) {
        table[n1 - 1] = {nan, nan};
        poison_first_pass(n2, n1);
    }
    table.resize(table.size() + 8, {nan, nan});
    return table;
}

template <typename S>
StepResult run_plane_step_as(const PlaneCase& c) {
    using T = TUVEX_vector_type<S, 2u>;
    LaunchFunction* fn = find_launch_function(twod_launch_name(c.n1, c.n2, c.double_precision));
    if (fn == nullptr) return {};

    PlaneGeometry geo = c.geometry;
    if (c.in_place) geo.out_strides = geo.in_strides, geo.out_dist = geo.in_dist;
    const size_t n1 = c.n1, n2 = c.n2, planes = geo.planes();

    // Plane g's element (a, b) is element b N1 + a of transform g.
    StepPositions positions;
    for (size_t g = 0; g < planes; ++g) {
        positions.in.emplace_back();
        positions.out.emplace_back();
        for (size_t b = 0; b < n2; ++b)
            for (size_t a = 0; a < n1; ++a) {
                positions.in[g].push_back(geo.in_position(g, a, b));
                positions.out[g].push_back(geo.out_position(g, a, b));
            }
    }
    StepBuffers<S> buffers(c.in, c.out, c.in_place, std::move(positions), c.seed, c.shape_input);

    const auto table = poisoned_twiddles<S>(n1, n2);
    testhost::DeviceBuffer<T> twiddles(table.size());
    twiddles.upload(table);
    std::vector<size_t> lengths = {n1, n2};
    lengths.insert(lengths.end(), geo.higher.begin(), geo.higher.end());
    size_t batch = geo.batch;
    if (c.change_node) c.change_node(lengths, batch);
    testhost::KernelArgs args(lengths, geo.in_strides, geo.in_dist, geo.out_strides, geo.out_dist);

    testhost::NodeFields node;
    node.batch = batch;
    node.length = lengths;
    node.in_stride = geo.in_strides;
    node.out_stride = geo.out_strides;
    if (c.host_stride0 != 0) node.in_stride[0] = node.out_stride[0] = c.host_stride0;
    node.direction = c.direction;
    node.placement = c.in_place ? 0 : 1;
    node.precision = c.double_precision ? 1 : 0;
    node.in_array_type = c.in == Side::planar ? 1 : 0;
    node.out_array_type = c.out == Side::planar ? 1 : 0;
    node.twiddles = twiddles.get();
    node.kernel_args = args.device();

    testhost::RecordFields rec;
    buffers.fill_record(rec, c.load_callback, c.store_callback, 4096);
    rec.grid[0] = c.grid != 0 ? c.grid : static_cast<uint32_t>(planes);
    rec.block[0] = c.block != 0 ? c.block : pair_row(n1, n2).workgroup;

    testhost::LaunchRecordImage image(node, rec);
    {
        std::unique_ptr<CheckingExecutor> checking;
        if (c.checking) checking = std::make_unique<CheckingExecutor>(c.order_seed);
        fn(image.data(), nullptr);
        tuvexDeviceSynchronize();
    }
    return buffers.finish(c.load_callback, c.store_callback);
}

inline StepResult run_plane_step(const PlaneCase& c) {
    return c.double_precision ? run_plane_step_as<double>(c) : run_plane_step_as<float>(c);
}

// 2 x eps x max(1, log2(N1 N2)): eps 2^-24 in single, 2^-53 in double precision.
inline long double error_bound(size_t n1, size_t n2, bool double_precision) {
    const long double eps = double_precision ? std::ldexp(1.0L, -53) : std::ldexp(1.0L, -24);
    return 2 * eps * std::max(1.0L, std::log2(static_cast<long double>(n1 * n2)));
}

// Relative L2 error of all planes of a step against the long-double reference.
inline long double plane_error(const PlaneCase& c, const StepResult& r) {
    std::vector<CplxL> actual, expected;
    for (size_t g = 0; g < r.input.size(); ++g) {
        const auto ref = testhost::reference_dft_2d(r.input[g], c.n1, c.n2, c.direction);
        expected.insert(expected.end(), ref.begin(), ref.end());
        actual.insert(actual.end(), r.output[g].begin(), r.output[g].end());
    }
    return testhost::relative_l2(actual, expected);
}

}  // namespace vantor::testing
