// The threaded executor: a pool of host threads that run the independent
// workgroups of launches in parallel. Used by the streams.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel_launch.h"

namespace tuvex::rt {

class ThreadedExecutor {
  public:
    // Starts `threads` host threads (at least one).
    explicit ThreadedExecutor(unsigned threads);
    ThreadedExecutor(const ThreadedExecutor&) = delete;
    ThreadedExecutor& operator=(const ThreadedExecutor&) = delete;
    // Joins the threads. No run may be in progress.
    ~ThreadedExecutor();

    // Runs every workgroup of `launch` on the pool and returns when all have
    // finished. Thread-safe: launches of several streams share the pool, each
    // workgroup running on one pool thread from start to end.
    LaunchOutcome run(const KernelLaunch& launch);

    unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

  private:
    struct Job;
    void work();
    static void drain(Job& job);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> jobs_;  // launches with workgroups not yet taken
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace tuvex::rt
