// Runs one even-length real pre- or post-processing step through r2c_1d_post or
// c2r_1d_pre on sentinel-filled device arrays, and reads back every transform,
// its exact bytes and whether anything outside the transforms was written.
// Used by the tests of the plain and the transposing steps.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "auxiliary/real_even/real_even.h"
#include "real_data_sides.h"
#include "real_data_support.h"

namespace vantor::testing {

enum class Step { post, pre };

inline const char* name_of(Step s) { return s == Step::post ? "post" : "pre"; }

// Adds to the record once the buffers are in it (callbacks).
using RecordHook = std::function<void(testhost::RecordFields&)>;

struct EvenRun {
    Step step = Step::post;
    size_t n = 1;  // L0: the complex length, half the real length
    size_t batch = 1;
    bool dp = false;
    uint32_t format = 3;  // the Hermitian side's: 3 interleaved, any other value planar
    bool in_place = false;  // one interleaved buffer for both sides
    Executor executor = Executor::fast;
    RecordHook hook;
};

// Where the transforms lie: N (post) or N + 1 (pre) input values per
// transform, in_dist apart; N + 1 or N output values, out_dist apart; gaps
// between them that must keep the sentinel.
struct EvenLayout {
    size_t in_count, out_count, in_dist, out_dist, in_span, out_span;
};

inline EvenLayout even_layout(const EvenRun& r) {
    EvenLayout l;
    const bool post = r.step == Step::post;
    l.in_count = post ? r.n : r.n + 1;
    l.out_count = post ? r.n + 1 : r.n;
    // In place, one distance holds both sides.
    l.in_dist = r.in_place ? r.n + 3 : l.in_count + 2;
    l.out_dist = r.in_place ? r.n + 3 : l.out_count + 3;
    l.in_span = r.batch * l.in_dist + 4;
    l.out_span = r.batch * l.out_dist + 4;
    return l;
}

struct EvenOutcome {
    std::vector<std::vector<CplxL>> out;  // per transform: N + 1 values (post) or N (pre)
    std::vector<unsigned char> bytes;     // the output arrays, byte for byte
    bool outside_untouched = true;        // no byte outside the output transforms changed
};

// `input` holds N (post) or N + 1 (pre) values per transform.
template <typename S>
EvenOutcome run_even_as(const EvenRun& r, const std::vector<std::vector<CplxL>>& input) {
    using T = TUVEX_vector_type<S, 2u>;
    const bool post = r.step == Step::post;
    const EvenLayout l = even_layout(r);
    const size_t in_count = l.in_count, out_count = l.out_count, in_dist = l.in_dist, out_dist = l.out_dist;
    const size_t in_span = l.in_span, out_span = l.out_span;
    const bool herm_planar = r.format != 3;
    const Layout in_layout = !post && herm_planar ? Layout::planar : Layout::complex;
    const Layout out_layout = post && herm_planar ? Layout::planar : Layout::complex;

    DeviceSide<S> in(in_layout, in_span);
    std::unique_ptr<DeviceSide<S>> separate;
    if (!r.in_place) separate = std::make_unique<DeviceSide<S>>(out_layout, out_span);
    DeviceSide<S>& out = r.in_place ? in : *separate;
    for (size_t b = 0; b < r.batch; ++b)
        for (size_t k = 0; k < in_count; ++k) in.host.set(b * in_dist + k, input[b][k]);
    in.upload();
    const HostSide<S> in_before = in.host, out_before = out.host;

    testhost::DeviceBuffer<T> twiddles(r.n + 2);
    twiddles.upload(even_twiddles<S>(r.n));
    testhost::NodeFields node;
    node.batch = r.batch;
    node.length = {r.n};
    node.in_stride = {1};
    node.out_stride = {1};
    node.in_dist = in_dist;
    node.out_dist = out_dist;
    node.precision = r.dp ? 1 : 0;
    (post ? node.out_array_type : node.in_array_type) = r.format;
    node.twiddles = twiddles.get();
    testhost::RecordFields rec;
    rec.buf_in[0] = in.ptr(0), rec.buf_in[1] = in.ptr(1);
    rec.buf_out[0] = out.ptr(0), rec.buf_out[1] = out.ptr(1);
    if (r.hook) r.hook(rec);
    {
        ExecutorScope scope(r.executor);
        call_operation(post ? &::r2c_1d_post : &::c2r_1d_pre, node, rec);
    }

    EvenOutcome o;
    out.download();
    o.out.resize(r.batch);
    std::vector<bool> is_output(out_span, false);
    for (size_t b = 0; b < r.batch; ++b)
        for (size_t k = 0; k < out_count; ++k) {
            o.out[b].push_back(out.host.get(b * out_dist + k));
            is_output[b * out_dist + k] = true;
        }
    o.bytes = out.host.bytes();
    // Every element outside the outputs holds what it held before the call.
    const HostSide<S>& before = r.in_place ? in_before : out_before;
    for (size_t i = 0; i < out_span; ++i)
        if (!is_output[i] && !out.host.same_at(before, i)) o.outside_untouched = false;
    if (!r.in_place) {
        in.download();
        o.outside_untouched = o.outside_untouched && in.host.bytes() == in_before.bytes();
    }
    return o;
}

inline EvenOutcome run_even(const EvenRun& r, const std::vector<std::vector<CplxL>>& input) {
    return r.dp ? run_even_as<double>(r, input) : run_even_as<float>(r, input);
}

}  // namespace vantor::testing
