/*
 * Plays small JSON layouts through a Timeline and checks what the nodes look like as frames pass,
 * and what is logged when tracks don't fit. The fixture stores a layout and its images, and
 * start() then loads the tree, puts it in the scene, runs the timeline on the root and picks the
 * start frame, in that order. Tests step the scene with frames() and compare the nodes with rows
 * of one shared pose table or with single values. Log lines gather in logs_, whose exact count
 * matters as much as its text.
 */
#include <string>

#include "engine/actions/Actions.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "layout_fixture.h"

namespace {

using eng::LayoutReader;
using eng::Node;
using eng::Timeline;
using eng::Vec2;

// One second of animation on a small tree: linear keys on "arm" and "arm/hand", step keys on
// the sprite "face", a rotation whose first key comes late, and keys out of order.
constexpr const char* kScene = R"({
  "nodes": [
    { "name": "arm", "position": [5, 5], "rotation": 15,
      "children": [ { "name": "hand" }, { "name": "hand", "tag": 2 } ] },
    { "type": "sprite", "name": "face", "image": "one.png" }
  ],
  "timeline": {
    "duration": 60,
    "tracks": [
      { "node": "arm",
        "position": [ { "frame": 30, "value": [30, 60] }, { "frame": 0, "value": [0, 0] },
                      { "frame": 60, "value": [90, 60] } ],
        "rotation": [ { "frame": 10, "value": 0 }, { "frame": 40, "value": 90 } ] },
      { "node": "arm/hand#2",
        "scale": [ { "frame": 0, "value": 1 }, { "frame": 60, "value": [2, 3] } ],
        "opacity": [ { "frame": 0, "value": 255 }, { "frame": 60, "value": 0 } ] },
      { "node": "face",
        "visible": [ { "frame": 20, "value": false }, { "frame": 40, "value": true } ],
        "image": [ { "frame": 0, "value": "one.png" }, { "frame": 30, "value": "two.png" } ] }
    ]
  }
})";

class LayoutTimelineTest : public eng::test::LayoutTest {
protected:
    // The images and the layout must be in place before start() loads them, so this is done for
    // each test ahead of its body.
    void SetUp() override {
        LayoutTest::SetUp();
        putImage("one.png");
        putImage("two.png");
        put("anim.layout.json", kScene);
    }

    // The tree and its timeline, loaded as the game does, running in the scene.
    void start(int startFrame, bool loop) {
        // The request names a .csb file while the stored one ends in .layout.json; the reader
        // finds the second by the first.
        root_ = LayoutReader::load("anim.csb");
        scene_->addChild(root_);
        timeline_ = LayoutReader::loadTimeline("anim.csb");
        ASSERT_NE(timeline_, nullptr);
        // The timeline is attached to the root before the start frame is picked, so that
        // gotoFrameAndPlay has nodes to pose at once, before a frame has passed.
        root_->runAction(timeline_.get());
        timeline_->gotoFrameAndPlay(startFrame, loop);
    }
    Node* arm() const { return root_->getChildByName("arm"); }
    // Both children are called "hand", so a lookup by name could not tell them apart. Index 1 is
    // the one with tag 2, which the track addresses as "arm/hand#2".
    Node* hand() const { return arm()->getChildren()[1]; }
    eng::Sprite* face() const { return dynamic_cast<eng::Sprite*>(root_->getChildByName("face")); }

    // The fixture's own reference to the timeline goes first, while the engine is still up, and
    // only then does the base class tear down.
    void TearDown() override {
        timeline_.reset();
        LayoutTest::TearDown();
    }

    Node* root_ = nullptr;            // owned by the scene
    eng::RefPtr<Timeline> timeline_;  // kept to read after the action manager lets go of it
};

// One row holds every animated property at one frame, so a check also covers the properties that
// should not have changed yet.
struct Pose {
    int frame;
    Vec2 position;
    float rotation;
    float scaleX, scaleY;
    int opacity;
    bool faceVisible;
    const char* image;
};

