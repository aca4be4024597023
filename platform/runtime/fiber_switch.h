// Switching between a host thread and its work-item fibers, with the address
// sanitizer told about every stack change in sanitizer builds.
#pragma once

#include <boost/context/detail/fcontext.hpp>
#include <cstddef>

#ifdef VANTOR_SANITIZE
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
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
