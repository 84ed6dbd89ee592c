// The ball pool as the child plays it: drags of the baby, drops, taking it out, the hint, the
// faces and the Next button, on the real router, HUD and effect layer in a 1024 x 680 window.
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/layout/Timeline.h"
#include "engine/widgets/Menu.h"
#include "engine/widgets/ParticleSystem.h"
#include "framework/LumoButtonLayer.h"
#include "lumo_fixture.h"
#include "scenes/HaiYangQiuView.h"

namespace lumo::test {
namespace {

// Fixture that opens the ball pool in the launched game and leaves its view in view_. Tests drive
// it by touches at world positions and read the outcome from the layout nodes, the view's getters
// and the recorded sounds and particles. Time passes only through frames(), 60 to the second, so a
// check straight after a touch sees what the touch itself did.
class HaiYangQiu : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        // Set before launch(), so that lines logged while the game and the screen load are
        // collected as well.
        eng::setLogSink([this](std::string_view line) { logs_.emplace_back(line); });
        // A fixed seed makes the screen's random landing spots and blinks the same on every run.
        srand48(7);
        launch();
        LumoScreenManager::getInstance()->changeScene(SCENE_HAIYANGQIU, false);
        frames(1);
        // The cast gives null when the router has put up another view, and the assertion then ends
        // the set-up.
        view_ = dynamic_cast<HaiYangQiuView*>(LumoMainLayer::getInstance()->getUINode());
        ASSERT_NE(view_, nullptr);
        frames(40);  // past the first half second, in which the screen's sounds stay silent
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture, so it is replaced by an empty one before logs_
        // is destroyed.
        eng::setLogSink({});
        LumoTest::TearDown();
    }

    // Finds a direct child of the layout's "haiyangqiu" node. That node must exist, since the
    // chain goes on without a null check.
    eng::Node* part(const char* name) const {
        return view_->getUINode()->getChildByName("haiyangqiu")->getChildByName(name);
    }
    eng::Node* face(const char* who, const char* what) const {
        return part(who)->getChildByName("face")->getChildByName(what);
    }
    // Asks for one face shown and the other hidden. With both or neither visible, happy() and
    // unhappy() are both false, which is why some tests check the two of them.
    bool happy(const char* who) const {
        return face(who, "kaixin")->isVisible() && !face(who, "bukaixin")->isVisible();
    }
    bool unhappy(const char* who) const {
        return !face(who, "kaixin")->isVisible() && face(who, "bukaixin")->isVisible();
    }
    /// Grabs the baby at home, passes over the pool and lets go there.
    void dropBaby() {
        // Read once before the drag, so that the pass and the release hit the same point even if
        // the view moves "bb_" in between.
        const eng::Vec2 pool = part("bb_")->getWorldPosition();
        touch(eng::TouchPhase::Began, part("bb")->getWorldPosition());
        touch(eng::TouchPhase::Moved, {600, 420});
        touch(eng::TouchPhase::Moved, pool);
        touch(eng::TouchPhase::Ended, pool);
    }
    /// A drop played out: the baby lands 1.6 s later and is tapped out of the pool.
    void dropAndTakeOut() {
        dropBaby();
        // 100 frames are 1.67 s, just past the landing; a tap during the fall would be refused.
        frames(100);
        tap(part("bb_")->getWorldPosition());
        frames(40);
    }
    // Compares whole file names and counts over everything recorded so far, so a test interested
    // in one step takes the difference of two counts.
    long played(const std::string& file) const {
        long n = 0;
        for (const std::string& f : soundsPlayed())
            n += f == file;
        return n;
    }
    eng::Node* nextButton() const { return LumoButtonLayer::getInstance()->getNextBtn(); }

    HaiYangQiuView* view_ = nullptr;
    std::vector<std::string> logs_;
};

