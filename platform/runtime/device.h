// The CPU device: its settings (target, execution modes), its streams and its
// executors. One per process, shared by the public and the control API.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "kernel_launch.h"
#include "stream.h"
#include "threaded_executor.h"
#include "tuvex/runtime.h"

namespace tuvex::rt {

enum class ExecutorKind : uint8_t { threaded, in_order };

class Device {
  public:
    static Device& instance();

    // --- Settings (the setters wait for queued work first) ---
    const char* target() const { return target_.load(std::memory_order_acquire); }
    // False, and no change, unless `name` is one of the seven targets.
    bool set_target(const char* name);
    bool synchronous() const { return synchronous_.load(std::memory_order_relaxed); }
    void set_synchronous(bool on) { synchronous_.store(on, std::memory_order_relaxed); }
    void set_executor(ExecutorKind kind);
    void set_order(WorkOrder order, uint64_t seed);
    WorkOrder order() const { return order_.load(std::memory_order_relaxed); }
    uint64_t seed() const { return seed_.load(std::memory_order_relaxed); }
    // Phase kernels as fibers, one per work-item (the checking executor).
    void set_checking(bool on);
    bool checking() const { return checking_.load(std::memory_order_relaxed); }
    // 0: one per core.
    void set_host_threads(unsigned threads);
    unsigned host_threads();

    // --- Streams ---
    // The stream a handle names (null: the default stream); null when the handle
    // is unknown or destroyed.
    std::shared_ptr<Stream> stream(ituvexStream_t handle);
    // Whether a launch may name the handle (the default stream always).
    bool stream_exists(ituvexStream_t handle);
    ituvexStream_t create_stream();
    // False when the handle is null, unknown or already destroyed.
    bool destroy_stream(ituvexStream_t handle);
    // Returns when all work queued on any stream before the call has run.
    void synchronize();

    // Runs a launch with the current executor (called by the streams' threads).
    LaunchOutcome run(const KernelLaunch& launch);

  private:
    Device();
    std::shared_ptr<ThreadedExecutor> pool();

    std::atomic<const char*> target_;
    std::atomic<bool> synchronous_{false};
    std::atomic<ExecutorKind> executor_{ExecutorKind::threaded};
    std::atomic<WorkOrder> order_{WorkOrder::in_order};
    std::atomic<uint64_t> seed_{0};
    std::atomic<bool> checking_{false};

    std::mutex mutex_;  // guards what follows
    unsigned threads_ = 0;
    std::shared_ptr<ThreadedExecutor> pool_;
    std::shared_ptr<Stream> default_stream_;
    std::unordered_map<uint64_t, std::shared_ptr<Stream>> streams_;
    uint64_t next_stream_ = 1;
};

}  // namespace tuvex::rt
