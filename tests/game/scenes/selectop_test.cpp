/*
 * Drives the selection frame through its manager and through touches sent to the event dispatcher,
 * then reads back what became of the framed piece. The fixture stacks a screen, a bowl and one
 * piece; select() frames that piece and gesture() plays one touch from down to up. Where the touch
 * starts decides the outcome: on the piece it drags, off it scales and turns. A touch that ends
 * close to its start drops the frame. The manager is shared and holds one frame, so loops over
 * cases clear or replace it between rounds.
 */
#include <vector>

#include "engine/input/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "framework/LumoBaseView.h"
#include "lumo_fixture.h"
#include "scenes/SelectOperateView.h"

namespace lumo::test {
namespace {

// A bowl on a screen with one 100 x 60 piece at its origin; points are given in the bowl's space.
class SelectFrame : public LumoTest {
protected:
    static constexpr eng::Vec2 kBowlAt{512, 340};
    // The four bounds differ in size, so mixing up two sides shows. They and their sums with
    // kBowlAt are exact in binary (512 + 240.75 = 752.75), which lets a touch land exactly on a
    // bound.
    static constexpr eng::Vec2 kLowerLeft{-220, -116.5f};
    static constexpr eng::Vec2 kUpperRight{240.75f, 137};

    void SetUp() override {
        LumoTest::SetUp();
        scene_ = eng::Scene::create();
        director_->runWithScene(scene_);
        screen_ = ClaimingScreen::create();
        scene_->addChild(screen_);
        bowl_ = eng::Node::create();
        bowl_->setPosition(kBowlAt);
        screen_->addChild(bowl_);
        item_ = makePiece({100, 60});
        bowl_->addChild(item_);
    }
    void TearDown() override {
        // The manager is not rebuilt for each test, so its frame is dropped here, before the base
        // fixture is torn down.
        manager()->removeSelectOperate();
        LumoTest::TearDown();
    }

    static SelectOperateManager* manager() { return SelectOperateManager::getInstance(); }
    static eng::Node* makePiece(eng::Size size) {
        eng::Node* piece = eng::Node::create();
        piece->setContentSize(size);
        piece->setAnchorPoint({0.5f, 0.5f});
        return piece;
    }
    void select() { manager()->addSelectOperate(item_, kLowerLeft, kUpperRight); }
    bool itemHasFrame() const {
        SelectOperateView* frame = manager()->getSelectOperate();
        return frame && frame->getParent() == item_;
    }

    void touch(eng::TouchPhase phase, eng::Vec2 bowlPoint) {
        // Adding the bowl's position is enough only while nothing scales or turns the bowl and
        // nothing above it is moved.
        director_->getEventDispatcher()->dispatchTouch(phase, 1, kBowlAt + bowlPoint);
    }
    /// Down at the first point, through the others, up at the last.
    void gesture(const std::vector<eng::Vec2>& path) {
        // The path needs at least one point. A single point gives a down and an up with no move;
        // in longer paths the last point is sent twice, as a move and as the up.
        touch(eng::TouchPhase::Began, path.front());
        for (std::size_t i = 1; i < path.size(); ++i)
            touch(eng::TouchPhase::Moved, path[i]);
        touch(eng::TouchPhase::Ended, path.back());
    }

