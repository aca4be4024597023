// Stream queues and their threads.
#include "stream.h"

namespace tuvex::rt {

Stream::~Stream() {
    synchronize();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // The flag was set under the mutex, so the worker cannot miss it between testing its condition
    // and going to sleep.
    has_work_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void Stream::enqueue(LaunchCommand command) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(command));
        ++enqueued_;
        if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    }
    has_work_.notify_one();
}

void Stream::synchronize() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Launches queued later do not prolong the wait: with 5 queued and 3 completed, it ends at 5
    // even if a sixth arrives.
    const uint64_t ticket = enqueued_;
    progressed_.wait(lock, [&] { return completed_ >= ticket; });
}

void Stream::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        has_work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, nothing left
        // The command stays at the front while it runs: the queue owns it.
        LaunchCommand& command = queue_.front();
        // enqueue may append while the launch runs: push_back on a deque leaves references to its
        // elements valid, and only this thread pops.
        lock.unlock();
        command.launch.kernarg = command.kernarg.get();
        execute(command.launch);
        lock.lock();
        queue_.pop_front();
        ++completed_;
        progressed_.notify_all();
    }
}

}  // namespace tuvex::rt