TEST_F(HaiYangQiu, LayoutsHoldEveryNodeTheScreenUsesAndTheDropLastsAboutOnePointSixSeconds) {
    dropAndTakeOut();  // loads the drop animation and the burst too
    for (const char* name : {"mm", "bb", "bb_", "bb_0", "tishi", "qiushang"})
        EXPECT_NE(part(name), nullptr) << name;
    for (const char* who : {"mm", "bb"})
        for (const char* what : {"kaixin", "bukaixin", "biyan"})
            EXPECT_NE(face(who, what), nullptr) << who << "/face/" << what;
    int bouncing = 0;
    for (eng::Node* ball : part("qiushang")->getChildren())
        bouncing += ball->getName() == "mn_qiu1";
    // The bounce test depends on this: without a ball of that name it would only check balls that
    // stay still.
    EXPECT_GT(bouncing, 0);
    eng::RefPtr<eng::Timeline> drop(eng::LayoutReader::loadTimeline("1_0.csb"));
    ASSERT_NE(drop.get(), nullptr);
    // The duration is in frames, so the tolerance lets the animation last from 90 to 102 of them.
    EXPECT_NEAR(drop->getDuration() / 60.0, 1.6, 0.1);
    // A log line that names one of the screen's own files or layouts fails the test, while lines
    // about the rest of the game are let through.
    for (const std::string& line : logs_)
        for (const char* ours : {"1.csb", "1_bj", "1_0", "haiyangqiu", "xiaohai"})
            EXPECT_EQ(line.find(ours), std::string::npos) << line;
}

TEST_F(HaiYangQiu, StartsWithAHappyMotherAnUnhappyBabyAnEmptyPoolAndNoHint) {
    EXPECT_TRUE(LumoData::getInstance()->getGameQiu());
    EXPECT_TRUE(happy("mm"));
    EXPECT_TRUE(unhappy("bb"));
    // The pool baby is hidden by opacity 1 out of 255, not by visibility, so an empty pool has to
    // be tested by this value.
    EXPECT_EQ(part("bb_")->getOpacity(), 1);
    // The hint is hidden by its scale and stays a visible node, so isVisible() would not tell
    // whether it shows.
    EXPECT_EQ(part("tishi")->getScale(), 0);
    EXPECT_TRUE(part("bb")->isVisible());
    EXPECT_FALSE(nextButton()->isVisible());
    EXPECT_EQ(view_->getDropCount(), 0);
}

TEST_F(HaiYangQiu, EveryDropCountsLandsAndIsTakenOutWithTheFacesOfItsTurn) {
    const eng::Vec2 home = part("bb")->getPosition();
    const eng::Vec2 poolStart = part("bb_")->getPosition();
    const eng::Vec2 mark = part("bb_0")->getPosition();
    struct Turn {
        bool onTheMark;     // the first drop lands on "bb_0", later ones left of it
        bool babyHappyOut;  // the face of the baby taken out of the pool
        bool nextShown;     // the step is done
    };
    // The first drop differs by its landing spot and the third by finishing the step: its baby
    // comes out happy and Next is up. The second has neither.
    const Turn turns[] = {{true, false, false}, {false, false, false}, {false, true, true}};
    int drop = 0;
    for (const Turn& turn : turns) {
        ++drop;
        SCOPED_TRACE("drop " + std::to_string(drop));
        dropBaby();
        EXPECT_EQ(view_->getDropCount(), drop);
        EXPECT_EQ(played("girl.mp3"), drop);
        // While the fall plays, the baby at home, the one in the pool and the mother are all
        // hidden.
        EXPECT_FALSE(part("bb")->isVisible());
        EXPECT_EQ(part("bb_")->getOpacity(), 1);
        EXPECT_EQ(part("mm")->getOpacity(), 1);
        // Checked right after the release: the third drop brings up Next at once, before the baby
        // has landed.
        EXPECT_EQ(nextButton()->isVisible(), turn.nextShown);
        frames(19);  // 0.32 s: the hidden baby is home again
        EXPECT_EQ(part("bb")->getPosition(), home);
        frames(75);  // 1.57 s: still falling
        EXPECT_EQ(part("bb_")->getOpacity(), 1);
        // Now at frame 97, 1.62 s. Together with the check at frame 94 this pins the landing to a
        // window of three frames.
        frames(3);
        EXPECT_EQ(part("bb_")->getOpacity(), 255);
        EXPECT_EQ(part("mm")->getOpacity(), 255);
        EXPECT_TRUE(unhappy("mm"));
        // The count stays at 1 through all three turns: later landings do not add to it.
        EXPECT_EQ(played("diaoxiaqiqiu.mp3"), 1);
        const eng::Vec2 landed = part("bb_")->getPosition();
        EXPECT_EQ(landed.y, mark.y);
        if (turn.onTheMark) {
            EXPECT_EQ(landed.x, mark.x);
        } else {
            const float offset = mark.x - landed.x;
            EXPECT_GE(offset, 25);
            EXPECT_LE(offset, 299);
            // Equal to its own floor, so the offset is a whole number.
            EXPECT_EQ(offset, std::floor(offset));
        }
        // Earlier turns left their bursts in the trace, so only the growth by one shows that this
        // tap made exactly one.
        const std::size_t burstsBefore = traced("particle").size();
        tap(part("bb_")->getWorldPosition());
        // No frame has run since the tap, so the swap of the two babies, the faces and the burst
        // must all come from the touch itself.
        EXPECT_TRUE(part("bb")->isVisible());
        EXPECT_EQ(part("bb_")->getOpacity(), 1);
        // The pool baby goes back to where it started, not to the mark, so a later landing spot
        // cannot build on the last one.
        EXPECT_EQ(part("bb_")->getPosition(), poolStart);
        EXPECT_TRUE(happy("mm"));
        EXPECT_EQ(happy("bb"), turn.babyHappyOut);
        EXPECT_EQ(unhappy("bb"), !turn.babyHappyOut);
        ASSERT_EQ(traced("particle").size(), burstsBefore + 1);
        EXPECT_EQ(traced("particle").back().value("file", ""), "xiaohai.plist");
        frames(40);
    }
    EXPECT_TRUE(nextButton()->isVisible());
}

