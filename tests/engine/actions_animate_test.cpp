/*
 * Checks how a frame animation drives a sprite's image: the clock frame in which an image appears,
 * reverse play, and whether the starting image comes back at the end. A fixture puts one sprite in
 * the scene, and a helper builds the same three-image animation with a chosen loop count and
 * restore flag. The tests then step the clock and read the sprite's image file.
 */
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine_fixture.h"

namespace eng {
namespace {

using test::EngineTest;

class ActionAnimateTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        sprite_ = Sprite::create("idle.png");
        scene_->addChild(sprite_.get());
    }
    void TearDown() override {
        // The test's own reference goes before the engine is torn down; left to the fixture's
        // destructor, it could keep the sprite alive past that teardown.
        sprite_.reset();
        EngineTest::TearDown();
    }

    // Frames a, b, c, 0.1 s each.
    static FrameAnimation* abc(unsigned loops, bool restore) {
        std::vector<SpriteFrame*> frames;
        for (const char* f : {"a.png", "b.png", "c.png"})
            frames.push_back(SpriteFrame::create(f, Rect{0, 0, 16, 16}));
        // One loop lasts 3 x 0.1 = 0.3 s, so at 60 steps a second an image stays for 6 steps and a
        // loop takes 18.
        FrameAnimation* animation = FrameAnimation::create(frames, 0.1f, loops);
        animation->setRestoreOriginalFrame(restore);
        return animation;
    }

    RefPtr<Sprite> sprite_;
};

TEST_F(ActionAnimateTest, ShowsEachFrameForItsDelayLoopAfterLoop) {
    FrameAnimation* animation = abc(2, false);
    EXPECT_NEAR(animation->getTotalDuration(), 0.6f, 1e-6);
    sprite_->runAction(Animate::create(animation));
    // (frame of the clock, image shown after it): a frame changes in the step that reaches it.
    const std::pair<int, const char*> expected[] = {
        {1, "a.png"},  {5, "a.png"},  {6, "b.png"},  {11, "b.png"}, {12, "c.png"},
        {17, "c.png"}, {18, "a.png"}, {24, "b.png"}, {30, "c.png"}, {36, "c.png"},
    };
    int frame = 0;
    for (const auto& [at, image] : expected) {
        // Only the difference is stepped because the clock runs on between entries: from frame 1
        // to frame 5 is 4 steps.
        frames(at - frame);
        frame = at;
        EXPECT_EQ(sprite_->getImageFile(), image) << "frame " << at;
    }
    EXPECT_EQ(sprite_->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionAnimateTest, ReverseShowsTheFramesBackwards) {
    sprite_->runAction(Animate::create(abc(1, false))->reverse());
    frames(1);
    EXPECT_EQ(sprite_->getImageFile(), "c.png");
    // Step 12 in all, or 0.2 s: c had the first 0.1 s, b the second, and a starts exactly here.
    frames(11);
    EXPECT_EQ(sprite_->getImageFile(), "a.png");
}

// However the animation ends, the sprite goes back to the frame it had when it started, if
// and only if the animation asks for it.
TEST_F(ActionAnimateTest, RestoresTheOriginalFrameWhenStoppedOnlyIfAsked) {
    struct Case {
        const char* name;
        bool restore;
        std::function<void(Sprite*, Action*)> end;
        const char* expected;
    };
    auto runOut = [this](Sprite*, Action*) { frames(30); };
    const Case cases[] = {
        {"endsRestoring", true, runOut, "idle.png"},
        {"endsKeepingLast", false, runOut, "c.png"},
        {"stopAllActions", true, [](Sprite* s, Action*) { s->stopAllActions(); }, "idle.png"},
        {"stopAllActionsKeeping", false, [](Sprite* s, Action*) { s->stopAllActions(); }, "b.png"},
        {"stopAction", true, [](Sprite* s, Action* a) { s->stopAction(a); }, "idle.png"},
        {"removedWithCleanup", true, [](Sprite* s, Action*) { s->removeFromParent(true); },
         "idle.png"},
    };
    for (const Case& c : cases) {
        // An earlier case may have left b.png or c.png on the sprite, and the animation would then
        // take that as the frame to go back to.
        sprite_->setSpriteFrame(SpriteFrame::create("idle.png", {}));
        if (!sprite_->getParent()) scene_->addChild(sprite_.get());
        Action* animate = sprite_->runAction(Animate::create(abc(1, c.restore)));
        // Step 7 lies within steps 6 to 11, where b is shown, so neither the original image nor
        // the last one can pass by accident.
        frames(7);
        ASSERT_EQ(sprite_->getImageFile(), "b.png") << c.name;
        c.end(sprite_.get(), animate);
        EXPECT_EQ(sprite_->getImageFile(), c.expected) << c.name;
        EXPECT_EQ(sprite_->getNumberOfRunningActions(), 0u) << c.name;
    }
}

TEST_F(ActionAnimateTest, InsideASequenceTheNextActionSeesTheRestoredFrame) {
    std::string seen;
    sprite_->runAction(Sequence::create({Animate::create(abc(1, true)), CallFunc::create([&] {
                                             seen = sprite_->getImageFile();
                                         })}));
    // The animation ends in step 18 and the callback runs in that same step, so the frame must be
    // restored before the sequence starts its next child.
    frames(18);
    EXPECT_EQ(seen, "idle.png");
}

}  // namespace
}  // namespace eng
