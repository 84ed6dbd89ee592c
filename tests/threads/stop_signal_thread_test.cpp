// A stop signal sent while a worker pool is busy on many threads, after the process was stopped
// and continued, is noted for the main thread whatever thread the kernel would have picked, and
// without a data race (this test runs under ThreadSanitizer in the tsan preset).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <ctime>

#include "engine/base/WorkerPool.h"
#include "host/runner/Signals.h"

namespace eng::test {
namespace {

void pause(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

TEST(StopSignal, ReachesTheMainThreadWhileManyThreadsWork) {
    struct sigaction before[2]{};
    sigaction(SIGTERM, nullptr, &before[0]);
    sigaction(SIGINT, nullptr, &before[1]);
    host::clearStopSignal();
    host::catchStopSignals();

    WorkerPool pool(16);
    std::atomic<unsigned long> work{0};
    // A few rounds: which thread the kernel picks varies from one to the next.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        host::clearStopSignal();
        const pid_t parent = getpid();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only async-signal-safe calls in the child of a threaded process. Continued and
            // stopped at once: the main thread may still have the continue pending, and the
            // kernel then hands the stop signal to another thread.
            pause(50);
            kill(parent, SIGSTOP);
            pause(50);
            kill(parent, SIGCONT);
            kill(parent, SIGTERM);
            _exit(0);
        }
        const std::time_t giveUp = std::time(nullptr) + 60;
        while (host::stopSignal() == 0 && std::time(nullptr) < giveUp) {
            pool.run(64, [&work](int, int index) {
                unsigned long sum = 0;
                for (int i = 0; i < 2000; ++i)
                    sum += static_cast<unsigned long>(i * index) % 7;
                work.fetch_add(sum, std::memory_order_relaxed);
            });
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(host::stopSignal(), SIGTERM);
    }
    EXPECT_GT(work.load(), 0u);

    host::clearStopSignal();
    sigaction(SIGTERM, &before[0], nullptr);
    sigaction(SIGINT, &before[1], nullptr);
}

TEST(StopSignal, WorkerThreadsDoNotTakeProcessSignals) {
    // Each worker reports its own mask: a stop signal is blocked there, a fault is not.
    WorkerPool pool(4);
    std::atomic<int> open{0}, faultsBlocked{0};
    pool.run(64, [&](int worker, int) {
        if (worker == 0) return;
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        if (!sigismember(&mask, SIGTERM) || !sigismember(&mask, SIGINT)) open.fetch_add(1);
        if (sigismember(&mask, SIGSEGV)) faultsBlocked.fetch_add(1);
    });
    EXPECT_EQ(open.load(), 0);
    EXPECT_EQ(faultsBlocked.load(), 0);
    // The caller's own mask is as it was.
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGTERM));
}

}  // namespace
}  // namespace eng::test
