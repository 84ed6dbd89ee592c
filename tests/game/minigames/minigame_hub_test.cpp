// The HUD's coin button, the game chooser, and leaving a mini-game by "back" or "again": the
// lower layers and the banner come back as they were before the first game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoSDKManager.h"
#include "app/LumoScreenManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/widgets/Label.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"
#include "minigames/DaDiShuView.h"
#include "minigames/JieShuiGuoView.h"
#include "minigames/MiniGameView.h"
#include "minigames/RongPingZiView.h"
#include "minigames/SelectGameView.h"

namespace lumo::test {
namespace {

// Looks at direct children only and returns the first of type T, or null.
template <typename T>
T* childOf(eng::Node* parent) {
    for (eng::Node* child : parent->getChildren())
        if (auto* found = dynamic_cast<T*>(child)) return found;
    return nullptr;
}

// Brings the app to a scene whose HUD holds the coin button, then works through real touches on
// it. Chooser and game are looked up again on each call, since they come and go during a test.
class Hub : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        launch();
        LumoScreenManager::getInstance()->changeScene(3, false);
        // A second and a half for the scene change to finish before the button is looked up.
        frames(90);
        button_ = childOf<MiniGameView>(LumoButtonLayer::getInstance());
        ASSERT_NE(button_, nullptr);
    }

    eng::Node* buttonNode() const {
        return LumoReaderManager::getNode(button_->getUINode(), "minigame");
    }
    std::string count() const {
        auto* num = dynamic_cast<eng::Label*>(LumoReaderManager::getNode(buttonNode(), "num"));
        return num ? num->getString() : "<no label>";
    }
    static SelectGameView* chooser() { return childOf<SelectGameView>(LumoUiLayer::getInstance()); }
    SelectGameView* openChooser() {
        tap(buttonNode());
        return chooser();
    }
    // Returns the first child that is a LumoBaseView and passes over other nodes on the layer.
    // Null means no game is running.
    static eng::Node* game() {
        const auto& games = LumoMiniGameLayer::getInstance()->getChildren();
        for (eng::Node* child : games)
            if (dynamic_cast<LumoBaseView*>(child)) return child;
        return nullptr;
    }
    // The order is fixed but matters little, as the tests compare the list with five equal flags:
    // all hidden during a game, all shown after it.
    static std::vector<bool> lowerLayersVisible() {
        return {LumoBgLayer::getInstance()->isVisible(), LumoMainLayer::getInstance()->isVisible(),
                LumoButtonLayer::getInstance()->isVisible(),
                LumoUiLayer::getInstance()->isVisible(),
                LumoEffectLayer::getInstance()->isVisible()};
    }
    /// Ends the running whack-a-mole game and taps `button` of its game-over popup.
    void endAndTap(const char* button) {
        auto* running = dynamic_cast<DaDiShuView*>(game());
        ASSERT_NE(running, nullptr);
        // Ends the game directly instead of playing it, then gives the popup ten frames to appear
        // before it is searched for among the game's children.
        running->onGameOver();
        frames(10);
        auto* over = childOf<DaDiShuGameOverView>(running);
        ASSERT_NE(over, nullptr);
        tap(LumoReaderManager::getNode(over->getUINode(), button));
        frames(1);
    }

    MiniGameView* button_ = nullptr;  // owned by the HUD
};

TEST_F(Hub, ButtonShowsTheCoinsAndFollowsThemWithinATenthOfASecond) {
    EXPECT_EQ(count(), "0");
    LumoData::getInstance()->setCoinNum(37);
    // Seven frames are about 0.117 s, just over the tenth of a second allowed.
    frames(7);
    EXPECT_EQ(count(), "37");
}

TEST_F(Hub, OnlyATouchStartingOnTheButtonOpensTheChooser) {
    const eng::Vec2 on = centre(buttonNode());
    const eng::Vec2 away{on.x + 300, on.y};
    // The first gesture ends on the button and must do nothing; the second starts there, ends away
    // and must open the chooser. So it is where the touch begins that decides.
    touch(eng::TouchPhase::Began, away);
    touch(eng::TouchPhase::Ended, on);
    EXPECT_EQ(chooser(), nullptr);
    touch(eng::TouchPhase::Began, on);
    touch(eng::TouchPhase::Ended, away);
    ASSERT_NE(chooser(), nullptr);
    EXPECT_FALSE(LumoEffectLayer::getInstance()->isVisible()) << "hints hide under the chooser";
    // One call in total, so the touch that began away from the button did not make one.
    EXPECT_EQ(calls("showChartBoostJNI"), 1);
}

