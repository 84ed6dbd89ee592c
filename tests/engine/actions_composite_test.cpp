/*
 * Checks when composite actions start, hand over and end, down to the single step. The first half
 * is a table: a case builds an action whose callbacks write frame-stamped labels into a shared
 * log, and one parameterized test steps the clock and compares the log. The second half moves a
 * node and reads its position at chosen frames, to show that time left over at the end of one
 * child or round goes to the next. Steps are 1/60 s unless a case or a test chooses a longer one.
 */
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/scene/Node.h"
#include "engine_fixture.h"

namespace eng {
namespace {

using test::EngineTest;

// Records "frame:label" for every call a case's actions make.
struct CallLog {
    // The running test sets this before it steps the clock, so a callback stamps the step it runs
    // in, counted from 1.
    int frame = 0;
    std::vector<std::string> calls;
    // The callback holds a pointer to this log and its own copy of the label, so the log must stay
    // in place while the action can still be stepped.
    CallFunc* call(const std::string& label) {
        return CallFunc::create(
            [this, label] { calls.push_back(std::to_string(frame) + ":" + label); });
    }
};

// One row of the table. The action is made inside the test rather than stored here, because its
// callbacks need the log of that run.
struct TimingCase {
    std::string name;
    std::function<Action*(CallLog&)> make;
    int framesToRun;
    std::vector<std::string> expected;
    bool runningAtEnd = false;
    float dt = 1.0f / 60;
};
// GoogleTest finds this overload through the type's namespace and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const TimingCase& c, std::ostream* os) {
    *os << c.name;
}

class ActionTimingTest : public EngineTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(ActionTimingTest, CallsHappenInTheExpectedFrames) {
    const TimingCase& c = GetParam();
    CallLog log;
    Node* node = Node::create();
    scene_->addChild(node);
    node->runAction(c.make(log));
    for (log.frame = 1; log.frame <= c.framesToRun; ++log.frame)
        director_->step(c.dt);

