// The worker pool shares out every piece of a job exactly once, over its threads and the caller,
// job after job; the bands of the software renderer run on it.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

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
    }
}

}  // namespace
}  // namespace eng::test
