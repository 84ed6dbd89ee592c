// The effect layer (touch block, star rain, hints, particles), the canned effects and the drag
// base, over a scene holding a screen view and the effect layer above it.
#include <cmath>
#include <cstdlib>
#include <set>

#include "app/LumoScreenManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/Touch.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/MotionStreak.h"
#include "engine/widgets/ParticleSystem.h"
#include "framework/LumoDropView.h"
#include "framework/LumoEffectLayer.h"
#include "lumo_fixture.h"

namespace lumo::test {
namespace {

// A screen from which the child drags its child "item"; counts the touches that reach it.
class DragScreen : public LumoDropView {
public:
    static DragScreen* create() { return eng::makeAutoreleased<DragScreen>(); }
    bool onTouchBegan(eng::Touch* touch, eng::Event*) override {
        // Counts before looking at the mode, so a test sees the touches that arrive whether or not
        // they start a drag.
        ++began;
        if (!dragOnTouch) return true;
        setDropNode(getChildByName("item"));
        // The third argument says whether the item stays visible during the drag; false hides it.
        onDropBegin(touch, "", false, streak);
        return true;
    }
    // Forwarded in both modes, since a move without a dragged copy changes nothing.
    void onTouchMoved(eng::Touch* touch, eng::Event*) override { onDropMove(touch); }
    void onTouchEnded(eng::Touch* touch, eng::Event*) override {
        if (dragOnTouch) onDropEnd(touch);
    }
    int began = 0;
    // Off, the screen just claims and counts touches; on, each touch starts dragging the item,
    // wherever it lands.
    bool dragOnTouch = false;
    bool streak = false;
};

using Popup = Claiming<LumoUIView>;

// Builds the scene by hand instead of launching the game, so the tests can call the effect layer
// and the drag methods directly and nothing else is on screen.
class Effects : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        scene_ = eng::Scene::create();
        director_->runWithScene(scene_);
        screen_ = DragScreen::create();
        scene_->addChild(screen_);
        effect_ = LumoEffectLayer::getInstance();
        // Added after the screen, which puts the effect layer above it.
        scene_->addChild(effect_);
        item_ = eng::Sprite::create("head.png");
        item_->setName("item");
        item_->setTag(1);
        item_->setPosition(200, 200);
        screen_->addChild(item_);
        // Two shadows share the item's tag 1 and one has tag 2, so a drag that hid shadows by name
        // alone would be noticed.
        for (int tag : {1, 1, 2}) {
            eng::Node* shadow = eng::Node::create();
            shadow->setName("yingzi");
            shadow->setTag(tag);
            screen_->addChild(shadow);
            shadows_.push_back(shadow);
        }
        frames(1);
    }
    std::vector<bool> shadowsShown() const {
        std::vector<bool> shown;
        for (eng::Node* s : shadows_)
            shown.push_back(s->isVisible());
        return shown;
    }
    // An empty name counts the unnamed children, which is how the star test finds its stars.
    int childrenNamed(const char* name) const {
        int n = 0;
        for (eng::Node* child : effect_->getChildren())
            n += child->getName() == name;
        return n;
    }

    // Plain pointers into the running scene's tree; the fixture doesn't own these nodes.
    eng::Scene* scene_ = nullptr;
    DragScreen* screen_ = nullptr;
    LumoEffectLayer* effect_ = nullptr;
    eng::Sprite* item_ = nullptr;
    std::vector<eng::Node*> shadows_;  // tags 1, 1, 2
};

TEST_F(Effects, DraggedCopySwallowsTouchesButPopupsStillGetThem) {
    eng::Node* copy = eng::Sprite::create("head.png");
    // No drag has begun here: a child of this name in the effect layer is enough to block touches
    // to the screen.
    copy->setName("drop_view");
    effect_->addChild(copy, 100);
    tap({500, 300});
    EXPECT_EQ(screen_->began, 0) << "the screen saw a touch while an item was dragged";

    Popup* popup = Popup::create();
    scene_->addChild(popup);
    frames(1);
    tap({500, 300});
    EXPECT_EQ(popup->began, 1) << "a modal popup comes before the effect layer";
    // The popup claims touches too, so it has to go before the last tap can show that the copy no
    // longer blocks.
    popup->removeFromParent();

    copy->removeFromParent();
    tap({500, 300});
    EXPECT_EQ(screen_->began, 1) << "touches reach the screen again once the copy is gone";
}

