#include "engine/base/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#if defined(__linux__)
#include <sched.h>
#endif
#if !defined(__EMSCRIPTEN__)
#include <csignal>
#endif

namespace eng {

namespace {

// The caller, having taken its share of a job, looks for the last pieces to finish for a while
// before it sleeps, since being woken costs tens of microseconds. A started thread goes back to
// sleep as soon as a job has no piece left: the next job comes a frame's step later, and looking
// for it meanwhile only burns processor time (measured on the drawn playthrough on fifteen
// processors of a shared machine: 30 processor ms a game second, against 35.5 with every thread
// looking 50 us, and 21 on one thread).
constexpr auto kCallerLooksFor = std::chrono::microseconds(50);

template <typename Ready>
bool lookFor(std::chrono::microseconds time, Ready ready) {
    const auto until = std::chrono::steady_clock::now() + time;
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
}

}  // namespace

WorkerPool::WorkerPool(int threads)
    : wake_(std::make_unique<std::condition_variable[]>(
          static_cast<std::size_t>(std::max(threads, 0)))) {
#if !defined(__EMSCRIPTEN__)
    // The threads start with every signal the process may be sent blocked (they inherit the
    // mask), so the kernel hands such signals to a thread that takes them: the caller's, whose
    // handlers may then touch what only it reads. Signals a fault raises stay deliverable.
    sigset_t blocked, before;
    sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigdelset(&blocked, fault);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
#endif
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, i] { work(i + 1); });
#if !defined(__EMSCRIPTEN__)
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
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
    return std::clamp(std::min(processorsAvailable(), most) - 1, 0, std::max(most - 1, 0));
#endif
}

int WorkerPool::processorsInQuota(long quota, long period) {
    if (quota <= 0 || period <= 0) return 0;
    return static_cast<int>(std::max(quota / period, 1L));
}

namespace {

#if defined(__linux__)
// The smallest quota set on the control group at `path` (under the hierarchy mounted at
// `mount`) or on any group above it; 0 when none is. `read` gives the quota and period of one
// folder, false when it has none.
template <typename Read>
int smallestQuota(const std::string& mount, std::string path, Read read) {
    int smallest = 0;
    for (;;) {
        long quota = 0, period = 0;
        if (read(mount + path, quota, period)) {
            const int n = WorkerPool::processorsInQuota(quota, period);
            if (n > 0 && (smallest == 0 || n < smallest)) smallest = n;
        }
        if (path.empty() || path == "/") return smallest;
        const std::size_t slash = path.find_last_of('/');
        path.resize(slash == std::string::npos ? 0 : slash);
    }
}

// Whole processors of this process's control group quota (cgroup v2 or v1), 0 when none is set.
int quotaProcessors() {
    std::ifstream groups("/proc/self/cgroup");
    int smallest = 0;
    for (std::string line; std::getline(groups, line);) {
        const std::size_t a = line.find(':'), b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
        int n = 0;
        if (controllers.empty()) {  // v2: "cpu.max" holds "QUOTA PERIOD", QUOTA "max" for none
            n = smallestQuota("/sys/fs/cgroup", path, [](const std::string& dir, long& q, long& p) {
                std::ifstream f(dir + "/cpu.max");
                std::string quota;
                if (!(f >> quota >> p) || quota == "max") return false;
                q = std::strtol(quota.c_str(), nullptr, 10);
                return true;
            });
        } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
            n = smallestQuota("/sys/fs/cgroup/" + controllers, path,
                              [](const std::string& dir, long& q, long& p) {
                                  std::ifstream quota(dir + "/cpu.cfs_quota_us");
                                  std::ifstream period(dir + "/cpu.cfs_period_us");
                                  return bool(quota >> q) && bool(period >> p);
                              });
        }
        if (n > 0 && (smallest == 0 || n < smallest)) smallest = n;
    }
    return smallest;
}
#endif

}  // namespace

int WorkerPool::processorsAvailable() {
    int processors = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) processors = CPU_COUNT(&set);
    const int quota = quotaProcessors();
    if (quota > 0) processors = std::min(processors, quota);
#endif
    return std::max(processors, 1);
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
    }
    for (int i = 0; i < called_; ++i)
        wake_[i].notify_one();
    takePieces(0);
    lookFor(kCallerLooksFor, [this] { return busy_.load(std::memory_order_acquire) == 0; });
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
    }
}

}  // namespace eng