void expectPose(const Pose& p, Node* arm, Node* hand, eng::Sprite* face, Timeline* timeline) {
    // Callers check several poses in one test, so each failure message carries the frame it
    // belongs to.
    SCOPED_TRACE("frame " + std::to_string(p.frame));
    EXPECT_EQ(timeline->getCurrentFrame(), p.frame);
    EXPECT_NEAR(arm->getPositionX(), p.position.x, 1e-3);
    EXPECT_NEAR(arm->getPositionY(), p.position.y, 1e-3);
    EXPECT_NEAR(arm->getRotation(), p.rotation, 1e-3);
    EXPECT_NEAR(hand->getScaleX(), p.scaleX, 1e-4);
    EXPECT_NEAR(hand->getScaleY(), p.scaleY, 1e-4);
    // Frame 30 shows why a margin of 1 is needed: half of 255 is 127.5, which may be stored as 127
    // or 128.
    EXPECT_NEAR(hand->getOpacity(), p.opacity, 1);  // halves round either way
    EXPECT_EQ(face->isVisible(), p.faceVisible);
    EXPECT_EQ(face->getImageFile(), p.image);
}

// Frame: position (linear 0 -> 30 -> 60), rotation (layout value 15 before its first key at 10,
// then 0 -> 90 by 40), hand#2 scale and opacity (linear over the second), face visibility
// (hidden from 20 to 40) and image (two.png from 30).
const Pose kPoses[] = {
    {0, {0, 0}, 15, 1, 1, 255, true, "one.png"},
    {9, {9, 18}, 15, 1.15f, 1.3f, 217, true, "one.png"},
    {10, {10, 20}, 0, 1 + 10 / 60.0f, 1 + 20 / 60.0f, 213, true, "one.png"},
    {20, {20, 40}, 30, 1 + 20 / 60.0f, 1 + 40 / 60.0f, 170, false, "one.png"},
    {29, {29, 58}, 57, 1 + 29 / 60.0f, 1 + 58 / 60.0f, 132, false, "one.png"},
    {30, {30, 60}, 60, 1.5f, 2, 128, false, "two.png"},
    {45, {60, 60}, 90, 1.75f, 2.5f, 64, true, "two.png"},
    {60, {90, 60}, 90, 2, 3, 0, true, "two.png"},
};