TEST_F(Effects, OneHintOfEachKindAtATime) {
    effect_->addMoveHead({10, 10}, {100, 100});
    // Each kind is asked for twice with different arguments. The new hint replaces the old, so the
    // hand is found at the item's position and not at {10, 10}.
    effect_->addMoveHead(item_, eng::Vec2{300, 300});
    effect_->addClickHead(item_, HEAD_CENTER);
    effect_->addClickHead(item_, HEAD_RIGHT);
    EXPECT_EQ(childrenNamed("move_head"), 1);
    EXPECT_EQ(childrenNamed("click_head"), 1);
    EXPECT_EQ(effect_->getChildByName("move_head")->getPosition(), item_->getPosition());

    effect_->removeMoveHead();
    effect_->removeClickHead();
    effect_->removeMoveHead();  // none left: nothing happens
    EXPECT_EQ(childrenNamed("move_head") + childrenNamed("click_head"), 0);
}

TEST_F(Effects, MovingHandGoesToItsTargetInOneSecondAndJumpsBack) {
    eng::Node* to = eng::Node::create();
    to->setPosition(400, 100);
    screen_->addChild(to);
    effect_->addMoveHead(item_, to);
    eng::Node* head = effect_->getChildByName("move_head");
    frames(60);
    EXPECT_NEAR(head->getPosition().x, 400, 0.5f);
    // The next run may have started by frame 62. The hand covers 200 units in a second, about 3.3
    // a frame, which is why 5 units are allowed here.
    frames(2);
    EXPECT_NEAR(head->getPosition().x, 200, 5.0f) << "back at the start after 0.01 s";
}

TEST_F(Effects, ClickHintSitsWhereItsPositionSays) {
    eng::Node* target = eng::Node::create();
    // With scale 2 the box is 200 by 120. With anchor {0, 0} it spans x 300 to 500 and y 200 to
    // 320, so the centre is {400, 260}. HEAD_RIGHT moves x to the right edge but keeps the y of
    // the node's position, giving {500, 200} and not {500, 260}.
    target->setContentSize({100, 60});
    target->setPosition(300, 200);
    target->setScale(2);
    screen_->addChild(target);
    struct Case {
        eng::Vec2 anchor;
        int position;
        eng::Vec2 expected;
    };
    const Case cases[] = {
        {{0, 0}, HEAD_CENTER, {400, 260}},        // centre of the box, not its corner
        {{0.5f, 0.5f}, HEAD_CENTER, {300, 200}},  // the anchor is already the centre
        {{0.5f, 0.5f}, HEAD_RIGHT, {400, 200}},   // right edge
        {{0, 0}, HEAD_RIGHT, {500, 200}},
        {{0.5f, 0.5f}, HEAD_ANCHOR, {300, 200}},
        {{0, 0}, 3, {300, 200}},  // any other value: the anchor point
    };
    for (const Case& c : cases) {
        target->setAnchorPoint(c.anchor);
        // Replaces the hint of the previous case, so the lookup by name finds the one just added.
        effect_->addClickHead(target, c.position);
        eng::Vec2 at = effect_->getChildByName("click_head")->getPosition();
        EXPECT_NEAR(at.x, c.expected.x, 0.01f) << c.position << " anchor " << c.anchor.x;
        EXPECT_NEAR(at.y, c.expected.y, 0.01f) << c.position << " anchor " << c.anchor.x;
    }
}

TEST_F(Effects, ClickHintAlternatesItsTwoFrames) {
    effect_->addClickHead(item_, HEAD_CENTER);
    auto* head = static_cast<eng::Sprite*>(effect_->getChildByName("click_head"));
    // Searches within the string, so a folder in front of the file name does no harm.
    EXPECT_EQ(head->getImageFile().find("tishi1_gongju.png") != std::string::npos, true);
    frames(20);  // 0.33 s: the second frame
    EXPECT_NE(head->getImageFile().find("tishi2_gongju.png"), std::string::npos);
    frames(18);  // 0.63 s: the first again
    EXPECT_NE(head->getImageFile().find("tishi1_gongju.png"), std::string::npos);
}