TEST_F(Hub, ChooserStartsTheChosenGameOrCloses) {
    // A null `node` means a plain touch near the screen corner, and a null `isGame` means that no
    // game may start. The lambdas capture nothing, which lets them be stored as function pointers.
    const struct {
        const char* node;
        bool closes;
        bool (*isGame)(eng::Node*);
    } cases[] = {
        {"close", true, nullptr},
        {"dadishu", true, [](eng::Node* g) { return dynamic_cast<DaDiShuView*>(g) != nullptr; }},
        {"jieshuiguo", true,
         [](eng::Node* g) { return dynamic_cast<JieShuiGuoView*>(g) != nullptr; }},
        {"rongpingzi", true,
         [](eng::Node* g) { return dynamic_cast<RongPingZiView*>(g) != nullptr; }},
        {nullptr, false, nullptr},  // a touch on the panel's margin
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node ? c.node : "nothing");
        SelectGameView* popup = openChooser();
        ASSERT_NE(popup, nullptr);
        if (c.node) {
            tap(LumoReaderManager::getNode(popup->getUINode(), c.node));
        } else {
            touch(eng::TouchPhase::Began, {3, 3});
            touch(eng::TouchPhase::Ended, {3, 3});
        }
        frames(1);
        EXPECT_EQ(chooser() == nullptr, c.closes);
        eng::Node* started = game();
        if (c.isGame) {
            ASSERT_NE(started, nullptr);
            EXPECT_TRUE(c.isGame(started));
            EXPECT_EQ(lowerLayersVisible(), std::vector<bool>(5, false));
            // Closes the started game so that the next case finds the layer empty and the HUD
            // button within reach.
            LumoMiniGameLayer::getInstance()->removeMiniGame(started);
        } else {
            EXPECT_EQ(started, nullptr);
        }
        // The margin case leaves the chooser open. It is removed by hand, and the hints must come
        // back after that way of closing as well.
        if (chooser()) chooser()->removeFromParent();
        frames(1);
        EXPECT_TRUE(LumoEffectLayer::getInstance()->isVisible());
    }
}

TEST_F(Hub, BackAfterAnyNumberOfReplaysRestoresLayersAndTheBannerAsBefore) {
    for (bool bannerBefore : {true, false}) {
        // Six runs in all: each banner state with no, one and two replays. Replays matter because
        // the state to restore is the one before the first game. If "again" recorded it anew, it
        // would note hidden layers and a hidden banner, and "back" would leave them hidden.
        for (int replays : {0, 1, 2}) {
            SCOPED_TRACE("banner " + std::to_string(bannerBefore) + ", replays " +
                         std::to_string(replays));
            bannerBefore ? LumoSDKManager::showBanner() : LumoSDKManager::hideBanner();
            tap(LumoReaderManager::getNode(openChooser()->getUINode(), "dadishu"));
            frames(1);
            EXPECT_FALSE(LumoData::getInstance()->getBannerVisible());
            for (int i = 0; i < replays; ++i) {
                eng::Node* finished = game();
                // Keeps the finished game alive past its removal. Its parent can then still be
                // read, and its address cannot be reused by the new game, which would make the
                // comparison below meaningless. The release() further down balances this.
                finished->retain();
                endAndTap("again");
                EXPECT_NE(game(), finished) << "again builds a new game";
                EXPECT_EQ(finished->getParent(), nullptr);
                finished->release();
                // The finished game must be gone from the layer, not merely covered by the new
                // one.
                EXPECT_EQ(LumoMiniGameLayer::getInstance()->getChildrenCount(), 1u);
                EXPECT_FALSE(LumoData::getInstance()->getBannerVisible());
                EXPECT_EQ(lowerLayersVisible(), std::vector<bool>(5, false));
            }
            endAndTap("back");
            EXPECT_EQ(game(), nullptr);
            EXPECT_EQ(lowerLayersVisible(), std::vector<bool>(5, true));
            EXPECT_EQ(LumoData::getInstance()->getBannerVisible(), bannerBefore);
        }
    }
}

TEST_F(Hub, PauseBackClosesTheGame) {
    tap(LumoReaderManager::getNode(openChooser()->getUINode(), "dadishu"));
    auto* running = dynamic_cast<DaDiShuView*>(game());
    ASSERT_NE(running, nullptr);
    // Opens the pause popup directly; its "back" has to restore the layers just as the game-over
    // popup's does.
    running->onPause(nullptr);
    auto* pause = childOf<DaDiShuPauseView>(running);
    ASSERT_NE(pause, nullptr);
    tap(LumoReaderManager::getNode(pause->getUINode(), "back"));
    frames(1);
    EXPECT_EQ(game(), nullptr);
    EXPECT_EQ(lowerLayersVisible(), std::vector<bool>(5, true));
}

}  // namespace
}  // namespace lumo::test
