// The buffers of one kernel step, given where its transforms' elements lie:
// sentinel-filled arrays a few elements longer than the last position, random
// input per transform, and after the launch the outputs, every stray write and
// every callback call. Used by the step harnesses of the kernel families, which
// differ in how they place the elements.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kernels/common/sides.h"
#include "record_builder.h"
#include "reference.h"

namespace vantor::testing {

// Element i of transform g lies at in[g][i] of the input arrays and at
// out[g][i] of the output arrays (in place: the same arrays).
struct StepPositions {
    std::vector<std::vector<size_t>> in, out;
};

struct StepResult {
    bool launched = false;                   // the launch function exists in this build
    std::vector<std::vector<CplxL>> input;   // per transform, as stored (rounded to the precision)
    std::vector<std::vector<CplxL>> output;  // per transform, read at the output positions
    size_t stray_writes = 0;                 // positions that changed and hold no output
    std::vector<unsigned char> raw_output;   // the output arrays' bytes, for bit comparisons
    // Callbacks: positions loaded or stored other than expected, and bad calls.
    size_t load_miscounts = 0, store_miscounts = 0, bad_callback_calls = 0;
    // Block-column steps with large twiddles: large1D, and each transform's column.
    size_t large1D = 0;
    std::vector<size_t> columns;
};

template <typename S>
class StepBuffers {
  public:
    using T = TUVEX_vector_type<S, 2u>;
    using Shape = std::function<void(size_t g, std::vector<CplxL>& transform)>;

    // Transform g holds random data from seed 7919 x `seed` + g, changed by
    // `shape` (when given) before it is stored.
    StepBuffers(Side in, Side out, bool in_place, StepPositions positions, unsigned seed, const Shape& shape)
        : positions_(std::move(positions)), in_place_(in_place) {
        // Spans reach a few elements past the last position, so an overrun shows.
        size_t in_span = 1, out_span = 1;
        for (const auto& t : positions_.in)
            for (size_t at : t) in_span = std::max(in_span, at + 1);
        for (const auto& t : positions_.out)
            for (size_t at : t) out_span = std::max(out_span, at + 1);
        in_ = std::make_unique<SideArrays<S>>(in, in_span + 8);
        if (!in_place) out_ = std::make_unique<SideArrays<S>>(out, out_span + 8);

        input_.resize(positions_.in.size());
        for (size_t g = 0; g < positions_.in.size(); ++g) {
            auto signal = testhost::random_signal(positions_.in[g].size(), seed * 7919u + static_cast<unsigned>(g));
            if (shape) shape(g, signal);
            for (size_t i = 0; i < signal.size(); ++i) {
                in_->set(positions_.in[g][i], signal[i]);
                input_[g].push_back(in_->get(positions_.in[g][i]));
            }
        }
        in_->upload();
        if (out_) out_->upload();  // sentinel only
        log_.reset(in_->ptr(0), in_->span, output().ptr(0), output().span);
    }

    // The record's buffers, and the test callbacks where asked for (both log
    // here); `lds_bytes` of callback shared memory asked for, never given.
    void fill_record(testhost::RecordFields& rec, bool load, bool store, uint32_t lds_bytes) {
        for (int i = 0; i < 2; ++i) {
            rec.buf_in[i] = in_->ptr(i);
            rec.buf_out[i] = output().ptr(i);
        }
        if (load) rec.load_cb_fn = reinterpret_cast<void*>(&test_load_callback<T>);
        if (store) rec.store_cb_fn = reinterpret_cast<void*>(&test_store_callback<T>);
        rec.load_cb_data = &log_;
        rec.store_cb_data = &log_;
        rec.load_cb_lds_bytes = lds_bytes;
    }

    // Reads everything back once the step has run. With `load` (`store`), each
    // input (output) position must have gone through the load (store) callback
    // exactly once when the layout is interleaved on both sides (the only one
    // with callbacks); otherwise no position may have.
    StepResult finish(bool load, bool store) {
        const bool calls = in_->side == Side::interleaved && output().side == Side::interleaved;
        const bool loads = calls && load, stores = calls && store;
        StepResult r;
        r.launched = true;
        r.input = input_;
        SideArrays<S>& out = output();
        std::vector<bool> is_output(out.span, false), is_input(in_->span, false);
        for (const auto& t : positions_.out)
            for (size_t at : t) is_output[at] = true;
        for (const auto& t : positions_.in)
            for (size_t at : t) is_input[at] = true;
        const std::vector<bool> changed = out.download_and_diff();
        for (size_t at = 0; at < out.span; ++at)
            if (changed[at] && !is_output[at]) ++r.stray_writes;
        if (!in_place_) {
            for (bool c : in_->download_and_diff()) r.stray_writes += c ? 1 : 0;
        }
        r.output.resize(positions_.out.size());
        for (size_t g = 0; g < positions_.out.size(); ++g)
            for (size_t at : positions_.out[g]) r.output[g].push_back(out.get(at));
        r.raw_output = out.bytes();
        const std::vector<bool> none_in(in_->span, false), none_out(out.span, false);
        r.load_miscounts = log_.load_miscounts(loads ? is_input : none_in);
        r.store_miscounts = log_.store_miscounts(stores ? is_output : none_out);
        r.bad_callback_calls = log_.bad_calls;
        return r;
    }

  private:
    SideArrays<S>& output() const { return in_place_ ? *in_ : *out_; }

    StepPositions positions_;
    bool in_place_;
    std::unique_ptr<SideArrays<S>> in_, out_;
    std::vector<std::vector<CplxL>> input_;
    CallbackLog log_;
};

}  // namespace vantor::testing
