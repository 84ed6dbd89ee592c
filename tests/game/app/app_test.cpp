/*
 * Launches the game in the test fixture, steps it frame by frame and checks what start-up, the
 * screen router, the layers and the screen fit leave behind. The router tests ask
 * LumoScreenManager for a screen by number, then compare currentScene, the node on the main layer,
 * the music state and the calls made to Java. A switch without loading is checked right after the
 * call, while one with loading needs frames to run before its screen exists. The layers are
 * process-wide singletons, so these tests call launch() before they touch them.
 */
#include <gmock/gmock.h>

#include "app/LoadingView.h"
#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoScreenManager.h"
#include "app/LumoSoundManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"
#include "engine/render/software/SoftwareRenderer.h"
#include "engine/scene/Scene.h"
#include "extras/TrophyManager.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "lumo_fixture.h"
#include "scenes/HomeView.h"

namespace lumo::test {
namespace {

using GameStartUp = LumoTest;

// True when the main layer's UI node is a T and the layer holds nothing else. The cast gives null
// for another screen as well as for no screen, and the count of one catches a screen left behind
// by an earlier switch.
template <typename T>
bool showing() {
    return dynamic_cast<T*>(LumoMainLayer::getInstance()->getUINode()) != nullptr &&
           LumoMainLayer::getInstance()->getChildrenCount() == 1;
}

TEST_F(GameStartUp, BuildsSixNamedLayersInOrderAndAsksForTheRightContext) {
    launch();
    eng::Application* app = eng::Application::getInstance();
    app->onGlContextAttributes();
    const eng::GlContextAttributes& gl = app->getGlContextAttributes();
    EXPECT_EQ((std::vector<int>{gl.red, gl.green, gl.blue, gl.alpha, gl.depth, gl.stencil}),
              (std::vector<int>{8, 8, 8, 8, 24, 8}));
    std::vector<std::string> names;
    for (eng::Node* layer : director_->getRunningScene()->getChildren())
        names.push_back(layer->getName());
    // ElementsAre compares the order as well as the names, so a layer added in the wrong place
    // fails here too.
    EXPECT_THAT(names, testing::ElementsAre("bg", "main", "hud", "ui", "effect", "minigame"));
    EXPECT_DOUBLE_EQ(director_->getAnimationInterval(), 1.0 / 60);
    app->onBackground();
    EXPECT_FALSE(director_->isAnimating());
    app->onForeground();
    EXPECT_TRUE(director_->isAnimating());
}

// A frame is 1/60 s, and each event is caught between two frame counts: the logo comes after frame
// 64 and by 68, the request for home after 94 and by 98, and the home screen after 160 and by 164.
// Changing a delay in the start-up sequence means moving the pair of counts around it and those
// that follow.
TEST_F(GameStartUp, LogoAtOnePointOneHomeAskedHalfASecondLaterAndBuiltAfterTheTransition) {
    launch();
    // The number is that of the screen asked for, not of the one on view: it is 1 at once, while
    // the main layer stays empty for another second.
    EXPECT_EQ(LumoScreenManager::getInstance()->currentScene, 1);
    frames(64);  // 1.07 s
    EXPECT_EQ(LumoMainLayer::getInstance()->getChildrenCount(), 0u);
    frames(4);  // 1.13 s
    EXPECT_TRUE(showing<LogoView>());
    EXPECT_FALSE(LumoButtonLayer::getInstance()->isVisible());
    frames(26);  // 1.57 s
    EXPECT_EQ(LumoScreenManager::getInstance()->currentScene, 1);
    frames(4);  // 1.63 s
    EXPECT_EQ(LumoScreenManager::getInstance()->currentScene, 2);
    frames(62);  // 2.67 s
    // currentScene has been 2 for about a second by now, but the transition has not built the
    // screen yet.
    EXPECT_FALSE(showing<HomeView>());
    frames(4);  // 2.73 s
    ASSERT_TRUE(showing<HomeView>());
    auto* home = static_cast<HomeView*>(LumoMainLayer::getInstance()->getUINode());
    EXPECT_NE(home->getUIBgNode(), nullptr);
    EXPECT_NE(home->getUINode()->getChildByName("title"), nullptr);
    EXPECT_EQ(audio_->getMusicState(), eng::SilentAudio::MusicState::kPlaying);
    EXPECT_EQ(calls("showChartBoostJNI"), 0);
    EXPECT_TRUE(LumoEffectLayer::getInstance()->getIsScreenStar());
    frames(10);  // the loading view has gone; only stars fall on the effect layer
    for (eng::Node* child : LumoEffectLayer::getInstance()->getChildren())
        EXPECT_EQ(dynamic_cast<LoadingView*>(child), nullptr);
}

// The back key acts on release. Key 7 and the press of the back key call nothing, the first
// release calls showCommon, and both releases after the change to screen 2 call showExit.
TEST_F(GameStartUp, BackKeyAsksForCommonOnceThenForExit) {
    launch();
    auto* keys = director_->getEventDispatcher();
    keys->dispatchKey(7, false);
    keys->dispatchKey(eng::kKeyBack, true);
    EXPECT_EQ(calls("showCommon"), 0);
    keys->dispatchKey(eng::kKeyBack, false);
    EXPECT_EQ(calls("showCommon"), 1);
    EXPECT_EQ(calls("showExit"), 0);
    LumoScreenManager::getInstance()->changeScene(2, false);
    keys->dispatchKey(eng::kKeyBack, false);
    keys->dispatchKey(eng::kKeyBack, false);
    EXPECT_EQ(calls("showCommon"), 1);
    EXPECT_EQ(calls("showExit"), 2);
}

// The two passes share one set of layers, so the second also proves that the banner state is taken
// anew for each mini game: a layer still holding the true of the first pass would show the banner
// again.
TEST_F(GameStartUp, MiniGameHidesTheLowerLayersAndRestoresTheBannerOnlyIfItWasShown) {
    launch();
    LumoMiniGameLayer* games = LumoMiniGameLayer::getInstance();
    for (bool bannerBefore : {true, false}) {
        LumoData::getInstance()->setBannerVisible(bannerBefore);
        eng::Node* game = eng::Node::create();
        games->addMiniGame(game);
        EXPECT_FALSE(LumoButtonLayer::getInstance()->isVisible());
        EXPECT_FALSE(LumoBgLayer::getInstance()->isVisible());
        EXPECT_FALSE(LumoData::getInstance()->getBannerVisible());
        // The test does not remove this particle itself. removeMiniGame has to clear it along with
        // the game, which the child count of 0 checks.
        games->addParticle("xiaoxing.plist", eng::Vec2{100, 100});
        games->removeMiniGame(game);
        EXPECT_EQ(games->getChildrenCount(), 0u) << "the game's particles stayed over the screens";
        EXPECT_TRUE(LumoMainLayer::getInstance()->isVisible());
        EXPECT_TRUE(LumoEffectLayer::getInstance()->isVisible());
        EXPECT_EQ(LumoData::getInstance()->getBannerVisible(), bannerBefore);
    }
}

// The same rule for popups: adding one hides the banner, and removing it puts back the state from
// before, so a banner that was already hidden stays hidden.
TEST_F(GameStartUp, PopupBringsTheBannerBackOnlyIfItWasShown) {
    launch();
    LumoUiLayer* popups = LumoUiLayer::getInstance();
    for (bool bannerBefore : {true, false}) {
        LumoData::getInstance()->setBannerVisible(bannerBefore);
        eng::Node* popup = eng::Node::create();
        popups->addHideBannerUI(popup);
        EXPECT_FALSE(LumoData::getInstance()->getBannerVisible());
        EXPECT_EQ(popup->getParent(), popups);
        popups->removeHideBannerUI(popup);
        EXPECT_EQ(popups->getChildrenCount(), 0u);
        EXPECT_EQ(LumoData::getInstance()->getBannerVisible(), bannerBefore);
    }
}

// ---- router -----------------------------------------------------------------------------------

using ScreenRouter = LumoTest;

TEST_F(ScreenRouter, WaitingTrophyHoldsEverySwitchButTheTrophyRoom) {
    launch();
    // 70 frames are 1.17 s: the logo is up, and the game's own request for home, due after frame
    // 94, has not come yet.
    frames(70);
    // From here on the router is told that a new trophy waits. The switch to 2 is then refused
    // whole, with both the number and the logo left as they were, while 12 goes through.
    TrophyManager::setNewOpenTrophyHookForTest([] { return true; });
    LumoScreenManager::getInstance()->changeScene(2, false);
    EXPECT_EQ(LumoScreenManager::getInstance()->currentScene, 1);
    EXPECT_TRUE(showing<LogoView>());
    LumoScreenManager::getInstance()->changeScene(12, false);
    EXPECT_EQ(LumoScreenManager::getInstance()->currentScene, 12);
    EXPECT_EQ(calls("showAdmobInterstitialAdJNI"), 1);
}

TEST_F(ScreenRouter, SecondHomeShowsTheInterstitialAndDoesNotRestartMusic) {
    launch();
    LumoScreenManager* router = LumoScreenManager::getInstance();
    router->changeScene(2, false);
    EXPECT_EQ(audio_->getMusicState(), eng::SilentAudio::MusicState::kPlaying);
    EXPECT_EQ(calls("showChartBoostJNI"), 0);
    // Paused by hand to make a restart visible: if the second visit to home started the music
    // again, the state would be kPlaying. The first visit shows no interstitial, so the single
    // call counted below belongs to the second.
    audio_->pauseMusic();
    router->changeScene(3, false);
    router->changeScene(2, false);
    EXPECT_EQ(audio_->getMusicState(), eng::SilentAudio::MusicState::kPaused);
    EXPECT_EQ(calls("showChartBoostJNI"), 1);
    EXPECT_TRUE(showing<HomeView>());
}

// A popup outlives a switch without loading. With loading, the popup layer is empty once 40 frames
// have run.
TEST_F(ScreenRouter, OnlyTheSwitchWithLoadingEmptiesThePopupLayer) {
    launch();
    LumoScreenManager* router = LumoScreenManager::getInstance();
    LumoUiLayer::getInstance()->addChild(eng::Node::create());
    router->changeScene(2, false);
    EXPECT_EQ(LumoUiLayer::getInstance()->getChildrenCount(), 1u);
    router->changeScene(3, true);
    frames(40);
    EXPECT_EQ(LumoUiLayer::getInstance()->getChildrenCount(), 0u);
}

TEST_F(ScreenRouter, SwitchStopsEffectsButNotMusic) {
    launch();
    LumoScreenManager::getInstance()->changeScene(2, false);
    // No frame runs between this start and the check below, so the effect cannot have ended by
    // itself: the switch stopped it.
    int effect = audio_->playEffect("tumo.mp3", true);
    LumoScreenManager::getInstance()->changeScene(3, false);
    EXPECT_FALSE(audio_->isEffectPlaying(effect));
    EXPECT_EQ(audio_->getMusicState(), eng::SilentAudio::MusicState::kPlaying);
    EXPECT_TRUE(LumoButtonLayer::getInstance()->isVisible());
    EXPECT_TRUE(LumoData::getInstance()->getBannerVisible());
}

// A transition builds its screen some 62 to 70 frames after the request. At the first check 70
// frames have passed since the request for 3 but just 40 since the one for 2, so a child here
// would be the screen that was replaced. After 40 more, home is there.
TEST_F(ScreenRouter, SecondRequestDuringATransitionIsTheOnlyOneBuilt) {
    launch();
    frames(70);
    LumoScreenManager* router = LumoScreenManager::getInstance();
    router->changeScene(3, true);
    frames(30);
    router->changeScene(2, true);
    frames(40);  // past where the first transition would have built its screen
    EXPECT_EQ(LumoMainLayer::getInstance()->getChildrenCount(), 0u);
    frames(40);
    EXPECT_TRUE(showing<HomeView>());
    EXPECT_EQ(router->currentScene, 2);
}

TEST_F(ScreenRouter, ScreenVisitedAgainReadsAndDecodesNoImage) {
    auto renderer = eng::SoftwareRenderer::createHeadless({1024, 680});
    ASSERT_NE(renderer, nullptr);
    // With a renderer set and every frame drawn, the screens really use their images, so the
    // counters below have work to count.
    director_->setRenderer(renderer.get());
    director_->setDrawEveryFrame(true);
    launch();
    eng::TextureCache& cache = eng::TextureCache::getInstance();
    // Drops what launch() loaded, so that the first visits have to load their images and the
    // checks for more than 0 hold.
    cache.removeAll();
    LumoScreenManager* router = LumoScreenManager::getInstance();
    std::vector<uint64_t> work;  // files read plus images decoded, per visit
    // Screens 3 and 2 come twice: work[0] and work[1] are the first visits, work[2] and work[3]
    // the repeats, which must cost nothing although the transition has purged the caches between.
    for (int screen : {3, 2, 3, 2}) {
        // Both counters run on from earlier work, so each visit is measured as a difference.
        uint64_t before = cache.getLoadCount() + eng::Texture::getDecodeCount();
        router->changeScene(screen, true);
        frames(90);  // the transition, which empties the layers and purges the caches
        ASSERT_EQ(router->currentScene, screen);
        work.push_back(cache.getLoadCount() + eng::Texture::getDecodeCount() - before);
    }
    // The director was given a plain pointer, so it has to let go before the local renderer is
    // destroyed at the end of the test.
    director_->setRenderer(nullptr);
    EXPECT_GT(work[0], 0u);
    EXPECT_GT(work[1], 0u);
    EXPECT_EQ(work[2], 0u);
    EXPECT_EQ(work[3], 0u);
}

// The home screen is taken down although nothing replaces it, so the main layer ends up empty
// while the button layer is visible.
TEST_F(ScreenRouter, UnknownNumberBuildsNothingButTellsTheHud) {
    launch();
    LumoScreenManager::getInstance()->changeScene(2, false);
    LumoScreenManager::getInstance()->changeScene(42, false);
    EXPECT_EQ(LumoMainLayer::getInstance()->getChildrenCount(), 0u);
    EXPECT_TRUE(LumoButtonLayer::getInstance()->isVisible());
}

// ---- screen fit -------------------------------------------------------------------------------

using ScreenFit = LumoTest;

TEST_F(ScreenFit, ScalesForTypicalWindows) {
    struct Case {
        float w, h;
        // The fields ending in 6 are for the upright 680 by 1024 layout, the others for the 1024
        // by 680 one.
        float big, small, fullX, fullY, big6, small6, fullX6, fullY6;
    };
    // Big is the larger of the width and height ratios, small the smaller. The first two windows
    // have the shape of the layout, so there the ratios agree. 1280x720 tells them apart:
    // 1280/1024 = 1.25 against 720/680, about 1.06, and in the upright layout 1280/680, about
    // 1.88, against 720/1024, about 0.70.
    const Case cases[] = {
        {1024, 680, 1, 1, 1, 1, 1024 / 680.f, 680 / 1024.f, 1024 / 680.f, 680 / 1024.f},
        {2048, 1360, 2, 2, 2, 2, 2048 / 680.f, 1360 / 1024.f, 2048 / 680.f, 1360 / 1024.f},
        {1280, 720, 1.25f, 720 / 680.f, 1.25f, 720 / 680.f, 1280 / 680.f, 720 / 1024.f,
         1280 / 680.f, 720 / 1024.f},
    };
    using S = LumoScreenManager;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        director_->setWinSize({c.w, c.h});
        EXPECT_FLOAT_EQ(S::getScreenBigScale(), c.big);
        EXPECT_FLOAT_EQ(S::getScreenSmallScale(), c.small);
        EXPECT_FLOAT_EQ(S::getScreenFullScaleX(), c.fullX);
        EXPECT_FLOAT_EQ(S::getScreenFullScaleY(), c.fullY);
        EXPECT_FLOAT_EQ(S::getScreenBigScale680_1024(), c.big6);
        EXPECT_FLOAT_EQ(S::getScreenSmallScale680_1024(), c.small6);
        EXPECT_FLOAT_EQ(S::getScreenFullScaleX680_1024(), c.fullX6);
        EXPECT_FLOAT_EQ(S::getScreenFullScaleY680_1024(), c.fullY6);
    }
}

TEST_F(ScreenFit, NodeScaleAndVisibilityFollowTheAncestors) {
    // The root has no parent to keep it alive, so the test holds it itself.
    eng::RefPtr<eng::Node> root(eng::Node::create());
    eng::Node* middle = eng::Node::create();
    eng::Node* leaf = eng::Node::create();
    root->addChild(middle);
    middle->addChild(leaf);
    root->setScale(2, 3);
    middle->setScale(0.5f, 2);
    leaf->setScale(4, 1);
    // The scale is the product along the chain, the leaf's own included: 2 * 0.5 * 4 = 4 across
    // and 3 * 2 * 1 = 6 up.
    EXPECT_FLOAT_EQ(LumoScreenManager::getScreenNodeScaleX(leaf), 4);
    EXPECT_FLOAT_EQ(LumoScreenManager::getScreenNodeScaleY(leaf), 6);
    leaf->setVisible(false);
    // Unlike the scale, visibility leaves out the node itself: a hidden leaf under visible parents
    // still counts as visible, and hiding the root changes the answer.
    EXPECT_TRUE(LumoScreenManager::getScreenNodeVisible(leaf));
    root->setVisible(false);
    EXPECT_FALSE(LumoScreenManager::getScreenNodeVisible(leaf));
}

}  // namespace
}  // namespace lumo::test