// The first drop is played beforehand because it lands on the mark with offset 0, which would make
// the set look varied by itself.
TEST_F(HaiYangQiu, LaterDropsLandAtOffsetsDrawnAtRandom) {
    dropAndTakeOut();
    std::vector<float> offsets;
    for (int i = 0; i < 4; ++i) {
        dropBaby();
        frames(100);
        offsets.push_back(part("bb_0")->getPositionX() - part("bb_")->getPositionX());
        tap(part("bb_")->getWorldPosition());
        frames(40);
    }
    // A set keeps equal offsets once, so a size above 1 means at least two of the four landings
    // differ.
    EXPECT_GT(std::set<float>(offsets.begin(), offsets.end()).size(), 1u)
        << "every later drop landed at the same place";
    EXPECT_EQ(view_->getDropCount(), 5) << "drops after the step keep counting";
}

// Takes the random number as an argument, so both ends of the range can be checked. The cases fit
// 25 plus the whole part of 275 times u: 0.5 gives 25 + 137 = 162, and a value just below 1 gives
// 25 + 274 = 299.
TEST_F(HaiYangQiu, DropOffsetCoversTwentyFiveToTwoHundredNinetyNine) {
    struct Case {
        double u;
        int offset;
    };
    for (const Case& c : {Case{0.0, 25}, Case{0.5, 162}, Case{0.9999999, 299}})
        EXPECT_EQ(HaiYangQiuView::getDropOffset(c.u), c.offset) << c.u;
}

