// A stream: a queue of launches that its own host thread runs in order,
// asynchronously to the threads that queue them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "kernel_launch.h"

namespace tuvex::rt {

// A queued launch: the launch and the argument segment it points into.
struct LaunchCommand {
    KernelLaunch launch;
    std::unique_ptr<std::byte[]> kernarg;
};

class Stream {
  public:
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    // Waits for the queued launches, then stops the stream's thread.
    ~Stream();

    // Queues a launch; the stream's thread is started on first use. Thread-safe.
    void enqueue(LaunchCommand command);
    // Returns when every launch queued before the call has run. Thread-safe.
    void synchronize();

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable has_work_;
    std::condition_variable progressed_;
    std::deque<LaunchCommand> queue_;
    uint64_t enqueued_ = 0;
    uint64_t completed_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

// Runs one launch with the device's current executor and reports what it found.
// Called by the streams' threads.
void execute(const KernelLaunch& launch);

}  // namespace tuvex::rt
