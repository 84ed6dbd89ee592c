/*
 * Checks the frame-time statistics at two levels. Plain tests feed FrameStats numbers by hand and
 * check the percentile rule and the printed table. The runner test lets scripts step frames and
 * checks which screen each one is booked under, the minigame being kept apart from the scene
 * beneath it.
 */
#include "host/runner/FrameStats.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/runner/Runner.h"
#include "tests/host/host_fixture.h"

namespace eng::host::test {
namespace {

// The rank is p percent of the count, rounded up: p90 of ten values is the 9th smallest, p99 the
// 10th. No values give 0, and p0 gives the smallest.
TEST(FrameStatsTest, PercentileIsTheNearestRank) {
    struct Case {
        std::vector<double> us;
        double p;
        double want;
    };
    const Case cases[] = {
        {{}, 50, 0},
        {{7}, 99, 7},
        {{5, 1, 4, 2, 3}, 50, 3},
        {{4, 1, 3, 2}, 50, 2},  // an even count takes the lower middle
        {{9, 1, 2, 3, 4, 5, 6, 7, 8, 10}, 99, 10},
        {{9, 1, 2, 3, 4, 5, 6, 7, 8, 10}, 90, 9},
        {{3, 1, 2}, 0, 1},
        {{3, 1, 2}, 100, 3},
    };
    for (const Case& c : cases) {
        std::vector<double> us = c.us;
        EXPECT_EQ(FrameStats::percentile(us, c.p), c.want) << us.size() << " values, p" << c.p;
    }
}

// Rows go by scene number, not by order of adding, with the minigame row after its plain scene.
// Milliseconds are rounded: 600 us prints as 1, 50 us as 0, and the whole 1650 us as 2.
TEST(FrameStatsTest, SummarisesEachScreenApartAndTheRunWhole) {
    FrameStats stats;
    for (double us : {300.0, 100.0, 200.0})
        stats.add(10, false, us);
    stats.add(3, true, 1000);
    stats.add(3, false, 50);
    std::ostringstream out;
    stats.write(out);
    EXPECT_EQ(out.str(),
              "scene frames median_us p99_us max_us total_ms\n"
              "3 1 50 50 50 0\n"
              "3+minigame 1 1000 1000 1000 1\n"
              "10 3 200 300 300 1\n"
              "all 5 200 1000 1000 2\n");
    // The first frame added, neither the smallest nor the first row's.
    EXPECT_EQ(stats.firstUs(), 300);
}

class FrameStatsRunnerTest : public HostTest {};

TEST_F(FrameStatsRunnerTest, EveryFrameIsCountedUnderTheScreenCurrentBeforeIt) {
    FrameStats stats;
    Runner runner(hooks_, "");
    runner.setFrameStats(&stats);
    Node* minigame = scene_->getChildByName("minigame");
    ASSERT_EQ(runner.runText("scene 4\nframes 3\nscene 7\ntap 1 1\nwait 0.05\n", "t"), Runner::kOk);
    // The layer counts as a minigame only while it has a child and is visible; the frames before
    // this ran with it empty.
    minigame->addChild(Node::create());
    ASSERT_EQ(runner.runText("frames 2\n", "t"), Runner::kOk);
    minigame->setVisible(false);
    ASSERT_EQ(runner.runText("frames 1\n", "t"), Runner::kOk);
    std::vector<FrameStats::Summary> screens = stats.perScene();
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[0].scene, 4);
    EXPECT_EQ(screens[0].frames, 3u);
    EXPECT_EQ(screens[1].scene, 7);
    EXPECT_FALSE(screens[1].minigame);
    EXPECT_EQ(screens[1].frames, 5u);  // the tap's frame, three of the wait, and the hidden game's
    EXPECT_TRUE(screens[2].minigame);
    EXPECT_EQ(screens[2].frames, 2u);
    EXPECT_EQ(stats.overall().frames, 10u);
}

}  // namespace
}  // namespace eng::host::test