TEST_F(LayoutTimelineTest, KeysGiveTheirValuesAtEveryFrame) {
    start(0, false);
    EXPECT_EQ(timeline_->getDuration(), 60);
    int now = 0;
    for (const Pose& p : kPoses) {
        // Only the difference to the last row is stepped, so kPoses must stay in ascending frame
        // order. The first row steps 0 frames and so checks the pose start() itself put on. From
        // 10 to 20 it steps 10, where the rotation is 90 * (20 - 10) / 30 = 30.
        frames(p.frame - now);
        now = p.frame;
        expectPose(p, arm(), hand(), face(), timeline_.get());
    }
    // The first hand (no tag) is left alone.
    EXPECT_EQ(arm()->getChildren()[0]->getScaleX(), 1);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

TEST_F(LayoutTimelineTest, AOneShotEndsOnItsLastFrameAndHoldsIt) {
    start(0, false);
    frames(59);
    // After 59 of 60 frames the action must still be running; the next single frame ends it.
    // Together the two checks pin the end to one exact frame.
    EXPECT_EQ(root_->getNumberOfRunningActions(), 1u);
    frames(1);
    EXPECT_EQ(root_->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(timeline_->getCurrentFrame(), 60);
    // The action is gone by now, so these frames show that ending it does not put the nodes back
    // to their layout values.
    frames(30);
    expectPose(kPoses[std::size(kPoses) - 1], arm(), hand(), face(), timeline_.get());
}

TEST_F(LayoutTimelineTest, ALoopWrapsBackToItsStartFrame) {
    // Starting at 30 makes a round 30 frames long, from 30 to 60, and not the full duration.
    start(30, true);
    expectPose(kPoses[5], arm(), hand(), face(), timeline_.get());  // put on at once
    frames(15);
    expectPose(kPoses[6], arm(), hand(), face(), timeline_.get());
    frames(15);  // frame 60 is frame 30 of the next round
    expectPose(kPoses[5], arm(), hand(), face(), timeline_.get());
    // That is 3015 frames, a hundred whole rounds and a half, so the run must land on frame 45
    // again. A small error per round would add up and show here.
    frames(30 * 100 + 15);
    expectPose(kPoses[6], arm(), hand(), face(), timeline_.get());
    EXPECT_EQ(root_->getNumberOfRunningActions(), 1u);
    EXPECT_TRUE(timeline_->isLooping());
}

TEST_F(LayoutTimelineTest, ALoopFromFrameZeroRestoresTheStartValuesEachRound) {
    start(0, true);
    // Round one left the rotation at 90 and the image at two.png. Frame 5 lies before the first
    // rotation key at 10, so no key can bring back 15; the value from before the keys has to be
    // restored.
    frames(60 + 5);  // round two, frame 5: the rotation is back to its layout value
    EXPECT_EQ(timeline_->getCurrentFrame(), 5);
    EXPECT_NEAR(arm()->getRotation(), 15, 1e-3);
    EXPECT_TRUE(face()->isVisible());
    EXPECT_EQ(face()->getImageFile(), "one.png");
}

// A start of -5 plays from 0, and one of 75 plays from 60, the last frame.
TEST_F(LayoutTimelineTest, StartFramesOutsideTheTimelineAreClamped) {
    const struct { int asked, played; } cases[] = {{-5, 0}, {75, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        start(c.asked, false);
        EXPECT_EQ(timeline_->getStartFrame(), c.played);
        EXPECT_EQ(timeline_->getCurrentFrame(), c.played);
        // start() loads a new tree on each pass, so the old one is taken out of the scene first.
        root_->removeFromParent();
    }
}

TEST_F(LayoutTimelineTest, ARemovalAfterTheDurationEndsTogetherWithAOneShot) {
    start(0, false);
    const float seconds = timeline_->getDuration() / 60.0f;
    root_->runAction(
        eng::Sequence::create({eng::Delay::create(seconds), eng::RemoveSelf::create()}));
    // The removal drops the scene's reference, and the tree is still read afterwards. This extra
    // reference keeps it alive until the release() at the end.
    root_->retain();
    frames(59);
    EXPECT_NE(root_->getParent(), nullptr);
    frames(1);
    EXPECT_EQ(root_->getParent(), nullptr);
    EXPECT_NEAR(arm()->getPositionX(), 90, 1e-3);  // the last frame was shown
    root_->release();
}

TEST_F(LayoutTimelineTest, CodeMayChangeAPropertyTheTimelineHoldsSteady) {
    start(0, false);
    // Frame 45 is past the last rotation and visibility keys, both at 40, but between the position
    // keys at 30 and 60. The timeline therefore has nothing new to write for the first two.
    frames(45);
    arm()->setRotation(7);  // rotation keys ended at frame 40
    face()->setVisible(false);
    frames(5);
    EXPECT_EQ(arm()->getRotation(), 7);
    EXPECT_FALSE(face()->isVisible());
    // At frame 50 the arm is 20/30 of the way from 30 to 90, which gives 70.
    EXPECT_NEAR(arm()->getPositionX(), 70, 1e-3);  // still moving: the timeline's
}

TEST_F(LayoutTimelineTest, MissingOrUnfitNodesAreReportedOnceAndSkipped) {
    put("bad.layout.json", R"({
      "nodes": [{ "name": "a" }],
      "timeline": { "duration": 10, "tracks": [
        { "node": "a/ghost", "position": [{ "frame": 0, "value": [1, 1] }],
                             "rotation": [{ "frame": 0, "value": 5 }] },
        { "node": "a", "image": [{ "frame": 0, "value": "one.png" }],
                       "rotation": [{ "frame": 0, "value": 0 }, { "frame": 10, "value": 100 }] }
      ] }
    })");
    Node* root = LayoutReader::load("bad.csb");
    scene_->addChild(root);
    eng::RefPtr<Timeline> timeline = LayoutReader::loadTimeline("bad.csb");
    root->runAction(timeline.get());
    timeline->gotoFrameAndPlay(0, true);
    // The ghost track has two lists of keys yet gives one line, since the node is missed once. The
    // unfit image keys on "a" give the second line.
    ASSERT_EQ(logs_.size(), 2u);
    EXPECT_EQ(logs_[0],
              R"(timeline "bad.layout.json": node "a/ghost" not found; its keys are skipped)");
    EXPECT_EQ(logs_[1], R"(timeline "bad.layout.json": node "a" has image keys but is not a )"
                        R"(sprite; its keys are skipped)");
    // Half of the 10 frames brings the rotation to half of 100. Only the image keys of that track
    // were dropped.
    frames(5);
    EXPECT_NEAR(root->getChildByName("a")->getRotation(), 50, 1e-3);  // the good track plays

    // Starting again (a restart) does not repeat the lines.
    root->stopAllActions();
    root->runAction(timeline.get());
    EXPECT_EQ(logs_.size(), 2u);
}

TEST_F(LayoutTimelineTest, BadTracksAndKeysAreReportedAndSkipped) {
    // No case sets a duration, so the length comes from the keys that survive. With a bad key at 7
    // and a good one at 2 it must be 2, which proves that the bad key left no trace.
    const struct {
        const char* tracks;
        const char* line;  // after `layout "t.layout.json": timeline/tracks/0/`
        int duration;      // what is left: the last good key
    } cases[] = {
        {R"({"rotation": [{"frame": 2, "value": 1}]})", "node: missing; the track is skipped", 0},
        {R"({"node": "a//b", "rotation": [{"frame": 2, "value": 1}]})",
         R"(node: bad node path "a//b"; the track is skipped)", 0},
        {R"({"node": "a#x", "rotation": [{"frame": 2, "value": 1}]})",
         R"(node: bad node path "a#x"; the track is skipped)", 0},
        {R"({"node": "#99999999999999999999", "rotation": [{"frame": 2, "value": 1}]})",
         R"(node: bad node path "#99999999999999999999"; the track is skipped)", 0},
        {R"({"node": "a", "rotation": [{"frame": -1, "value": 1}, {"frame": 2, "value": 9}]})",
         "rotation/0/frame: expected integer frame >= 0", 2},
        {R"({"node": "a", "rotation": [{"frame": 7}, {"frame": 2, "value": 9}]})",
         "rotation/0/value: missing; the key is skipped", 2},
        {R"({"node": "a", "visible": [{"frame": 7, "value": 1}, {"frame": 2, "value": true}]})",
         "visible/0/value: expected true or false", 2},
        {R"({"node": "a", "spin": [], "rotation": [{"frame": 2, "value": 9}]})",
         "spin: unknown field", 2},
        {R"({"node": "a", "rotation": [{"frame": 2, "value": 9, "ease": "in"}]})",
         "rotation/0/ease: unknown field", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracks);
        // Each case is loaded under the same file name, so a cached result of the case before
        // would hide the new text.
        LayoutReader::clearCache();
        logs_.clear();
        loadText(std::string(R"({"nodes": [{"name": "a"}], "timeline": {"tracks": [)") + c.tracks +
                 "]}}");
        // Exactly one line is allowed, and the check must stop the test here because the next one
        // reads logs_[0].
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_EQ(logs_[0], std::string(R"(layout "t.layout.json": timeline/tracks/0/)") + c.line);
        Timeline* timeline = LayoutReader::loadTimeline("t.csb");
        ASSERT_NE(timeline, nullptr);
        EXPECT_EQ(timeline->getDuration(), c.duration);
    }
}

TEST_F(LayoutTimelineTest, ANodeTheGameRemovesMidRunIsSafe) {
    start(0, true);
    hand()->removeFromParent();  // the parent had the only reference
    // Seventy frames go past the end of the first round at 60, so both the keys and the return to
    // the start values run without the removed hand.
    frames(70);
    // The tree leaves with its looping timeline still active, and one more frame then runs while
    // the fixture still holds the timeline.
    root_->removeFromParent();
    frames(1);
}

}  // namespace
