// The host library's per-thread log stream, as the host library's interface
// declares it: its layout, the inline destructor, the two per-thread accessors
// and the insertion of values the host library has no operator for. Included by
// the auxiliary operations, which write to it, and by the host library's
// stand-in (platform/host/), which defines the rest; the misc library emits
// the inline parts (auxiliary/common/log_stream.cpp).
#pragma once

#include <memory>
#include <ostream>
#include <sstream>

// The inline parts are exported as weak definitions: where the host library holds
// the same inline code, one definition serves both.
#define VANTOR_LOG_INLINE __attribute__((visibility("default")))

// The constructor, flush() and the three stream operators live in the host
// library and are bound by symbol when first called.
class VANTOR_LOG_INLINE vantor_ostream {
  public:
    struct worker;  // the host library's; this side only releases its pointer

    explicit vantor_ostream(int fd);
    // Hands on what the stream holds, then releases the worker and the text.
    // Declared not to throw, as every destructor is: an exception from flush()
    // cannot leave it. The body is the host library's inline one, token for token.
    VANTOR_LOG_INLINE virtual ~vantor_ostream() { flush(); }

    void flush();

    // The calling thread's stream for standard output (1) or standard error (2),
    // built on the thread's first call and destroyed, flushed, when it ends. The
    // objects' names are part of their symbols, which the host library's inline
    // copies share: one stream of each kind per thread.
    VANTOR_LOG_INLINE static vantor_ostream& cout() {
        thread_local vantor_ostream cout(1);
        return cout;
    }
    VANTOR_LOG_INLINE static vantor_ostream& cerr() {
        thread_local vantor_ostream cerr(2);
        return cerr;
    }

    // Values without a host-library operator (integers) go straight into `os`.
    template <typename V>
    vantor_ostream& operator<<(const V& value) {
        os << value;
        return *this;
    }

    std::ostringstream os;
    std::shared_ptr<worker> worker_ptr;
};

__attribute__((visibility("default"))) vantor_ostream& operator<<(vantor_ostream& stream, const char* text);
__attribute__((visibility("default"))) vantor_ostream& operator<<(vantor_ostream& stream, bool value);
__attribute__((visibility("default"))) vantor_ostream& operator<<(vantor_ostream& stream,
                                                                   std::ostream& (*manip)(std::ostream&));

static_assert(sizeof(vantor_ostream) == 400, "layout shared with the host library");
