// A few threads that share out the pieces of one job with the thread that asks for it. Between
// jobs a thread looks for the next one for a fraction of a millisecond, yielding the processor,
// then sleeps until woken. One job at a time, asked for from one thread.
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

    /// Threads worth starting beside the caller on this machine for work of `most` pieces at
    /// once: one fewer than the processors, at most `most - 1`, none where threads are not
    /// available.
    static int threadsWorthStarting(int most);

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
    std::atomic<unsigned long> posted_{0};  // job_, read without the lock while spinning
    unsigned long job_ = 0;  // counts jobs, so a thread knows a new one from the last
    bool stopping_ = false;
};

}  // namespace eng
