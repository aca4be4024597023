// Test-facing side of the host library stand-in: what its log streams did, in
// order (constructions, flushes with their text, releases of the worker), and
// constructions made to fail. Used by the tests of the log stream and of the
// operations that write to it.
#pragma once

#include <string>
#include <vector>

namespace vantor::host_standin {

struct StreamEvent {
    enum class Kind { construct, flush, release };
    Kind kind;
    int fd;
    const void* stream;  // the vantor_ostream the event belongs to
    std::string text;    // flush: the text handed on
};

// The events of every thread since the last call, oldest first; clears them.
__attribute__((visibility("default"))) std::vector<StreamEvent> take_stream_events();

// The next `count` stream constructions (on any thread) throw std::runtime_error.
__attribute__((visibility("default"))) void fail_stream_constructions(int count);

}  // namespace vantor::host_standin