TEST_F(Effects, StarRainAddsFiveWholeNumberStarsEveryTenthWhileOn) {
    // The stars carry no name, and nothing else unnamed is in the layer during this test.
    auto stars = [&] { return childrenNamed(""); };
    // Long enough for two ticks, so a rain that ignored the switch would show.
    frames(12);
    EXPECT_EQ(stars(), 0) << "switch off: no stars";
    effect_->setIsScreenStar(true);
    frames(6);  // one 0.1 s tick
    ASSERT_EQ(stars(), 5);
    // The positions are whole numbers below the window's width and height, so no star starts
    // outside on the right or at the top.
    for (eng::Node* star : effect_->getChildren()) {
        EXPECT_EQ(star->getPosition().x, std::floor(star->getPosition().x));
        EXPECT_LT(star->getPosition().x, 1024);
        EXPECT_LT(star->getPosition().y, 680);
    }
    // 0.2 s after switching on, the first five stars are still alive and are counted with the new
    // five.
    frames(6);
    EXPECT_EQ(stars(), 10);
    effect_->setIsScreenStar(false);
    frames(120);  // every star lived 1.1 s and went
    EXPECT_EQ(stars(), 0);
}

TEST_F(Effects, BounceWithAndWithoutCallback) {
    // A start scale other than 1 shows that the bounce works relative to it: 2 grows by a fifth to
    // 2.4 at 0.2 s and is back at 2 at 0.4 s.
    item_->setScale(2);
    int called = 0;
    LumoEffectManager::getInstance()->playBigToSmall(item_, {});
    EXPECT_EQ(item_->getNumberOfRunningActions(), 1u) << "an empty callback schedules nothing";
    frames(12);
    EXPECT_NEAR(item_->getScale(), 2.4f, 0.01f);
    frames(12);
    EXPECT_NEAR(item_->getScale(), 2.0f, 0.01f);

    LumoEffectManager::getInstance()->playBigToSmall(item_, [&] { ++called; });
    // 23 frames are 0.383 s, just short of the end of the bounce; the callback comes with frame
    // 24.
    frames(23);
    EXPECT_EQ(called, 0);
    frames(1);  // 0.4 s
    EXPECT_EQ(called, 1);
}

TEST_F(Effects, BurstsPickAFileOfTheirFamilyAndChime) {
    // The fixed seed makes picks drawn from the drand48 family repeat from run to run, and 12
    // rounds give every file a chance to come up.
    srand48(7);
    for (int i = 0; i < 12; ++i) {
        LumoEffectManager::getInstance()->addDressUpPar(item_);
        LumoEffectManager::getInstance()->addFinishedPar(item_);
    }
    // A set, because the same file is picked several times in 12 rounds.
    std::set<std::string> files;
    for (eng::Node* child : effect_->getChildren())
        if (auto* p = dynamic_cast<eng::ParticleSystem*>(child)) {
            files.insert(p->getFile());
            EXPECT_EQ(p->getPosition(), item_->getPosition());
        }
    EXPECT_EQ(files, (std::set<std::string>{"sanhua1.plist", "sanhua2.plist", "sanhua3.plist",
                                            "wancheng1.plist", "wancheng2.plist", "wancheng3.plist",
                                            "wancheng4.plist"}));
    // 12 rounds of two bursts, one sound each.
    EXPECT_EQ(soundsPlayed().size(), 24u);
    EXPECT_EQ(soundsPlayed().front(), "lingling.mp3");
}

