// The device's settings, stream table and executor choice.
#include "device.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "faults.h"
#include "in_order_executor.h"

namespace tuvex::rt {

namespace {

constexpr const char* kTargets[] = {"runoka",         "qarnel",         "tevosh:vorpel-", "miluth:vorpel-",
                                    "sorvik:vorpel-", "pexant:vorpel+", "pexant:vorpel-"};
static_assert(std::size(kTargets) == 7);

// Stream handles are ids, never addresses, so that a destroyed stream's handle
// is recognised for ever.
constexpr uintptr_t kStreamTag = 0xb;
ituvexStream_t stream_handle(uint64_t id) {
    return reinterpret_cast<ituvexStream_t>(static_cast<uintptr_t>(id << 4) | kStreamTag);
}
uint64_t stream_id(ituvexStream_t handle) {
    auto bits = reinterpret_cast<uintptr_t>(handle);
    return (bits & 0xf) == kStreamTag ? bits >> 4 : 0;
}

// One host thread per core. The thread sanitizer counts every work-item fiber
// as a thread and stops at 8128: with workgroups of up to 1024 work-items, a
// sanitizer build keeps to four host threads.
unsigned default_host_threads() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
#ifdef VANTOR_TSAN
    return std::min(cores, 4u);
#else
    return cores;
#endif
}

}  // namespace

Device& Device::instance() {
    // Never destroyed: module destructors of kernel libraries reach the device
    // during exit, after this library's own static destructors would have run.
    static auto* device = new Device;
    return *device;
}

Device::Device() : target_(kTargets[6]), default_stream_(std::make_shared<Stream>()) {}

bool Device::set_target(const char* name) {
    for (const char* t : kTargets) {
        if (name && std::strcmp(name, t) == 0) {
            synchronize();
            target_.store(t, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void Device::set_executor(ExecutorKind kind) {
    synchronize();
    executor_.store(kind, std::memory_order_relaxed);
}

void Device::set_order(WorkOrder order, uint64_t seed) {
    synchronize();
    order_.store(order, std::memory_order_relaxed);
    seed_.store(seed, std::memory_order_relaxed);
}

void Device::set_checking(bool on) {
    synchronize();
    checking_.store(on, std::memory_order_relaxed);
}

void Device::set_host_threads(unsigned threads) {
    synchronize();
    std::shared_ptr<ThreadedExecutor> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads_ = threads;
        old = std::move(pool_);
    }
    // `old` joins its threads here, outside the lock; nothing runs on it.
}

unsigned Device::host_threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_ ? threads_ : default_host_threads();
}

std::shared_ptr<ThreadedExecutor> Device::pool() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pool_) {
        unsigned n = threads_ ? threads_ : default_host_threads();
        pool_ = std::make_shared<ThreadedExecutor>(n);
    }
    return pool_;
}

std::shared_ptr<Stream> Device::stream(ituvexStream_t handle) {
    if (!handle) return default_stream_;
    std::lock_guard<std::mutex> lock(mutex_);
    auto s = streams_.find(stream_id(handle));
    return s == streams_.end() ? nullptr : s->second;
}

bool Device::stream_exists(ituvexStream_t handle) {
    if (!handle) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    return streams_.count(stream_id(handle)) != 0;
}

ituvexStream_t Device::create_stream() {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t id = next_stream_++;
    streams_.emplace(id, std::make_shared<Stream>());
    return stream_handle(id);
}

bool Device::destroy_stream(ituvexStream_t handle) {
    std::shared_ptr<Stream> doomed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto s = streams_.find(stream_id(handle));
        if (s == streams_.end()) return false;
        doomed = std::move(s->second);
        streams_.erase(s);
    }
    // The stream's queued work runs to its end before its thread stops.
    return true;
}

void Device::synchronize() {
    std::vector<std::shared_ptr<Stream>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        all.reserve(streams_.size() + 1);
        all.push_back(default_stream_);
        for (auto& [id, s] : streams_) all.push_back(s);
    }
    for (auto& s : all) s->synchronize();
}

LaunchOutcome Device::run(const KernelLaunch& launch) {
    if (executor_.load(std::memory_order_relaxed) == ExecutorKind::in_order) return run_in_order(launch);
    return pool()->run(launch);
}

void execute(const KernelLaunch& launch) {
    LaunchOutcome outcome = Device::instance().run(launch);
    if (outcome.divergent_groups) {
        report(Fault::barrier_divergence,
               "kernel %s: in %llu workgroup(s) (first: %llu) some work-items returned while others waited at a "
               "barrier; the waiting ones were released",
               launch.name, static_cast<unsigned long long>(outcome.divergent_groups),
               static_cast<unsigned long long>(outcome.first_divergent));
    }
}

}  // namespace tuvex::rt