    eng::Scene* scene_ = nullptr;
    ClaimingScreen* screen_ = nullptr;
    eng::Node* bowl_ = nullptr;
    eng::Node* item_ = nullptr;
};

TEST_F(SelectFrame, SurroundsItsItemFromTheCentreWithAMarginOnTheLargerSide) {
    struct Case {
        eng::Size item;
        float side;
    };
    const Case cases[] = {{{100, 60}, 100}, {{40, 90}, 90}, {{50, 50}, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item.width << " x " << c.item.height);
        eng::Node* piece = makePiece(c.item);
        bowl_->addChild(piece);
        manager()->addSelectOperate(piece, kLowerLeft, kUpperRight);
        SelectOperateView* frame = manager()->getSelectOperate();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getParent(), piece);
        EXPECT_EQ(frame->getPosition(), eng::Vec2(c.item.width / 2, c.item.height / 2));
        eng::Size picture = frame->getContentSize();
        ASSERT_GT(picture.width, 0);
        // Picture width times scale must come to the larger side plus 30: 130, 120 and 80 for the
        // three pieces.
        EXPECT_FLOAT_EQ(frame->getScale(), (c.side + 30) / picture.width);
        EXPECT_EQ(frame->getLeftBottom(), kLowerLeft);
        EXPECT_EQ(frame->getRightTop(), kUpperRight);
    }
    // Each new frame took the place of the one before: only the last piece keeps one.
    int framed = 0;
    for (eng::Node* piece : bowl_->getChildren())
        framed += static_cast<int>(piece->getChildrenCount());
    EXPECT_EQ(framed, 1);
}

TEST_F(SelectFrame, ATouchEndingWithinThirtyPointsOnBothAxesRemovesTheFrame) {
    struct Case {
        const char* what;
        eng::Vec2 start;
        eng::Vec2 offset;
        bool removed;
    };
    const Case cases[] = {
        {"still tap on the item", {0, 0}, {0, 0}, true},
        {"30 both ways on the item", {0, 0}, {30, 30}, true},
        {"31 across on the item", {0, 0}, {31, 0}, false},
        {"31 down on the item", {0, 0}, {0, -31}, false},
        {"30 both ways elsewhere", {150, 90}, {-30, 30}, true},
        {"31 up elsewhere", {150, 90}, {0, 31}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A gesture that is no tap may have dragged, scaled or turned the item, while the start
        // points assume it upright at the origin.
        item_->setPosition(0, 0);
        item_->setScale(1);
        item_->setRotation(0);
        select();
        // The halfway move shows that moving alone does not spoil a tap: {30, 30} passes through
        // {15, 15}.
        gesture({c.start, c.start + c.offset * 0.5f, c.start + c.offset});
        EXPECT_EQ(!itemHasFrame(), c.removed);
        EXPECT_EQ(item_->getParent(), bowl_);
        EXPECT_TRUE(item_->isVisible());
        manager()->removeSelectOperate();
    }
}

// The expected value is the start scale times the larger of the two end-to-start ratios, held
// between 0.5 and 2. From {100, 100} to {110, 150} the ratios are 1.1 and 1.5, so 1.5 wins; from
// scale 1.8 a ratio of 3 gives 5.4, which stops at 2.
TEST_F(SelectFrame, ScaleFollowsTheLargerAxisRatioWithinHalfAndDouble) {
    struct Case {
        const char* what;
        float startScale;
        std::vector<eng::Vec2> path;
        float expected;
    };
    const Case cases[] = {
        {"half as far again across", 1, {{100, 0}, {150, 0}}, 1.5f},
        {"ratio times the scale at the start", 1.2f, {{100, 0}, {150, 0}}, 1.8f},
        {"every move measured from the start", 1, {{100, 0}, {180, 0}, {150, 0}}, 1.5f},
        {"the larger of the two ratios", 1, {{100, 100}, {110, 150}}, 1.5f},
        {"far away stops at double", 1, {{100, 0}, {900, 0}}, 2.0f},
        {"double is absolute, not from the start", 1.8f, {{100, 0}, {300, 0}}, 2.0f},
        {"close in stops at half", 1, {{100, 0}, {10, 0}}, 0.5f},
        {"half is absolute, not from the start", 0.6f, {{100, 0}, {60, 0}}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Even at 1.8, the largest start scale, the item reaches only 90 to the side, so a touch
        // at x = 100 begins off it and does not drag it.
        item_->setScale(c.startScale);
        select();
        gesture(c.path);
        EXPECT_FLOAT_EQ(item_->getScale(), c.expected);
        EXPECT_EQ(item_->getPosition(), eng::Vec2(0, 0)) << "a gesture off the item moved it";
        manager()->removeSelectOperate();
    }
}

// A start level with the item has a distance of zero on that axis, so no ratio can be formed
// there. The remaining axis gives 1.3 * 150 / 100 = 1.95, just under the limit of 2, so a result
// pushed to the limit by the skipped axis would be noticed.
TEST_F(SelectFrame, AnAxisWhereTheTouchStartedLevelWithTheItemIsLeftOut) {
    struct Case {
        const char* what;
        bool transparentItem;  // so that a touch on its centre is not on it
        eng::Vec2 start;
        eng::Vec2 end;
        float expected;
    };
    const Case cases[] = {
        {"level across: the vertical ratio alone", false, {0, 100}, {300, 150}, 1.95f},
        {"level up and down: the across ratio alone", false, {100, 0}, {150, 300}, 1.95f},
        {"on the centre: the scale stays", true, {0, 0}, {300, 200}, 1.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An opaque item would catch the touch at {0, 0} and be dragged beyond the upper right
        // bound instead.
        item_->setOpacity(c.transparentItem ? 0 : 255);
        item_->setScale(1.3f);
        select();
        gesture({c.start, c.end});
        EXPECT_FLOAT_EQ(item_->getScale(), c.expected);
        manager()->removeSelectOperate();
    }
}

// The angle counts from the start of the current gesture and replaces the old one: two quarter
// turns end at 90, not 180. Going from left to below runs the other way and gives -90.
TEST_F(SelectFrame, EachTurningGestureSetsTheAngleItSweptAlone) {
    struct Case {
        const char* what;
        std::vector<eng::Vec2> first, second;
        float afterFirst, afterSecond;
    };
    // Clockwise in the engine's sense: from right to below is a quarter turn of +90.
    const Case cases[] = {
        {"two quarter turns clockwise", {{100, 0}, {0, -100}}, {{0, -100}, {-100, 0}}, 90, 90},
        {"clockwise, then back counter-clockwise",
         {{100, 0}, {0, -100}},
         {{-100, 0}, {-100, 0}, {0, -100}},
         90,
         -90},
        {"a turn, then a move of the item keeps the turn",
         {{100, 0}, {0, -100}},
         {{0, 0}, {20, 10}},
         90,
         90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        item_->setPosition(0, 0);
        item_->setRotation(0);
        // The turning paths also change the distance to the item, so the scale has to be put back
        // along with the angle.
        item_->setScale(1);
        select();
        gesture(c.first);
        EXPECT_FLOAT_EQ(item_->getRotation(), c.afterFirst);
        ASSERT_TRUE(itemHasFrame());
        gesture(c.second);
        EXPECT_NEAR(item_->getRotation(), c.afterSecond, 1e-3);
        manager()->removeSelectOperate();
    }
}

TEST_F(SelectFrame, DraggingTheItemOntoOrPastABoundThrowsItOutEvenIfItComesBack) {
    struct Case {
        const char* what;
        std::vector<eng::Vec2> path;
        bool thrown;
    };
    const Case cases[] = {
        {"inside", {{0, 0}, {150, 80}}, false},
        {"past the right and back", {{0, 0}, {260, 0}, {10, 0}}, true},
        {"onto the right bound", {{0, 0}, {240.75f, 0}}, true},
        {"onto the left bound", {{0, 0}, {-220, 50}}, true},
        {"onto the bottom bound", {{0, 0}, {0, -116.5f}}, true},
        {"past the top", {{0, 0}, {0, 150}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reference keeps the piece alive after it is thrown out of the bowl, so its parent
        // can still be read.
        eng::RefPtr<eng::Node> piece(makePiece({100, 60}));
        bowl_->addChild(piece.get());
        manager()->addSelectOperate(piece.get(), kLowerLeft, kUpperRight);
        gesture(c.path);
        EXPECT_EQ(piece->getParent() == nullptr, c.thrown);
        if (c.thrown) {
            EXPECT_EQ(manager()->getSelectOperate(), nullptr);
        } else {
            EXPECT_TRUE(piece->isVisible());
            // The drag began on the piece's centre at the origin, so the piece must end exactly
            // under the last point.
            EXPECT_EQ(piece->getPosition(), c.path.back());
            ASSERT_NE(manager()->getSelectOperate(), nullptr) << "a long drag lost the frame";
            EXPECT_EQ(manager()->getSelectOperate()->getParent(), piece.get());
            piece->removeFromParent();
        }
    }
}

TEST_F(SelectFrame, WhileShownItTakesEveryTouchFromTheScreen) {
    select();
    gesture({{-400, -300}});  // far from the item: a tap that only lets the item go
    EXPECT_EQ(screen_->began, 0);
    EXPECT_FALSE(itemHasFrame());
    // The same point reaches the screen once the frame is gone, which proves that the frame caused
    // the zero above.
    gesture({{-400, -300}});
    EXPECT_EQ(screen_->began, 1);
}

TEST_F(SelectFrame, TheManagerForgetsAFrameThatIsRemovedOrLeavesTheScene) {
    select();
    manager()->removeSelectOperate();
    EXPECT_EQ(item_->getChildrenCount(), 0u);
    EXPECT_EQ(manager()->getSelectOperate(), nullptr);

    select();
    // The steps after this use a new piece and none of the fixture's nodes, which left the scene
    // here.
    screen_->removeFromParent();  // the screen goes, with the bowl, the item and the frame
    EXPECT_EQ(manager()->getSelectOperate(), nullptr);

    // Never in the scene, so no exit tells the manager: the piece simply goes at the end of the
    // frame, taking its frame with it.
    manager()->addSelectOperate(makePiece({10, 10}), kLowerLeft, kUpperRight);
    ASSERT_NE(manager()->getSelectOperate(), nullptr);
    frames(1);
    EXPECT_EQ(manager()->getSelectOperate(), nullptr);
}

}  // namespace
}  // namespace lumo::test
