/*
 * Sends simulated touches and frames through base views and popups, then measures layout roots
 * loaded for several window sizes. Probe adds counters to the view class it is given, so the began
 * and ended counts show which way a touch went. SetUp starts a new scene for each test, and views
 * that are to receive touches or time are added to it first. The layout tests share that fixture
 * and compare a root's bounding box with numbers worked out for the window, which has to be
 * resized before the layout is loaded.
 */
#include <fstream>

#include "app/LumoLayers.h"
#include "app/LumoScreenManager.h"
#include "app/LumoSoundManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Scene.h"
#include "framework/LumoBaseView.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"

namespace lumo::test {
namespace {

// A view that claims touches (or not) and counts what reached it.
template <typename Base>
class Probe : public Base {
public:
    static Probe* create(bool claims) {
        Probe* probe = eng::makeAutoreleased<Probe>();
        probe->claims = claims;
        return probe;
    }
    // Counts the touch even when it is not claimed, so a view that passes touches on still shows
    // that it was asked.
    bool onTouchBegan(eng::Touch*, eng::Event*) override {
        ++began;
        return claims;
    }
    void onTouchEnded(eng::Touch*, eng::Event*) override { ++ended; }
    bool claims = false;
    int began = 0, ended = 0;
};

class GameViews : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        scene_ = eng::Scene::create();
        director_->runWithScene(scene_);
    }
    eng::Scene* scene_ = nullptr;
};

TEST_F(GameViews, EffectThrottleDropsSoundsInsideHalfASecond) {
    auto* view = Probe<LumoBaseView>::create(false);
    scene_->addChild(view);
    // Asking starts a sound itself, so each earlier call has to be subtracted. If the first id is
    // 1, `before` is 0; the next call gets id 2 and gives 1 - 0 - 1 = 0 clicks. One click then
    // takes id 3, and the last call gets id 4, giving 3 - 0 - 2 = 1.
    auto played = [&] { return audio_->playEffect("probe.mp3") - 1; };  // ids count every start
    int before = played();
    view->onPlayEffect("click_btn.mp3");
    frames(29);  // 0.48 s in the scene
    view->onPlayEffect("click_btn.mp3");
    int early = played() - before - 1;
    EXPECT_EQ(early, 0) << "a sound played in the first 0.5 s";
    // 32 frames in all, about 0.53 s, so the next click sound plays. The one 18 frames after it
    // falls inside the half second again and is dropped.
    frames(3);
    view->onPlayEffect("click_btn.mp3");
    frames(18);  // 0.3 s later
    view->onPlayEffect("click_btn.mp3");
    EXPECT_EQ(played() - before - 2, 1);
}

