// The worker pool shares out every piece of a job exactly once, over its threads and the caller,
// job after job; the bands of the software renderer run on it.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "engine/base/WorkerPool.h"

namespace eng::test {
namespace {

TEST(WorkerPool, RunsEveryPieceOnceJobAfterJob) {
    // Jobs of every size one after another, so that threads a small job leaves asleep take part
    // in the next large one.
    const int sizes[] = {5, 1, 0, 2, 200, 3, 64};
    for (int threads : {0, 1, 3, 5}) {
        WorkerPool pool(threads);
        EXPECT_EQ(pool.size(), threads + 1);
        for (int job = 0; job < 70; ++job) {
            const int pieces = sizes[job % 7];
            SCOPED_TRACE(testing::Message() << threads << " threads, job " << job);
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(pieces));
            std::atomic<bool> badWorker{false};
            pool.run(pieces, [&](int worker, int index) {
                if (worker < 0 || worker >= pool.size()) badWorker = true;
                runs[static_cast<std::size_t>(index)].fetch_add(1);
            });
            EXPECT_FALSE(badWorker);
            for (int i = 0; i < pieces; ++i)
                ASSERT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << "piece " << i;
        }
    }
}

TEST(WorkerPool, PiecesRunOnSeveralThreadsAtOnce) {
    // Each piece waits until two pieces are running together: one thread alone never returns.
    WorkerPool pool(1);
    std::atomic<int> running{0};
    std::set<std::thread::id> seen;
    std::mutex seenMutex;
    pool.run(2, [&](int, int) {
        running.fetch_add(1);
        while (running.load() < 2)
            std::this_thread::yield();
        std::lock_guard<std::mutex> lock(seenMutex);
        seen.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(seen.size(), 2u);
}

TEST(WorkerPool, ThreadsWorthStartingStayWithinTheMost) {
    for (int most : {0, 1, 2, 8}) {
        const int n = WorkerPool::threadsWorthStarting(most);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, std::max(most - 1, 0));
        EXPECT_LE(n, WorkerPool::processorsAvailable() - 1);
    }
}

TEST(WorkerPool, QuotaGivesWholeProcessors) {
    struct Case {
        long quota, period;
        int processors;
    } cases[] = {
        {-1, 100000, 0},      // v1's "no quota"
        {0, 100000, 0},       //
        {50000, 100000, 1},   // half a processor: one, never none
        {150000, 100000, 1},  // one and a half: the whole one
        {200000, 100000, 2},  //
        {800000, 100000, 8},  //
        {100000, 0, 0},       // a broken period
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkerPool::processorsInQuota(c.quota, c.period), c.processors)
            << c.quota << " / " << c.period;
}

#if defined(__linux__)
TEST(WorkerPool, FollowsTheAffinityMask) {
    // Run on one processor, then two (where there are two): the processors counted are those
    // the mask allows, whatever the machine has, and on one no thread is worth starting.
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) allowed.push_back(cpu);
    for (std::size_t take = 1; take <= std::min<std::size_t>(2, allowed.size()); ++take) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t i = 0; i < take; ++i)
            CPU_SET(allowed[i], &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
        EXPECT_LE(WorkerPool::processorsAvailable(), static_cast<int>(take));
        EXPECT_EQ(WorkerPool::threadsWorthStarting(8), WorkerPool::processorsAvailable() - 1);
        if (take == 1) {
            EXPECT_EQ(WorkerPool::threadsWorthStarting(8), 0);
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}
#endif

}  // namespace
}  // namespace eng::test