TEST_F(Effects, DragHidesItsShadowsAndTheFlyBackShowsThemAgain) {
    screen_->dragOnTouch = true;
    // The finger is far from the item at {200, 200}; the copy appears under the finger.
    touch(eng::TouchPhase::Began, {600, 400});
    EXPECT_FALSE(item_->isVisible());
    EXPECT_EQ(shadowsShown(), (std::vector<bool>{false, false, true}));
    eng::Sprite* copy = screen_->getDropingView();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getName(), "drop_view");
    EXPECT_EQ(copy->getParent(), effect_);
    EXPECT_EQ(copy->getPosition(), (eng::Vec2{600, 400}));
    touch(eng::TouchPhase::Moved, {650, 420});
    EXPECT_EQ(copy->getPosition(), (eng::Vec2{650, 420}));

    touch(eng::TouchPhase::Ended, {650, 420});
    frames(10);  // flying back
    // The copy is still in the layer 0.17 s into the flight and blocks this tap, so the count
    // stays at the one touch that began the drag.
    tap({500, 300});
    EXPECT_EQ(screen_->began, 1) << "a tap during the fly-back reached the screen";
    EXPECT_FALSE(item_->isVisible());
    // 19 frames in all, about 0.32 s, just past the 0.3 s flight.
    frames(9);  // 0.3 s and the call after it
    EXPECT_EQ(screen_->getDropingView(), nullptr);
    EXPECT_EQ(screen_->getDropNode(), nullptr);
    EXPECT_TRUE(item_->isVisible());
    EXPECT_EQ(shadowsShown(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(effect_->getChildByName("drop_view"), nullptr);
    // Otherwise the tap would start a new drag instead of just being counted.
    screen_->dragOnTouch = false;
    tap({500, 300});
    EXPECT_EQ(screen_->began, 2) << "taps work again after the fly-back";
}

TEST_F(Effects, FlyBackLeavesTheItemAsItsValueSays) {
    struct Case {
        int value;
        bool visibleAfter;
    };
    // 5 is no named value and leaves the item hidden, as DROP_NODE_HIDE does.
    for (Case c : {Case{DROP_NODE_SHOW, true}, Case{DROP_NODE_HIDE, false}, Case{5, false}}) {
        // The previous case may have left the item and its shadows hidden, so each case starts
        // with all of them visible.
        item_->setVisible(true);
        for (eng::Node* s : shadows_)
            s->setVisible(true);
        screen_->setDropNode(item_);
        eng::Touch* finger = eng::Touch::create(1, {600, 400});
        screen_->onDropBegin(finger, "", false, false);
        screen_->onRemoveDropView(c.value);
        frames(20);
        EXPECT_EQ(item_->isVisible(), c.visibleAfter) << c.value;
        EXPECT_EQ(shadows_[0]->isVisible(), c.value == DROP_NODE_SHOW) << c.value;
    }
}

TEST_F(Effects, CopyTakesTheSmallScreenScaleAndTheStreakFollows) {
    // Twice 1024x680 in both directions, which makes the small screen scale 2. The item's own
    // scale of 0.5 must not reach the copy, so 2.0 is expected and not 1.0.
    director_->setWinSize({2048, 1360});
    item_->setScale(0.5f);
    screen_->setDropNode(item_);
    eng::Touch* finger = eng::Touch::create(1, {600, 400});
    screen_->onDropBegin(finger, "head.png", true, true);
    EXPECT_TRUE(item_->isVisible()) << "visible argument kept";
    EXPECT_EQ(shadowsShown(), (std::vector<bool>{true, true, true}));
    EXPECT_FLOAT_EQ(screen_->getDropingView()->getScale(), 2.0f);
    eng::MotionStreak* streak = screen_->getStreak();
    ASSERT_NE(streak, nullptr);
    EXPECT_FLOAT_EQ(streak->getStrokeWidth(), 20.0f);
    // No frame runs in this test: the streak follows the move and goes at the end within the calls
    // themselves.
    eng::Touch* moved = eng::Touch::create(1, {700, 500});
    screen_->onDropMove(moved);
    EXPECT_EQ(streak->getPosition(), (eng::Vec2{700, 500}));
    screen_->onDropEnd(moved);
    EXPECT_EQ(screen_->getStreak(), nullptr);
    EXPECT_EQ(streak->getParent(), nullptr);
}

TEST_F(Effects, EndingWithoutACopyChangesNothing) {
    // Hidden beforehand, so a fly-back started without a copy would give itself away by showing
    // the item.
    item_->setVisible(false);
    screen_->setDropNode(item_);
    eng::Touch* finger = eng::Touch::create(1, {600, 400});
    screen_->onDropMove(finger);
    screen_->onDropEnd(finger);
    // Waits well past the 0.3 s of a fly-back before looking.
    frames(30);
    EXPECT_FALSE(item_->isVisible());
    EXPECT_EQ(screen_->getDropNode(), item_);
}

}  // namespace
}  // namespace lumo::test
