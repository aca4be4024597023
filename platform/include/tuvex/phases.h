// The kernel language of the CPU device, phase form: a kernel body that runs
// once per workgroup as a sequence of phases separated by workgroup barriers.
// Used by every kernel family whose barriers sit in straight-line code.
//
//   TUVEX_KERNEL void k(const float* in, float* out) {
//       tuvex::Group g = tuvex::this_group();
//       float* lds = g.static_lds<float>();
//       float* kept = g.storage<float>(g.items());         // one value per work-item
//       g.each(g.items(), [&](uint64_t i) { lds[i] = in[...]; kept[i] = ...; });
//       g.barrier();                                       // end of the first phase
//       g.each(g.items(), [&](uint64_t i) { out[...] = lds[...] + kept[i]; });
//   }
//
// A loop of a phase (`each`) runs its body for every index of an index space;
// the space is split into contiguous blocks of ceil(size / items()) indices,
// and work-item k owns block k. A body may read and write what its index owns
// (the per-work-item storage it indexes by that index, its share of workgroup
// memory, global memory) and whatever no body of the same phase writes; what
// another index of the same phase writes it may read only after the barrier.
// Two loops of one phase over the same index space (or spaces with the same
// flattened size) give every index the same owner.
//
// The CPU runs a phase kernel in one of two ways, with bit-identical results
// for a correct kernel:
// - fast: each loop runs over its whole index space in order, on the calling
//   host thread; barriers cost nothing. Loops with build-time extents unroll and
//   vectorize across indices, so per-work-item values belong in structure-of-
//   arrays storage indexed by the loop index.
// - checking: every work-item is a fiber that runs the body for its own block
//   only and waits at every barrier, in the launch's work-item order (in order,
//   reversed, random). A body that reads what another work-item writes in the
//   same phase then computes something else, which tests compare with the fast
//   run. Workgroup memory and storage start filled with garbage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "tuvex/kernel.h"

// The innermost loop of a phase on the fast executor. Its iterations are
// independent by the contract of a phase (no index reads what another index
// of the same phase writes), which the checking executor tests: the compiler
// may vectorize across them without proving that the arrays do not overlap.
#define VANTOR_PHASE_LOOP _Pragma("GCC ivdep")

namespace tuvex {

// The first extent of a loop's index space, of which only the first `run` rows
// run: the others keep their owners but do nothing (the inactive slots of a
// workgroup, say). A plain count runs every row.
struct Rows {
    uint64_t count;
    uint64_t run;
    Rows(uint64_t n) : count(n), run(n) {}  // NOLINT: a count is all rows
    Rows(uint64_t n, uint64_t running) : count(n), run(running < n ? running : n) {}
};

class Group {
  public:
    // The running workgroup of a phase kernel: call once, at the start of the body.
    static Group current() {
        if (WorkItem* item = detail::current_item) {
            const WorkItem& w = *item;
            return Group(w.group, w.local_id[0] + w.local_size[0] * (w.local_id[1] + w.local_size[1] * w.local_id[2]));
        }
        return Group(detail::current_group, 0);
    }

    uint64_t id(int d = 0) const { return ctx_->group_id[d]; }
    uint64_t size(int d = 0) const { return ctx_->local_size[d]; }
    uint64_t groups(int d = 0) const { return ctx_->num_groups[d]; }
    // Work-items of the workgroup.
    uint64_t items() const { return items_; }

    template <typename U>
    U* static_lds() const { return reinterpret_cast<U*>(ctx_->static_lds); }
    template <typename U>
    U* dynamic_lds() const { return reinterpret_cast<U*>(ctx_->dynamic_lds); }
    uint64_t dynamic_lds_bytes() const { return ctx_->dynamic_lds_bytes; }

    // Storage for `count` values of U that work-items keep across barriers, one
    // block of the workgroup's storage for the whole group (each work-item uses
    // the entries it owns). Every call of the body hands out the next block, 64
    // bytes aligned; blocks live until the kernel returns.
    template <typename U>
    U* storage(uint64_t count) {
        const uint64_t at = (used_ + 63) & ~uint64_t{63};
        const uint64_t bytes = count * sizeof(U);
        if (bytes > ctx_->storage_bytes - at || at > ctx_->storage_bytes) ctx_->storage_exhausted(ctx_, at + bytes);
        used_ = at + bytes;
        if (checking_ && used_ > ctx_->storage_filled) fill_storage();
        return reinterpret_cast<U*>(ctx_->storage + at);
    }

