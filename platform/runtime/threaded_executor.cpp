// The host thread pool: workers take chunks of workgroups from the oldest launch
// that still has some, so concurrent streams share the cores.
#include "threaded_executor.h"

#include <algorithm>
#include <atomic>

#include "workgroup_runner.h"

namespace tuvex::rt {

struct ThreadedExecutor::Job {
    const KernelLaunch* launch;
    uint64_t groups;
    uint64_t chunk;
    std::atomic<uint64_t> next{0};      // first workgroup not yet taken
    std::atomic<uint64_t> finished{0};  // workgroups run to their end
    std::atomic<uint64_t> divergent{0};
    std::atomic<uint64_t> first_divergent{UINT64_MAX};
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
};

ThreadedExecutor::ThreadedExecutor(unsigned threads) {
    threads = std::max(1u, threads);
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

ThreadedExecutor::~ThreadedExecutor() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
}

void ThreadedExecutor::drain(Job& job) {
    WorkgroupRunner& runner = WorkgroupRunner::for_this_thread();
    for (;;) {
        uint64_t first = job.next.fetch_add(job.chunk, std::memory_order_relaxed);
        if (first >= job.groups) return;
        uint64_t last = std::min(job.groups, first + job.chunk);
        for (uint64_t g = first; g < last; ++g) {
            if (!runner.run(*job.launch, g)) {
                job.divergent.fetch_add(1, std::memory_order_relaxed);
                uint64_t seen = job.first_divergent.load(std::memory_order_relaxed);
                while (g < seen && !job.first_divergent.compare_exchange_weak(seen, g)) {
                }
            }
        }
        if (job.finished.fetch_add(last - first, std::memory_order_acq_rel) + (last - first) == job.groups) {
            std::lock_guard<std::mutex> lock(job.mutex);
            job.done = true;
            job.done_cv.notify_all();
        }
    }
}

void ThreadedExecutor::work() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = jobs_.front();
            // Every workgroup of this job is taken or about to be: later workers
            // go on to the next launch.
            if (job->next.load(std::memory_order_relaxed) + job->chunk >= job->groups) jobs_.pop_front();
        }
        drain(*job);
        std::lock_guard<std::mutex> lock(mutex_);
        auto at = std::find(jobs_.begin(), jobs_.end(), job);
        if (at != jobs_.end() && (*at)->next.load(std::memory_order_relaxed) >= job->groups) jobs_.erase(at);
    }
}

LaunchOutcome ThreadedExecutor::run(const KernelLaunch& launch) {
    auto job = std::make_shared<Job>();
    job->launch = &launch;
    job->groups = volume(launch.grid);
    // Small chunks keep the cores balanced; a few per thread keep the shared
    // counter cold when workgroups are tiny.
    job->chunk = std::clamp<uint64_t>(job->groups / (workers_.size() * 16), 1, 64);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(job);
    }
    wake_.notify_all();
    {
        std::unique_lock<std::mutex> lock(job->mutex);
        job->done_cv.wait(lock, [&] { return job->done; });
    }
    LaunchOutcome outcome;
    outcome.divergent_groups = job->divergent.load();
    outcome.first_divergent = job->divergent.load() ? job->first_divergent.load() : 0;
    return outcome;
}

}  // namespace tuvex::rt
