// A few threads that share out the pieces of one job with the thread that asks for it. Between
// jobs the started threads sleep until woken; the caller, its share done, looks for the last
// pieces to finish for a few tens of microseconds before it sleeps too. One job at a time, asked
// for from one thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace eng {

class WorkerPool {
public:
    /// Starts `threads` threads beside the caller's (none: every job runs on the caller alone).
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// The threads that run pieces: the started ones and the caller.
    int size() const { return static_cast<int>(threads_.size()) + 1; }

    /// Runs `piece(worker, index)` for every index in [0, count), each once, on whichever thread
    /// is free next; returns when every piece has run. `worker` names the thread in [0, size()),
    /// 0 being the caller, so that each can keep scratch of its own.
    void run(int count, const std::function<void(int worker, int index)>& piece);

    /// Threads worth starting beside the caller for work of `most` pieces at once: one fewer
    /// than the processors this process may use, at most `most - 1`, none where threads are not
    /// available.
    static int threadsWorthStarting(int most);

    /// Processors this process may run on: those of its affinity mask, fewer where its control
    /// group's processor quota is smaller (whole processors, at least one).
    static int processorsAvailable();

    /// Whole processors a control group's quota gives: `quota` microseconds of processor time
    /// each `period` (as in cgroup v2's "cpu.max", "max" for none, or v1's cfs_quota_us, -1 for
    /// none). 0 when there is no quota; at least 1 when there is one.
    static int processorsInQuota(long quota, long period);

private:
    void work(int worker);
    void takePieces(int worker);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::unique_ptr<std::condition_variable[]> wake_;  // one a thread: only those needed wake
    std::condition_variable done_;
    const std::function<void(int, int)>* piece_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    int called_ = 0;            // started threads the current job wakes: the first ones
    std::atomic<int> busy_{0};  // of those, the ones still on it (changed under the lock)
    unsigned long job_ = 0;     // counts jobs, so a thread knows a new one from the last
    bool stopping_ = false;
};

}  // namespace eng
