// The worker pool shares out every piece of a job exactly once, over its threads and the caller,
// job after job; the bands of the software renderer run on it.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "engine/base/WorkerPool.h"

namespace eng::test {
namespace {

TEST(WorkerPool, RunsEveryPieceOnceJobAfterJob) {
    struct Case {
        int threads, pieces;
    };
    for (const Case& c : {Case{0, 5}, Case{3, 1}, Case{3, 0}, Case{3, 2}, Case{5, 200}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.pieces << " pieces");
        WorkerPool pool(c.threads);
        EXPECT_EQ(pool.size(), c.threads + 1);
        for (int job = 0; job < 50; ++job) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.pieces));
            std::vector<std::atomic<int>> byWorker(static_cast<std::size_t>(pool.size()));
            pool.run(c.pieces, [&](int worker, int index) {
                ASSERT_GE(worker, 0);
                ASSERT_LT(worker, pool.size());
                runs[static_cast<std::size_t>(index)].fetch_add(1);
                byWorker[static_cast<std::size_t>(worker)].fetch_add(1);
            });
            for (int i = 0; i < c.pieces; ++i)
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
    }
}

}  // namespace
}  // namespace eng::test