    // One loop of a phase: f(i) for every i < n.
    template <typename F>
    [[gnu::always_inline]] void each(Rows n, F&& f) {
        if (!checking_) {
            VANTOR_PHASE_LOOP
            for (uint64_t i = 0; i < n.run; ++i) f(i);
        } else {
            each_owned(n, 1, 1, f);
        }
    }

    // f(i0, i1) over n0 x n1 (i1 fastest).
    template <typename F>
    [[gnu::always_inline]] void each(Rows n0, uint64_t n1, F&& f) {
        if (!checking_) {
            for (uint64_t i0 = 0; i0 < n0.run; ++i0) {
                VANTOR_PHASE_LOOP
                for (uint64_t i1 = 0; i1 < n1; ++i1) f(i0, i1);
            }
        } else {
            each_owned(n0, n1, 1, f);
        }
    }

    // f(i0, i1, i2) over n0 x n1 x n2 (i2 fastest).
    template <typename F>
    [[gnu::always_inline]] void each(Rows n0, uint64_t n1, uint64_t n2, F&& f) {
        if (!checking_) {
            for (uint64_t i0 = 0; i0 < n0.run; ++i0)
                for (uint64_t i1 = 0; i1 < n1; ++i1) {
                    VANTOR_PHASE_LOOP
                    for (uint64_t i2 = 0; i2 < n2; ++i2) f(i0, i1, i2);
                }
        } else {
            each_owned(n0, n1, n2, f);
        }
    }

    // f(local linear id) once per work-item.
    template <typename F>
    [[gnu::always_inline]] void each_item(F&& f) { each(items_, f); }

    // A loop over n0 rows of n1 indices whose rows share some set-up:
    // row(i0) computes what row i0's indices share (a base offset, say) and
    // returns the body for them, called as body(i1). The same index space and
    // owners as each(n0, n1, f); the fast executor sets each row up once.
    template <typename Row>
    [[gnu::always_inline]] void each_row(Rows n0, uint64_t n1, Row&& row) {
        if (!checking_) {
            for (uint64_t i0 = 0; i0 < n0.run; ++i0) {
                auto body = row(i0);
                VANTOR_PHASE_LOOP
                for (uint64_t i1 = 0; i1 < n1; ++i1) body(i1);
            }
        } else {
            auto f = [&](uint64_t i0, uint64_t i1) { row(i0)(i1); };
            each_owned(n0, n1, 1, f);
        }
    }

    // The workgroup barrier: ends the phase. Every work-item reaches it.
    void barrier() {
        if (checking_) tuvex::barrier();
    }

  private:
    Group(GroupContext* ctx, uint64_t item)
        : ctx_(ctx), item_(item), items_(ctx->local_size[0] * ctx->local_size[1] * ctx->local_size[2]),
          checking_(ctx->checking != 0) {}

    // The checking executor's loop: this work-item's block of the flattened
    // space, in order. Kept out of the fast path's way.
    template <typename F>
    __attribute__((cold, noinline)) void each_owned(Rows n0, uint64_t n1, uint64_t n2, F& f) {
        const uint64_t total = n0.count * n1 * n2;
        const uint64_t block = (total + items_ - 1) / items_;
        const uint64_t first = item_ * block < total ? item_ * block : total;
        const uint64_t last = total - first < block ? total : first + block;
        for (uint64_t flat = first; flat < last; ++flat) {
            const uint64_t i2 = flat % n2, i1 = flat / n2 % n1, i0 = flat / n2 / n1;
            if (i0 >= n0.run) break;  // rows are in order: the rest do not run either
            if constexpr (std::is_invocable_v<F&, uint64_t, uint64_t, uint64_t>) f(i0, i1, i2);
            else if constexpr (std::is_invocable_v<F&, uint64_t, uint64_t>) f(i0, i1);
            else f(i0);
        }
    }

    __attribute__((cold, noinline)) void fill_storage() {
        std::memset(ctx_->storage + ctx_->storage_filled, 0xff, used_ - ctx_->storage_filled);
        ctx_->storage_filled = used_;
    }

    GroupContext* ctx_;
    uint64_t item_;     // checking: this work-item's linear id
    uint64_t items_;
    bool checking_;
    uint64_t used_ = 0;  // storage handed out so far
};

inline Group this_group() { return Group::current(); }

}  // namespace tuvex

#undef VANTOR_PHASE_LOOP