TEST_F(HaiYangQiu, DragEndingOutsideThePoolSendsTheBabyHomeAndCountsNothing) {
    eng::Node* bb = part("bb");
    const eng::Vec2 home = bb->getPosition();
    touch(eng::TouchPhase::Began, bb->getWorldPosition());
    touch(eng::TouchPhase::Moved, {600, 520});
    EXPECT_TRUE(happy("bb"));
    // The baby sits exactly under the finger, with no offset from the point where it was grabbed.
    EXPECT_EQ(bb->getWorldPosition(), (eng::Vec2{600, 520}));
    touch(eng::TouchPhase::Ended, {600, 520});
    frames(17);  // 0.28 s
    EXPECT_NE(bb->getPosition(), home);
    EXPECT_TRUE(happy("bb"));
    // 19 frames, 0.32 s, after the release. The baby was still on its way at 17 frames, and its
    // face turns only on arrival.
    frames(2);
    EXPECT_EQ(bb->getPosition(), home);
    EXPECT_TRUE(unhappy("bb"));
    EXPECT_TRUE(bb->isVisible());
    EXPECT_EQ(view_->getDropCount(), 0);
    EXPECT_EQ(part("bb_")->getOpacity(), 1);
    EXPECT_TRUE(soundsPlayed().empty());
    // A complete second drag shows that the failed one left nothing behind that blocks the next
    // grab.
    dropBaby();
    EXPECT_EQ(view_->getDropCount(), 1) << "the baby cannot be grabbed again once home";
}

TEST_F(HaiYangQiu, PassingOverThePoolDropsAtOnceButCountsOnReleaseAndTheFallCannotBeTouched) {
    const eng::Vec2 home = part("bb")->getWorldPosition();
    const eng::Vec2 pool = part("bb_")->getWorldPosition();
    touch(eng::TouchPhase::Began, home);
    touch(eng::TouchPhase::Moved, pool);
    EXPECT_FALSE(part("bb")->isVisible());
    // With the finger still down the pool baby shows at full opacity; the fall, which hides it,
    // comes with the release.
    EXPECT_EQ(part("bb_")->getOpacity(), 255);
    EXPECT_EQ(view_->getDropCount(), 0);
    touch(eng::TouchPhase::Moved, {600, 520});  // away again: the baby stays in
    touch(eng::TouchPhase::Ended, {600, 520});
    EXPECT_EQ(view_->getDropCount(), 1);
    // Half a second is after the 0.3 s trip home and before the landing at 1.6 s, so only the fall
    // itself can be what refuses the touches below.
    frames(30);  // home again, animation still playing
    tap(pool);
    tap(home);
    dropBaby();
    EXPECT_EQ(view_->getDropCount(), 1);
    EXPECT_FALSE(part("bb")->isVisible());
    EXPECT_EQ(part("bb_")->getOpacity(), 1);
}

TEST_F(HaiYangQiu, HintShowsAfterTheFirstDropAndGoesForGoodWhenTheBabyIsTakenOut) {
    eng::Node* hint = part("tishi");
    dropBaby();
    frames(125);  // 2.08 s
    EXPECT_EQ(hint->getScale(), 0);
    frames(40);  // 2.75 s: grown, swinging
    EXPECT_FLOAT_EQ(hint->getScale(), 1);
    // The swing reaches its far point at some frame within this second, so each frame is looked at
    // and one hit within half a unit is enough.
    bool reachedTo = false;
    for (int i = 0; i < 60; ++i, frames(1))
        reachedTo |= std::abs(hint->getPositionX() - 429.65f) < 0.5f &&
                     std::abs(hint->getPositionY() - 242.96f) < 0.5f;
    EXPECT_TRUE(reachedTo);
    tap(part("bb_")->getWorldPosition());
    EXPECT_EQ(hint->getScale(), 0);
    frames(40);
    dropBaby();
    // Five seconds, well past the 2.75 s at which the hint was up after the first drop.
    frames(300);
    EXPECT_EQ(hint->getScale(), 0);
    // A hint started again but still at scale 0 would pass the check above; a running action gives
    // it away.
    EXPECT_EQ(hint->getNumberOfRunningActions(), 0u) << "the hint was started again";
}

// Whether the HUD's Next is already up when the third drop happens.
class HaiYangQiuNext : public HaiYangQiu, public testing::WithParamInterface<bool> {};