    EXPECT_EQ(log.calls, c.expected);
    // A finite action must have left the node by the last step, while an endless one must still
    // count as exactly one action, however many children it holds.
    EXPECT_EQ(node->getNumberOfRunningActions(), c.runningAtEnd ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Composites, ActionTimingTest,
    ::testing::Values(
        // 18 frames make 0.3 s: the call belongs to that frame, not the next.
        TimingCase{"DelayThenCall",
                   [](CallLog& l) {
                       return Sequence::create({Delay::create(0.3f), l.call("a")});
                   },
                   30,
                   {"18:a"}},
        // Three float steps of 0.1 sum to a hair under 0.3f; the end must still be reached.
        TimingCase{"DelayEndsWithinTheSlack",
                   [](CallLog& l) {
                       return Sequence::create({Delay::create(0.3f), l.call("a")});
                   },
                   4,
                   {"3:a"},
                   false,
                   0.1f},
        TimingCase{"OnlyInstantsRunInTheFirstStep",
                   [](CallLog& l) {
                       return Sequence::create({l.call("a"), l.call("b"), l.call("c")});
                   },
                   3,
                   {"1:a", "1:b", "1:c"}},
        TimingCase{"InstantsRunWithTheEndOfTheActionBefore",
                   [](CallLog& l) {
                       // The call before the delay belongs to step 1. The delay ends at 0.5 s,
                       // step 30, and both calls after it run there without waiting for a step of
                       // their own.
                       return Sequence::create(
                           {l.call("a"), Delay::create(0.5f), l.call("b"), l.call("c")});
                   },
                   40,
                   {"1:a", "30:b", "30:c"}},
        TimingCase{
            "RepeatOfASequenceWithACall",
            [](CallLog& l) {
                // A round is 0.25 s or 15 steps, and the call that closes it costs no time, so the
                // rounds end at 15, 30 and 45 without drifting.
                return Repeat::create(Sequence::create({Delay::create(0.25f), l.call("a")}), 3);
            },
            60,
            {"15:a", "30:a", "45:a"}},
        TimingCase{"RepeatOfAnInstantRunsEveryRoundAtOnce",
                   [](CallLog& l) { return Repeat::create(l.call("a"), 3); },
                   2,
                   {"1:a", "1:a", "1:a"}},
        TimingCase{"RepeatZeroTimesDoesNothing",
                   [](CallLog& l) { return Repeat::create(l.call("a"), 0); },
                   2,
                   {}},
        TimingCase{"NestedRepeatThenCall",
                   [](CallLog& l) {
                       // The second round ends at step 12, which also ends the repeat, so the
                       // outer sequence goes on to b within that step.
                       return Sequence::create(
                           {Repeat::create(Sequence::create({Delay::create(0.1f), l.call("a")}), 2),
                            l.call("b")});
                   },
                   20,
                   {"6:a", "12:a", "12:b"}},
        TimingCase{"SpawnChildrenEndAtTheirOwnPace",
                   [](CallLog& l) {
                       // The shorter branch calls at step 30 without waiting for the longer one,
                       // which keeps the spawn running until step 60.
                       return Spawn::create({Sequence::create({Delay::create(0.5f), l.call("a")}),
                                             Sequence::create({Delay::create(1), l.call("b")})});
                   },
                   70,
                   {"30:a", "60:b"}},
        TimingCase{
            "RepeatForeverKeepsGoing",
            [](CallLog& l) {
                return RepeatForever::create(Sequence::create({Delay::create(0.5f), l.call("a")}));
            },
            150,
            {"30:a", "60:a", "90:a", "120:a", "150:a"},
            true},
        TimingCase{
            "RepeatForeverOfNothingLongRunsOncePerStep",
            [](CallLog& l) { return RepeatForever::create(Sequence::create({l.call("a")})); },
            3,
            {"1:a", "2:a", "3:a"},
            true}),
    [](const auto& info) { return info.param.name; });

class ActionCompositeTest : public EngineTest {
protected:
    // The start is off the origin so that a relative move differs from an absolute one: moving by
    // 100 in x must give 110, not 100.
    Node* addNode() {
        Node* n = Node::create();
        n->setPosition(10, 20);
        scene_->addChild(n);
        return n;
    }
};

TEST_F(ActionCompositeTest, SequenceHandsOnAndEndsExactlyOnItsLastFrame) {
    Node* node = addNode();
    int calledAt = 0;
    int frame = 0;
    node->runAction(Sequence::create({MoveBy::create(0.5f, {100, 0}),
                                      CallFunc::create([&] { calledAt = frame; }),
                                      MoveBy::create(0.5f, {0, 100})}));
    // Step 30 ends the first move and makes the call. The other 15 steps are 0.25 s, half of the
    // second move, so y is 20 + 50 = 70.
    for (frame = 1; frame <= 45; ++frame)
        director_->step(kFrame);
    EXPECT_EQ(calledAt, 30);
    EXPECT_NEAR(node->getPositionX(), 110, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 70, 1e-3);

    // Step 59, one short of the full second: the sequence must not end early.
    frames(14);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    frames(1);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(node->getPosition(), (Vec2{110, 120}));
}

TEST_F(ActionCompositeTest, LeftoverTimeCarriesIntoTheNextChild) {
    Node* node = addNode();
    node->runAction(
        Sequence::create({MoveBy::create(0.5f, {100, 0}), MoveBy::create(0.5f, {0, 100})}));
    // 0.4 s of a 0.5 s move covers 80 of 100 points, which puts x at 10 + 80 = 90.
    director_->step(0.4f);
    EXPECT_NEAR(node->getPositionX(), 90, 1e-3);
    // 0.8 s: the first move ended at 0.5 and the second has had the other 0.3 s.
    director_->step(0.4f);
    // Compared exactly, because a finished move must land on its end point even when the step
    // overshoots it.
    EXPECT_EQ(node->getPositionX(), 110);
    EXPECT_NEAR(node->getPositionY(), 80, 1e-3);
    // The clock is now at 1.2 s, past the total of 1 s; the extra 0.2 s must not push the node
    // beyond its end.
    director_->step(0.4f);
    EXPECT_EQ(node->getPosition(), (Vec2{110, 120}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionCompositeTest, RepeatForeverCarriesTimeAcrossRounds) {
    Node* node = addNode();
    node->runAction(RepeatForever::create(MoveBy::create(0.5f, {10, 0})));
    const float expected[] = {18, 26, 34, 42};  // every 0.4 s is 8 points, across round ends
    for (float x : expected) {
        director_->step(0.4f);
        EXPECT_NEAR(node->getPositionX(), x, 1e-3);
    }
    // 600 steps are 10 s or 20 rounds of 10 points, so x goes from 42 to 242. The tolerance is
    // wider here because rounding adds up over so many steps.
    frames(600);
    EXPECT_NEAR(node->getPositionX(), 242, 1e-2);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionCompositeTest, SpawnLastsAsLongAsItsLongestChild) {
    Node* node = addNode();
    auto* spawn = Spawn::create({MoveBy::create(1, {100, 0}), FadeOut::create(0.5f)});
    EXPECT_EQ(spawn->getDuration(), 1.0f);
    node->runAction(spawn);
    // At 0.5 s the fade is complete and the move is halfway, at 10 + 50 = 60.
    frames(30);
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_NEAR(node->getPositionX(), 60, 1e-3);
    frames(29);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    frames(1);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(node->getPositionX(), 110);
}

}  // namespace
}  // namespace eng
