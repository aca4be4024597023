// Switching between a host thread and its work-item fibers, with the address
// sanitizer told about every stack change, and the thread sanitizer about every
// switch of fiber, in sanitizer builds.
#pragma once

#include <boost/context/detail/fcontext.hpp>
#include <cstddef>

#ifdef VANTOR_SANITIZE
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef VANTOR_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace tuvex::rt {

using boost::context::detail::fcontext_t;
using boost::context::detail::jump_fcontext;
using boost::context::detail::make_fcontext;
using boost::context::detail::ontop_fcontext;
using boost::context::detail::transfer_t;

// Bounds of a stack the sanitizer must know to follow a switch onto it.
struct StackBounds {
    const void* bottom = nullptr;
    size_t size = 0;
};

// Call around every jump: before it with the stack being switched to, after it
// (on the new stack) to finish. `save` holds the leaving side's fake stack; a
// fiber that will never resume passes `leaving_for_good`.
inline void before_switch(void** save, StackBounds to, bool leaving_for_good = false) {
#ifdef VANTOR_SANITIZE
    __sanitizer_start_switch_fiber(leaving_for_good ? nullptr : save, to.bottom, to.size);
#endif
}

inline void after_switch(void* save, StackBounds* from = nullptr) {
#ifdef VANTOR_SANITIZE
    __sanitizer_finish_switch_fiber(save, from ? &from->bottom : nullptr, from ? &from->size : nullptr);
#endif
}

// The thread sanitizer's view of a context: each work-item context is a fiber
// of its own, made once and reused by every workgroup; the host context is the
// host thread. Switching tells the sanitizer, right before the jump, which
// context runs next; the switch orders what the two do, as a barrier does.
class SanitizerFiber {
  public:
    SanitizerFiber() = default;
    SanitizerFiber(const SanitizerFiber&) = delete;
    SanitizerFiber& operator=(const SanitizerFiber&) = delete;
#ifdef VANTOR_TSAN
    ~SanitizerFiber() {
        if (fiber_ && owned_) __tsan_destroy_fiber(fiber_);
    }
    void make() {
        if (!owned_) {
            fiber_ = __tsan_create_fiber(0);
            owned_ = true;
        }
    }
    void be_current_thread() {
        if (owned_) __tsan_destroy_fiber(fiber_);
        owned_ = false;
        fiber_ = __tsan_get_current_fiber();
    }
    void switch_to() const { __tsan_switch_to_fiber(fiber_, 0); }

  private:
    void* fiber_ = nullptr;
    bool owned_ = false;
#else
    void make() {}
    void be_current_thread() {}
    void switch_to() const {}
#endif
};

// Call before a new fiber starts on a pooled stack. A fiber that left for good
// never returned from its frames, so their red zones are still marked in the
// sanitizer's shadow; the new fiber, with another stack top, would run into them.
inline void forget_old_frames(void* bottom, size_t size) {
#ifdef VANTOR_SANITIZE
    __asan_unpoison_memory_region(bottom, size);
#else
    (void)bottom;
    (void)size;
#endif
}

}  // namespace tuvex::rt
