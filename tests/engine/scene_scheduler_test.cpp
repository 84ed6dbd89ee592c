/*
 * Feeds a bare Scheduler fixed 1/60 s steps and checks which callbacks run, in which frame and in
 * what order. A timer is identified by its target pointer and key together, and the targets here
 * are plain local ints of which only the address matters. Callbacks write to locals captured by
 * reference, and those are declared in the same test as the scheduler and used only while it runs.
 * Several tests change the set of timers from inside a callback or between frames, where a mistake
 * in the scheduler's own lists would show as a lost, extra or misplaced call.
 */
#include <ostream>
#include <string>
#include <vector>

#include "engine/scene/Scheduler.h"
#include "engine_fixture.h"

namespace eng {
namespace {

constexpr float kFrame = 1.0f / 60;

struct TimerCase {
    const char* name;
    float interval;
    // Counts the calls after the first: 0 means one call, 2 means three.
    unsigned repeat;
    float delay;
    int framesToRun;
    std::vector<int> expectedFrames;     // frames (1-based) in which the callback runs
    std::vector<float> expectedElapsed;  // what it is told, for the first calls

    friend void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.name; }
};

class SchedulerTimerTest : public ::testing::TestWithParam<TimerCase> {};

TEST_P(SchedulerTimerTest, RunsOnTheExpectedFramesWithTimeSinceLastCall) {
    const TimerCase& c = GetParam();
    Scheduler scheduler;
    int frame = 0;
    std::vector<int> calledAt;
    std::vector<float> elapsed;
    int target = 0;
    scheduler.schedule(
        [&](float dt) {
            calledAt.push_back(frame);
            elapsed.push_back(dt);
        },
        &target, "t", c.interval, c.repeat, c.delay);
    // The loop runs on the variable that the callback captured, so calledAt receives the number of
    // the frame being updated.
    for (frame = 1; frame <= c.framesToRun; ++frame)
        scheduler.update(kFrame);

    EXPECT_EQ(calledAt, c.expectedFrames) << c.name;
    // Goes only as far as both lists reach; a missing or extra call has already failed the
    // comparison of frames.
    for (std::size_t i = 0; i < c.expectedElapsed.size() && i < elapsed.size(); ++i)
        EXPECT_NEAR(elapsed[i], c.expectedElapsed[i], 1e-4) << c.name << " call " << i;
}

// A delay of 0.5 s is 30 frames, and a tenth of a second then adds 6 each time: 30, 36, 42. The
// first call is told the whole delay as its elapsed time. For 2.5 frames the due times are 2.5, 5,
// 7.5 and 10, each served on the next whole frame: 3, 5, 8, 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerTimerTest,
    ::testing::Values(
        TimerCase{"every_frame", 0, Scheduler::kRepeatForever, 0, 3, {1, 2, 3}, {kFrame, kFrame}},
        // Three 1/60 s steps make exactly 0.05 s: the tick must not slip to the fourth frame.
        TimerCase{"twentieth", 0.05f, Scheduler::kRepeatForever, 0, 9, {3, 6, 9}, {0.05f, 0.05f}},
        TimerCase{"tenth_after_half_second",
                  0.1f,
                  Scheduler::kRepeatForever,
                  0.5f,
                  42,
                  {30, 36, 42},
                  {0.5f, 0.1f}},
        TimerCase{"repeat_twice_means_three_calls", 0.05f, 2, 0, 30, {3, 6, 9}, {}},
        TimerCase{"once_after_delay", 0, 0, 0.3f, 40, {18}, {0.3f}},
        // 2.5 frames: the remainder carries, so calls alternate 3 and 2 frames apart.
        TimerCase{"remainder_carries",
                  2.5f / 60,
                  Scheduler::kRepeatForever,
                  0,
                  10,
                  {3, 5, 8, 10},
                  {0.05f, 2 * kFrame, 0.05f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scheduler, UnscheduleFromInsideCallbacksIsSafe) {
    Scheduler scheduler;
    int a = 0, b = 0;
    int self = 0, other = 0;
    scheduler.schedule(
        [&](float) {
            ++a;
            if (a == 2) {
                // The timer removes itself while its own function is still running, so the
                // function object has to survive until it returns.
                scheduler.unschedule("a", &self);
                scheduler.unschedule("b", &other);  // not yet run in this frame: must not run
            }
        },
        &self, "a", 0);
    scheduler.schedule([&](float) { ++b; }, &other, "b", 0);
    for (int i = 0; i < 5; ++i)
        scheduler.update(kFrame);
    // Both run in frame 1. In frame 2 a runs first, as it was scheduled first, and removes both,
    // so b stays at 1 through the remaining frames.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(scheduler.isScheduled("a", &self));
}

TEST(Scheduler, TimerScheduledFromCallbackStartsCountingNextStep) {
    Scheduler scheduler;
    int target = 0;
    std::vector<int> order;
    int frame = 0;
    scheduler.schedule(
        [&](float) {
            // Each entry holds the frame in the tens and the callback in the units; 12 would mean
            // that the late timer ran in the very frame that made it.
            order.push_back(frame * 10 + 1);
            scheduler.schedule([&](float) { order.push_back(frame * 10 + 2); }, &target, "late", 0);
        },
        &target, "first", 0, 0);
    for (frame = 1; frame <= 3; ++frame)
        scheduler.update(kFrame);
    EXPECT_EQ(order, (std::vector<int>{11, 22, 32}));
}

TEST(Scheduler, PausedTargetNeitherRunsNorCountsTime) {
    Scheduler scheduler;
    int target = 0;
    int calls = 0;
    scheduler.schedule([&](float) { ++calls; }, &target, "t", 0.05f);
    // The interval takes three frames. Two count before the pause, the ten paused ones must not,
    // and the one after resuming completes it.
    scheduler.update(kFrame);
    scheduler.update(kFrame);
    scheduler.pauseTarget(&target);
    for (int i = 0; i < 10; ++i)
        scheduler.update(kFrame);
    EXPECT_EQ(calls, 0);
    scheduler.resumeTarget(&target);
    scheduler.update(kFrame);  // the third counted frame
    EXPECT_EQ(calls, 1);
}

TEST(Scheduler, UpdatesRunByPriorityBeforeTimersAndRescheduleKeepsOneTimer) {
    Scheduler scheduler;
    std::vector<std::string> order;
    int t1 = 0, t2 = 0, t3 = 0;
    // Scheduled first but expected last, because updates run before timers whatever the order of
    // the calls. Among updates the lower priority value goes first.
    scheduler.schedule([&](float) { order.push_back("timer"); }, &t1, "x", 0);
    scheduler.scheduleUpdate([&](float) { order.push_back("update+5"); }, &t1, 5);
    scheduler.scheduleUpdate([&](float) { order.push_back("update-5"); }, &t2, -5);
    scheduler.scheduleUpdate([&](float) { order.push_back("update0"); }, &t3, 0);
    scheduler.update(kFrame);
    EXPECT_EQ(order, (std::vector<std::string>{"update-5", "update0", "update+5", "timer"}));

    // Scheduling the same key again changes its timing, it does not add a second timer.
    order.clear();
    // The new interval is taken over but the first callback stays: the one entry after three
    // frames reads "timer", not "dup".
    scheduler.schedule([&](float) { order.push_back("dup"); }, &t1, "x", 0.05f);
    // The updates write to the same vector, so they are removed to leave the timer's entry alone
    // in it.
    scheduler.unscheduleUpdate(&t1);
    scheduler.unscheduleUpdate(&t2);
    scheduler.unscheduleUpdate(&t3);
    for (int i = 0; i < 3; ++i)
        scheduler.update(kFrame);
    EXPECT_EQ(order, (std::vector<std::string>{"timer"}));
}

// Removals are freed in batches: whatever is removed or added between frames, timers run in order
// of scheduling and equal-priority updates in order of arrival, a target scheduled again going to
// the back.
TEST(Scheduler, OrderOfServiceSurvivesRemovalsAndReturns) {
    Scheduler scheduler;
    std::vector<int> order;
    int targets[40] = {};
    std::vector<int> expected;
    // Gives a target one timer and one update; the update logs 100 + i, so the two kinds can be
    // told apart in one list.
    auto add = [&](int i) {
        scheduler.schedule([&order, i](float) { order.push_back(i); }, &targets[i], "t", 0);
        scheduler.scheduleUpdate([&order, i](float) { order.push_back(100 + i); }, &targets[i]);
    };
    // 17 and 40 share no factor, so this visits each index once, in the order 0, 17, 34, 11 and so
    // on. Arrival order thus differs from the order of the addresses, and sorting by pointer would
    // be noticed.
    for (int i = 0; i < 40; ++i)
        add((i * 17) % 40);
    // The 14 multiples of 3 survive the removal below, listed in the order in which they arrived.
    std::vector<int> live;
    for (int i = 0; i < 40; ++i)
        if ((i * 17) % 40 % 3 == 0) live.push_back((i * 17) % 40);
    for (int i = 0; i < 40; ++i)
        if (i % 3 != 0) scheduler.unscheduleAll(&targets[i]);
    // None of the three is a multiple of 3, so all were just removed and count as new arrivals.
    for (int i : {10, 20, 2}) {  // back after the others, in this order
        add(i);
        live.push_back(i);
    }
    // A paused target keeps its place but is not served, so it is left out of both expected runs.
    scheduler.pauseTarget(&targets[10]);
    // Updates for all targets come before the first timer, hence two passes over the same 16 live
    // targets.
    for (int i : live)
        if (i != 10) expected.push_back(100 + i);
    for (int i : live)
        if (i != 10) expected.push_back(i);
    scheduler.update(kFrame);
    EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace eng