TEST_F(GameViews, HitTestNeedsAVisibleOpaqueNodeInVisibleParentsAndCountsEdges) {
    auto* view = Probe<LumoBaseView>::create(false);
    eng::Node* parent = eng::Node::create();
    eng::Node* node = eng::Node::create();
    scene_->addChild(view);
    view->addChild(parent);
    parent->addChild(node);
    parent->setPosition(100, 100);
    node->setContentSize({50, 40});
    node->setPosition(10, 20);  // world box 110..160 x 120..160
    struct Case {
        const char* what;
        eng::Vec2 point;
        bool expected;
    };
    const Case cases[] = {{"inside", {130, 140}, true},
                          {"lower-left corner", {110, 120}, true},
                          {"upper-right edge", {160, 160}, true},
                          {"just right", {160.5f, 140}, false},
                          {"below", {130, 119}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(view->getIsClickNode(node, c.point), c.expected) << c.what;
    EXPECT_FALSE(view->getIsClickNode(nullptr, {130, 140}));
    // The 10 is the full side of a square centred on the point: from 165 it reaches back to 160,
    // the box's edge, and from 166 only to 161.
    EXPECT_TRUE(view->getIsClickNodeRect(node, {165, 140}, 10)) << "square touches the box";
    EXPECT_FALSE(view->getIsClickNodeRect(node, {166, 140}, 10));
    // Edges count as hits, so a box shrunk to a point would still contain that point; scale 0 has
    // to be refused separately.
    node->setScale(0);  // its box is the point (110, 120)
    EXPECT_FALSE(view->getIsClickNode(node, {110, 120})) << "a node at scale 0 was hit";
    node->setScale(1);
    node->setOpacity(1);
    EXPECT_TRUE(view->getIsClickNode(node, {130, 140})) << "opacity 1 still counts";
    node->setOpacity(0);
    EXPECT_FALSE(view->getIsClickNode(node, {130, 140}));
    EXPECT_FALSE(view->getIsClickNodeRect(node, {130, 140}, 10));
    node->setOpacity(255);
    node->setVisible(false);
    EXPECT_FALSE(view->getIsClickNode(node, {130, 140}));
    node->setVisible(true);
    parent->setVisible(false);
    EXPECT_FALSE(view->getIsClickNode(node, {130, 140}));
}

// A later sibling is asked first. While `above` does not claim, one tap reaches both views; once
// it claims, the count of `below` stays at 1.
TEST_F(GameViews, BaseViewsAboveClaimOrPassTouchesAndPopupsTakeThemAll) {
    auto* below = Probe<LumoBaseView>::create(true);
    auto* above = Probe<LumoBaseView>::create(false);
    scene_->addChild(below);
    scene_->addChild(above);
    tap({10, 10});
    EXPECT_EQ(above->began, 1);
    EXPECT_EQ(below->began, 1);
    EXPECT_EQ(below->ended, 1);
    above->claims = true;
    tap({10, 10});
    EXPECT_EQ(below->began, 1) << "a claimed touch reached the view below";

    eng::Layer* underneath = eng::Layer::create();
    scene_->addChild(underneath, 10);
    auto* popup = Probe<LumoUIView>::create(true);
    eng::Node* holder = eng::Node::create();
    holder->addChild(popup);
    scene_->addChild(holder, -5);  // drawn below everything, served first anyway
    tap({10, 10});
    EXPECT_EQ(popup->began, 1);
    EXPECT_EQ(popup->ended, 1);
    // Still 2 from the taps before the popup came, so the popup kept this one to itself. It rises
    // to 3 once the popup is removed.
    EXPECT_EQ(above->began, 2);
    holder->removeChild(popup);
    tap({10, 10});
    EXPECT_EQ(above->began, 3) << "the popup's listener outlived it";
}

TEST_F(GameViews, GrayLayerCoversTheWindow) {
    director_->setWinSize({1280, 720});
    auto* view = Probe<LumoBaseView>::create(false);
    view->addGrayLayer();
    ASSERT_EQ(view->getChildrenCount(), 1u);
    eng::Rect box = view->getChildren()[0]->getBoundingBox();
    EXPECT_FLOAT_EQ(box.getMinX(), 0);
    EXPECT_FLOAT_EQ(box.getMaxX(), 1280);
    EXPECT_FLOAT_EQ(box.getMaxY(), 720);
}

// ---- layout loading ---------------------------------------------------------------------------

using LayoutFit = GameViews;

TEST_F(LayoutFit, EveryCombinationOnTheDesignWindowStaysAtTheOrigin) {
    for (int align = 0; align <= 10; ++align) {
        for (int scale = 0; scale <= 6; ++scale) {
            SCOPED_TRACE(testing::Message() << "align " << align << " scale " << scale);
            eng::RefPtr<eng::Node> node(
                LumoReaderManager::getNodeFromStudio("kaichang.csb", align, scale));
            eng::Rect box = node->getBoundingBox();
            EXPECT_FLOAT_EQ(box.getMinX(), 0);
            EXPECT_FLOAT_EQ(box.getMinY(), 0);
            EXPECT_FLOAT_EQ(node->getScaleX(), 1);
            // Aligns 2 and 10 anchor the root at its middle, so its position has to make up for
            // half the width to keep the left edge at 0.
            bool anchored = align == 2 || align == 10;
            EXPECT_EQ(node->getAnchorPoint().x, anchored ? 0.5f : 0.f);
        }
    }
}

TEST_F(LayoutFit, PlacesAndScalesOnOtherWindows) {
    struct Case {
        float w, h;
        bool portrait;
        int align, scale;
        float sx, sy, minX, minY, maxX, maxY;
    };
    const float big = 1536 / 680.f;
    const float tall = 720 / 680.f;
    // Landscape layouts are 1024 x 680. On 2048 x 1536, scale 2 uses 1536 / 680 and overhangs the
    // sides, while scale 3 uses 2048 / 1024 = 2, is 1360 high and leaves (1536 - 1360) / 2 = 88
    // below. Scale 4 stretches each axis by its own ratio. Portrait layouts are 680 x 1024: on 720
    // x 1280, scale 6 gives 1.25 and a width of 850, so right-aligned it starts at -130.
    const Case cases[] = {
        {2048, 1536, false, 2, 2, big, big, 1024 - 512 * big, 768 - 340 * big, 1024 + 512 * big,
         768 + 340 * big},
        {2048, 1536, false, 2, 3, 2, 2, 0, 88, 2048, 1448},
        {1280, 720, false, 7, 6, tall, tall, 1280 - 1024 * tall, 0, 1280, 720},
        {1280, 720, false, 4, 4, 1.25f, tall, 0, 0, 1280, 720},
        {1280, 720, false, 6, 3, tall, tall, 640 - 512 * tall, 0, 640 + 512 * tall, 720},
        {1280, 720, false, 9, 3, tall, tall, 1280 - 1024 * tall, 0, 1280, 720},
        {1280, 720, false, 10, 5, 1.25f, 1.25f, 0, 0, 1280, 850},
        {720, 1280, true, 2, 3, 1.0588235f, 1.0588235f, 0, 97.882355f, 720, 1182.1177f},
        {720, 1280, true, 8, 6, 1.25f, 1.25f, -130, 0, 720, 1280},
        {720, 1280, true, 10, 3, 1.0588235f, 1.0588235f, 0, 0, 720, 1084.2353f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " align " << c.align << " scale "
                                        << c.scale << (c.portrait ? " portrait" : ""));
        director_->setWinSize({c.w, c.h});
        eng::RefPtr<eng::Node> node(
            c.portrait
                ? LumoReaderManager::getNodeFromStudio680_1024("portrait.csb", c.align, c.scale)
                : LumoReaderManager::getNodeFromStudio("kaichang.csb", c.align, c.scale));
        if (c.portrait) node->setContentSize({680, 1024});  // a missing file gives an empty root
        eng::Rect box = node->getBoundingBox();
        EXPECT_NEAR(node->getScaleX(), c.sx, 1e-4);
        EXPECT_NEAR(node->getScaleY(), c.sy, 1e-4);
        EXPECT_NEAR(box.getMinX(), c.minX, 0.01);
        EXPECT_NEAR(box.getMinY(), c.minY, 0.01);
        EXPECT_NEAR(box.getMaxX(), c.maxX, 0.01);
        EXPECT_NEAR(box.getMaxY(), c.maxY, 0.01);
        // Portrait roots keep their anchor at the left even for aligns 2 and 10, unlike the
        // landscape ones.
        if (c.portrait) {
            EXPECT_EQ(node->getAnchorPoint().x, 0.f);
        }
    }
}

TEST_F(LayoutFit, OneShotAnimationRemovesItselfAfterItsLastFrame) {
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded. The dot moves one unit per frame.
    std::ofstream(dir_ / "pulse.layout.json") << R"({"nodes": [{"name": "dot"}],
        "timeline": {"duration": 30, "tracks": [{"node": "dot",
            "position": [{"frame": 0, "value": [0, 0]}, {"frame": 30, "value": [30, 0]}]}]}})";
    eng::FileUtils::getInstance().addSearchPath(dir_.string());
    eng::Node* once = LumoReaderManager::getActionNodeFromStudio("pulse.csb", 1, 1, false);
    eng::Node* looped = LumoReaderManager::getActionNodeFromStudio("pulse.csb", 1, 1, true);
    scene_->addChild(once);
    scene_->addChild(looped);
    frames(15);
    EXPECT_NEAR(once->getChildByName("dot")->getPositionX(), 15, 1.01);
    EXPECT_EQ(once->getParent(), scene_);
    // 32 frames in all, past the 30 of the timeline. `once` may be destroyed by now, so only the
    // scene's children are checked.
    frames(17);
    EXPECT_EQ(scene_->getChildrenCount(), 1u);
    EXPECT_EQ(scene_->getChildren()[0], looped);
}

}  // namespace
}  // namespace lumo::test
