/*
 * Steps a director by hand and checks what one step does with work queued from other threads, with
 * the clock and timers, with autoreleased objects and with a change of scene. Time moves only
 * through step(kFrame) or frames(n), so the expected values are counts of steps and not real
 * durations. Threads are joined before a step is taken, which leaves the vectors filled by queued
 * work to a single thread. Probe keeps a static count of its live instances, so a test can see an
 * object die without holding a pointer to it.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "engine_fixture.h"

namespace eng {
namespace {

using test::EngineTest;

class DirectorTest : public EngineTest {};

TEST_F(DirectorTest, WorkQueuedFromOtherThreadsRunsOnTheNextStepInOrderPerThread) {
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads run; seen may
        // be a reference since it outlives the joined threads.
        threads.emplace_back([this, t, &seen] {
            for (int i = 0; i < kEach; ++i)
                director_->runOnMainThread([t, i, &seen] { seen[t].push_back(i); });
        });
    }
    // Joining first means all 4 x 25 = 100 callbacks are queued before the step, so the sizes
    // checked below are exact.
    for (auto& th : threads)
        th.join();
    for (auto& s : seen)
        EXPECT_TRUE(s.empty());  // nothing runs before a step

    director_->step(kFrame);
    for (auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<std::size_t>(kEach));
        // Order is checked per thread only, because how the four threads interleave is up to the
        // system.
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(s[i], i);
    }
}

TEST_F(DirectorTest, AFloodOfWorkRunsInOrderAtMostTheBoundEachStep) {
    // The step arithmetic below is built on this default, so the test stops here if it changes.
    ASSERT_EQ(director_->getMainThreadWorkPerFrame(), 128u);
    constexpr int kFlood = 100000;
    std::vector<int> seen;
    seen.reserve(kFlood);
    std::thread java([this, &seen] {
        for (int i = 0; i < kFlood; ++i)
            director_->runOnMainThread([i, &seen] { seen.push_back(i); });
    });
    java.join();
    std::size_t steps = 0;
    while (seen.size() < std::size_t(kFlood)) {
        const std::size_t before = seen.size();
        director_->step(kFrame);
        ++steps;
        // 781 full steps run 99968 callbacks and step 782 runs the last 32. The assertion also
        // ends the loop if a step runs nothing, which would otherwise repeat for good.
        ASSERT_EQ(seen.size() - before, std::min<std::size_t>(128, kFlood - before));
    }
    // Division rounded up: 100127 / 128 gives 782.
    EXPECT_EQ(steps, (kFlood + 127) / 128u);
    EXPECT_EQ(director_->getMainThreadQueueSize(), 0u);
    for (int i = 0; i < kFlood; ++i)
        ASSERT_EQ(seen[std::size_t(i)], i);

    // A smaller bound, and work queued by work waits behind what was queued before it.
    director_->setMainThreadWorkPerFrame(2);
    std::vector<char> order;
    for (char c : {'a', 'b', 'c'})
        director_->runOnMainThread([this, c, &order] {
            order.push_back(c);
            // With a bound of 2 the first step runs a and b. By then c is already waiting, so d
            // lines up behind it and the second step runs c, d.
            if (c == 'a') director_->runOnMainThread([&order] { order.push_back('d'); });
        });
    director_->step(kFrame);
    EXPECT_EQ(order, (std::vector<char>{'a', 'b'}));
    director_->step(kFrame);
    EXPECT_EQ(order, (std::vector<char>{'a', 'b', 'c', 'd'}));
}

TEST_F(DirectorTest, WorkQueuedWhileDrainingWaitsForTheNextStep) {
    int runs = 0;
    director_->runOnMainThread([&] {
        ++runs;
        // Only two entries exist and the bound is far higher, so it is the drain itself that must
        // leave new entries for later.
        director_->runOnMainThread([&] { ++runs; });
    });
    director_->step(kFrame);
    EXPECT_EQ(runs, 1);
    director_->step(kFrame);
    EXPECT_EQ(runs, 2);
}

TEST_F(DirectorTest, ManualClockFollowsStepsAndStoppedAnimationFreezesGameTime) {
    Node* n = Node::create();
    scene_->addChild(n);
    int ticks = 0;
    n->schedule([&](float) { ++ticks; }, "tick");
    double start = director_->getClock().now();
    frames(60);
    EXPECT_NEAR(director_->getClock().now() - start, 1.0, 1e-4);
    EXPECT_EQ(ticks, 60);

    director_->stopAnimation();
    int queued = 0;
    director_->runOnMainThread([&] { ++queued; });
    // These steps still drain the queue but give timers no time, so ticks stays at 60 and goes on
    // to 61 after the restart.
    frames(10);
    EXPECT_EQ(ticks, 60);  // no timers in the background
    EXPECT_EQ(queued, 1);  // but callbacks from other threads still arrive
    director_->startAnimation();
    frames(1);
    EXPECT_EQ(ticks, 61);
}

class Probe : public Node {
public:
    static int alive;
    Probe() { ++alive; }
    ~Probe() override { --alive; }
};
int Probe::alive = 0;

TEST_F(DirectorTest, ObjectsMadeDuringAFrameDieAtItsEndUnlessOwned) {
    // The counter is shared by the tests of this class, so each one that uses it starts from zero.
    Probe::alive = 0;
    Node* holder = Node::create();
    scene_->addChild(holder);
    holder->scheduleOnce(
        [&](float) {
            // Two probes are alive inside the callback; after the frame only the one held as a
            // child is left.
            makeAutoreleased<Probe>();                    // nobody keeps it
            holder->addChild(makeAutoreleased<Probe>());  // the holder keeps it
        },
        "make", 0);
    frames(1);
    EXPECT_EQ(Probe::alive, 1);
    // The holder has the last reference by now, so the probe dies at once, with no further frame.
    holder->removeAllChildren();
    EXPECT_EQ(Probe::alive, 0);
}

TEST_F(DirectorTest, ReplacingTheSceneExitsAndReleasesTheOldOne) {
    Probe::alive = 0;
    auto* child = makeAutoreleased<Probe>();
    scene_->addChild(child);
    ASSERT_TRUE(child->isRunning());
    Scene* next = Scene::create();
    director_->runWithScene(next);
    // The probe is held by the old scene and by the autorelease pool, and one frame must let go of
    // both.
    frames(1);
    EXPECT_EQ(Probe::alive, 0);
    EXPECT_EQ(director_->getRunningScene(), next);
    EXPECT_TRUE(next->isRunning());
    EXPECT_EQ(next->getContentSize(), director_->getWinSize());
}

TEST_F(DirectorTest, PurgeCallsRegisteredHandlersUntilRemoved) {
    int a = 0, b = 0;
    int idA = director_->addPurgeHandler([&] { ++a; });
    director_->addPurgeHandler([&] { ++b; });
    director_->purgeCachedData();
    // The id picks out one handler, so the second purge reaches only b: a ends at 1 and b at 2.
    director_->removePurgeHandler(idA);
    director_->purgeCachedData();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

}  // namespace
}  // namespace eng
