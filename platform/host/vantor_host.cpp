// Stand-in for the host library's side of the log stream: the constructor,
// flush() and the stream operators. Used by tests and the sample program.
#include <unistd.h>

#include <string>

#include "auxiliary/log_stream.h"

struct vantor_ostream::worker {
    explicit worker(int fd) : fd(fd) {}
    int fd;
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

vantor_ostream::vantor_ostream(int fd) : worker_ptr(std::make_shared<worker>(fd)) {}

void vantor_ostream::flush() {
    const std::string text = os.str();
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
