// Stand-in for the host library's side of the log stream: the constructor,
// flush() and the stream operators, with a record of what the streams did.
// Used by tests and the sample program.
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/host/stream_events.h"
#include "vantor/log_stream.h"

namespace vantor::host_standin {
namespace {

struct Events {
    std::mutex mutex;
    std::vector<StreamEvent> list;
};
// Never destroyed: streams flush and release when their threads end, the main
// thread's after static destructors may have run.
Events& events() {
    static auto* e = new Events;
    return *e;
}

void record(StreamEvent::Kind kind, int fd, const void* stream, std::string text = {}) {
    Events& e = events();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.list.push_back({kind, fd, stream, std::move(text)});
}

std::atomic<int> failing_constructions{0};

}  // namespace

std::vector<StreamEvent> take_stream_events() {
    Events& e = events();
    std::lock_guard<std::mutex> lock(e.mutex);
    return std::exchange(e.list, {});
}

void fail_stream_constructions(int count) { failing_constructions.store(count); }

}  // namespace vantor::host_standin

using vantor::host_standin::record;
using Kind = vantor::host_standin::StreamEvent::Kind;

struct vantor_ostream::worker {
    worker(int fd, const void* owner) : fd(fd), owner(owner) {}
    ~worker() { record(Kind::release, fd, owner); }
    int fd;
    const void* owner;
    // Writes one whole block of text; short writes are retried.
    void deliver(const std::string& text) const {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
};

vantor_ostream::vantor_ostream(int fd) {
    int left = vantor::host_standin::failing_constructions.load();
    while (left > 0 && !vantor::host_standin::failing_constructions.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0) throw std::runtime_error("log stream construction failed");
    worker_ptr = std::make_shared<worker>(fd, this);
    record(Kind::construct, fd, this);
}

void vantor_ostream::flush() {
    const std::string text = os.str();
    record(Kind::flush, worker_ptr ? worker_ptr->fd : -1, this, text);
    if (!text.empty() && worker_ptr) worker_ptr->deliver(text);
    os.str(std::string());
}

vantor_ostream& operator<<(vantor_ostream& stream, const char* text) {
    stream.os << text;
    return stream;
}

vantor_ostream& operator<<(vantor_ostream& stream, bool value) {
    stream.os << (value ? "true" : "false");
    return stream;
}

vantor_ostream& operator<<(vantor_ostream& stream, std::ostream& (*manip)(std::ostream&)) {
    manip(stream.os);
    if (manip == static_cast<std::ostream& (*)(std::ostream&)>(std::endl)) stream.flush();
    return stream;
}
