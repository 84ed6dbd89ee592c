#include "engine/base/WorkerPool.h"

#include <algorithm>
#include <chrono>

namespace eng {

namespace {

// Frames come one after another a fraction of a millisecond apart: a thread that has just
// finished, or the caller waiting for the last piece, looks for a while before it sleeps, since
// waking from sleep costs tens of microseconds a thread.
constexpr auto kLookFor = std::chrono::microseconds(200);

template <typename Ready>
bool lookFor(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + kLookFor;
    for (int i = 0;; ++i) {
        if (ready()) return true;
        if ((i & 63) == 63 && std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
}

}  // namespace

WorkerPool::WorkerPool(int threads)
    : wake_(std::make_unique<std::condition_variable[]>(
          static_cast<std::size_t>(std::max(threads, 0)))) {
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, i] { work(i + 1); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    for (std::size_t i = 0; i < threads_.size(); ++i)
        wake_[i].notify_one();
    for (std::thread& t : threads_)
        t.join();
}

int WorkerPool::threadsWorthStarting(int most) {
#if defined(__EMSCRIPTEN__)
    (void)most;
    return 0;  // the browser edition is built without threads
#else
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(std::min(processors, most) - 1, 0, std::max(most - 1, 0));
#endif
}

void WorkerPool::run(int count, const std::function<void(int, int)>& piece) {
    if (count <= 0) return;
    if (threads_.empty() || count == 1) {
        for (int i = 0; i < count; ++i)
            piece(0, i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        piece_ = &piece;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        // The caller takes pieces too: threads beyond one fewer than the pieces have none.
        called_ = std::min(static_cast<int>(threads_.size()), count - 1);
        busy_ = called_;
        ++job_;
        posted_.store(job_, std::memory_order_release);
    }
    for (int i = 0; i < called_; ++i)
        wake_[i].notify_one();
    takePieces(0);
    lookFor([this] { return busy_.load(std::memory_order_acquire) == 0; });
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    piece_ = nullptr;
}

void WorkerPool::takePieces(int worker) {
    for (int i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count_;)
        (*piece_)(worker, i);
}

void WorkerPool::work(int worker) {
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_[worker - 1].wait(lock,
                               [&] { return stopping_ || (job_ != seen && worker <= called_); });
        if (stopping_) return;
        seen = job_;
        lock.unlock();
        takePieces(worker);
        lock.lock();
        if (--busy_ == 0) done_.notify_one();
        lock.unlock();
        lookFor([&] { return posted_.load(std::memory_order_acquire) != seen; });
        lock.lock();
    }
}

}  // namespace eng