// Runs twice, with Next brought up by hand or not before the third drop, and tells the two apart
// by the chime, since Next is visible at the end in both.
TEST_P(HaiYangQiuNext, ThirdDropShowsNextOnlyIfItIsNotUpAlready) {
    const bool alreadyShown = GetParam();
    dropAndTakeOut();
    dropAndTakeOut();
    if (alreadyShown) LumoButtonLayer::getInstance()->onNextVisible(true);
    // Counted after onNextVisible(), so a chime from that call is not taken for one from the drop.
    const long chimes = played("lingling.mp3");
    dropBaby();
    EXPECT_TRUE(nextButton()->isVisible());
    EXPECT_EQ(played("lingling.mp3") - chimes, alreadyShown ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(NextUpOrNot, HaiYangQiuNext, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "NextAlreadyUp" : "NextNotUp");
                         });

TEST_F(HaiYangQiu, BallsNamedToBounceJumpInTagOrderAndTheOthersStayStill) {
    struct Ball {
        eng::Node* node;
        eng::Vec2 rest;
        // Stays -1 for a ball that never rises, which the loop at the end expects of the balls
        // that do not bounce.
        int firstFrameUp = -1;
        float highest = 0;
    };
    std::vector<Ball> balls;
    for (eng::Node* node : part("qiushang")->getChildren())
        balls.push_back({node, node->getPosition()});
    dropBaby();
    frames(96);  // the drop lands on the next frame
    // Frame 0 of this loop is the landing, so a ball's first frame up can be compared with its tag
    // directly. The two seconds must hold the last ball's wait and its whole jump, because
    // afterwards each ball has to be at rest again.
    for (int frame = 0; frame < 120; ++frame) {
        frames(1);
        for (Ball& b : balls) {
            const float up = b.node->getPositionY() - b.rest.y;
            if (up > 0.5f && b.firstFrameUp < 0) b.firstFrameUp = frame;
            b.highest = std::max(b.highest, up);
            EXPECT_EQ(b.node->getPositionX(), b.rest.x);
        }
    }
    for (const Ball& b : balls) {
        SCOPED_TRACE(b.node->getName() + " tag " + std::to_string(b.node->getTag()));
        EXPECT_EQ(b.node->getPosition(), b.rest);
        if (b.node->getName() != "mn_qiu1") {
            EXPECT_EQ(b.firstFrameUp, -1);
            continue;
        }
        // A ball with tag 3 should leave its place about frame 36.
        EXPECT_NEAR(b.firstFrameUp, b.node->getTag() * 12, 2);  // tag x 0.2 s
        // The height is sampled once per frame, so the very top may be missed by a little.
        EXPECT_NEAR(b.highest, 100, 3);
    }
}

TEST_F(HaiYangQiu, OneCharacterAtATimeClosesItsEyesForATenthEveryTwoPointOneSeconds) {
    eng::Node* eyes[] = {face("mm", "biyan"), face("bb", "biyan")};
    std::vector<int> starts, lengths;
    bool seen[2] = {false, false};
    int length = 0;
    // 1300 frames are 21.7 s, room for about ten blinks at one every 126 frames; the test asks for
    // at least nine.
    for (int frame = 0; frame < 1300; ++frame) {
        if (frame == 300) dropBaby();  // the blinking goes on whatever the child does
        frames(1);
        // "biyan" is visible while the eyes are shut, so the sum is the number of characters
        // blinking now.
        const int shown = eyes[0]->isVisible() + eyes[1]->isVisible();
        ASSERT_LE(shown, 1) << "frame " << frame;
        // A blink is recorded only when it ends, so one cut off by the end of the loop does not
        // count as too short.
        if (shown == 0) {
            if (length > 0) lengths.push_back(length);
            length = 0;
            continue;
        }
        eng::Node* closed = eyes[0]->isVisible() ? eyes[0] : eyes[1];
        EXPECT_EQ(closed, view_->getCurrentEye());
        seen[closed == eyes[1]] = true;
        // The length is still 0 only on the first frame of a blink, so this notes the start once
        // and goes on counting.
        if (length++ == 0) starts.push_back(frame);
    }
    ASSERT_GE(starts.size(), 9u);
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i] - starts[i - 1], 126, 1);  // 2.1 s
    for (int frames : lengths)
        EXPECT_NEAR(frames, 6, 1);  // 0.1 s
    EXPECT_TRUE(seen[0] && seen[1]);
}

}  // namespace
}  // namespace lumo::test
