// Spending coins through the offer, the confirmation and the refusal, and the video wheel that
// blocks the screen: each a modal popup on the UI layer over a screen that counts its touches.
#include <string>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "engine/input/EventDispatcher.h"
#include "engine/io/SettingsStore.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/Label.h"
#include "engine/widgets/LoadingBar.h"
#include "framework/LumoReaderManager.h"
#include "locks/LumoCoinManager.h"
#include "locks/VideoLoadingView.h"
#include "lumo_fixture.h"
#include "minigames/SelectGameView.h"

namespace lumo::test {
namespace {

// Drives the coin purchase through real touches: tests put a popup on the UI layer, tap its
// buttons by node name and read the outcome from the coin count, the settings store and the popups
// left on the layer. Two counters carry the evidence. `unlocked_` counts runs of the purchase
// callback that offer() sets, and the count in `screen_`, which lies on the main layer, shows
// whether a touch got past a popup. The base set-up has to run first, since it makes the director
// and the fresh singletons the layers come from.
class Coins : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        // The layers alone, without the start-up's screen changes (they empty the layers).
        eng::Scene* scene = eng::Scene::create();
        director_->runWithScene(scene);
        scene->addChild(LumoMainLayer::getInstance());
        scene->addChild(LumoUiLayer::getInstance());
        screen_ = ClaimingScreen::create();
        LumoMainLayer::getInstance()->addChild(screen_);
        frames(1);
    }
    // Goes by dynamic type over the layer's direct children and returns the first match, or null,
    // so the same call fetches a popup and proves that it has closed.
    template <typename T>
    T* popup() const {
        for (eng::Node* child : LumoUiLayer::getInstance()->getChildren())
            if (auto* p = dynamic_cast<T*>(child)) return p;
        return nullptr;
    }
    using LumoTest::tap;
    /// A tap, then a frame for what it starts.
    void tapAt(eng::Vec2 at) {
        tap(at);
        frames(1);
    }
    // The using declaration above keeps the base class's taps visible, which this overload would
    // otherwise hide. `view` must not be null, as it is used before the assert. The assert leaves
    // only this helper: the test that called it runs on after a missing button.
    void tap(LumoBaseView* view, const char* button) {
        eng::Node* node = LumoReaderManager::getNode(view->getUINode(), button);
        ASSERT_NE(node, nullptr) << button;
        tapAt(centre(node));
    }
    /// An offer of `price` on screen with `coins`, whose purchase counts its runs.
    BuyView* offer(int coins, int price) {
        // Set first, so that whatever the view reads while it is built or priced is already this
        // amount.
        LumoData::getInstance()->setCoinNum(coins);
        BuyView* view = BuyView::create();
        // Counts instead of setting a flag, so a purchase that runs twice shows up as 2.
        view->purchase = [this] { ++unlocked_; };
        view->addCoinNum(price);
        LumoUiLayer::getInstance()->addChild(view);
        frames(1);
        return view;
    }
    // The default of -1 tells "never saved" from a saved 0, which is what paying 10 out of 10
    // leaves.
    int savedCoins() { return eng::SettingsStore::getInstance().getInt("coin", -1); }

    ClaimingScreen* screen_ = nullptr;
    int unlocked_ = 0;
};

TEST_F(Coins, OfferShowsCoinsPriceAndBar) {
    struct Case {
        int coins;
        const char* num;
        float percent;
    };
    // The bar is coins over price, capped: 9 of 10 gives 90, while 25 of 10 would be 250 and stays
    // at 100.
    for (Case c : {Case{25, "25", 100}, Case{9, "9", 90}, Case{0, "0", 0}}) {
        BuyView* view = offer(c.coins, 10);
        eng::Node* ui = view->getUINode();
        EXPECT_EQ(static_cast<eng::Label*>(LumoReaderManager::getNode(ui, "buy/num"))->getString(),
                  c.num);
        EXPECT_EQ(static_cast<eng::Label*>(LumoReaderManager::getNode(ui, "buy/max"))->getString(),
                  "10");
        EXPECT_FLOAT_EQ(
            static_cast<eng::LoadingBar*>(LumoReaderManager::getNode(ui, "buy/progress"))
                ->getPercent(),
            c.percent);
        EXPECT_EQ(LumoData::getInstance()->getCoinNum(), c.coins) << "an offer charges nothing";
        view->removeFromParent();
    }
}

TEST_F(Coins, BuyConfirmedPaysOnceSavesAndUnlocks) {
    struct Case {
        int coins;
        int left;
    };
    for (Case c : {Case{25, 15}, Case{10, 0}}) {  // exactly the price is enough
        // Both rounds share one fixture, so the count has to start again for each.
        unlocked_ = 0;
        tap(offer(c.coins, 10), "buy/buy");
        EXPECT_EQ(popup<BuyView>(), nullptr);
        BuyConfimView* confirmation = popup<BuyConfimView>();
        ASSERT_NE(confirmation, nullptr) << c.coins;
        EXPECT_EQ(LumoData::getInstance()->getCoinNum(), c.coins) << "charged before yes";
        tap(confirmation, "yes");
        EXPECT_EQ(popup<BuyConfimView>(), nullptr);
        EXPECT_EQ(LumoData::getInstance()->getCoinNum(), c.left);
        // The test asks for no save itself, so the payment must have written the store by now.
        EXPECT_EQ(savedCoins(), c.left);
        EXPECT_EQ(unlocked_, 1);
    }
    // Covers both rounds: four taps, each on a popup's button, and none may reach the screen
    // below.
    EXPECT_EQ(screen_->began, 0) << "a touch went through a popup";
}

TEST_F(Coins, TooFewCoinsIsRefusedAndTheChooserOffered) {
    // 9 is one short of the price, the nearest amount that must be refused.
    tap(offer(9, 10), "buy/buy");
    ASSERT_NE(popup<BuyFailView>(), nullptr);
    EXPECT_EQ(popup<BuyConfimView>(), nullptr);
    EXPECT_EQ(LumoData::getInstance()->getCoinNum(), 9);
    // Tests the stored callback for emptiness: the refusal must not leave one waiting for a later
    // confirmation.
    EXPECT_FALSE(LumoCoinManager::getInstance()->pendingPurchase) << "the purchase was kept";
    tap(popup<BuyFailView>(), "minigame");
    EXPECT_EQ(popup<BuyFailView>(), nullptr);
    EXPECT_NE(popup<SelectGameView>(), nullptr);
    EXPECT_EQ(unlocked_, 0);
}

TEST_F(Coins, NoChargesNothingAndALaterYesChargesOnce) {
    tap(offer(30, 10), "buy/buy");
    tap(popup<BuyConfimView>(), "no");
    EXPECT_EQ(LumoData::getInstance()->getCoinNum(), 30);
    EXPECT_EQ(unlocked_, 0);
    // offer() puts the coins back to 30, so 20 at the end means a single charge. Had the declined
    // purchase run too, `unlocked_` would be 2.
    tap(offer(30, 10), "buy/buy");
    tap(popup<BuyConfimView>(), "yes");
    EXPECT_EQ(LumoData::getInstance()->getCoinNum(), 20);
    EXPECT_EQ(unlocked_, 1);
}

TEST_F(Coins, OfferButtonsCloseOrOpenTheChooser) {
    tap(offer(5, 10), "buy/close");
    EXPECT_EQ(popup<BuyView>(), nullptr);
    EXPECT_EQ(popup<SelectGameView>(), nullptr);
    tap(offer(5, 10), "buy/minigame");
    EXPECT_EQ(popup<BuyView>(), nullptr);
    EXPECT_NE(popup<SelectGameView>(), nullptr);
    EXPECT_EQ(screen_->began, 0);
}

TEST_F(Coins, TapsBesideTheButtonsKeepThePopupAndReachNothing) {
    BuyView* view = offer(5, 10);
    // A point near the window's corner, away from the buttons. The screen below claims any touch
    // it gets, so its count of 0 means the popup held this one back.
    tapAt({5, 5});
    EXPECT_EQ(popup<BuyView>(), view);
    EXPECT_EQ(screen_->began, 0);
}

TEST_F(Coins, VideoWheelBlocksEverythingUntilRemovedByName) {
    VideoLoadingView* wheel = VideoLoadingView::create();
    // The removal further down finds the wheel by this name alone.
    wheel->setName("video_loading");
    LumoUiLayer::getInstance()->addChild(wheel);
    frames(60);  // half a turn after 1 s
    EXPECT_NEAR(wheel->getChildren().back()->getRotation(), 180, 1);
    for (eng::Vec2 at : {eng::Vec2{512, 340}, eng::Vec2{40, 520}, eng::Vec2{980, 520}})
        tapAt(at);
    EXPECT_EQ(screen_->began, 0);
    LumoUiLayer::getInstance()->removeChildByName("video_loading");
    // The first of the points blocked above, tapped again: only the wheel's removal can account
    // for the different result.
    tapAt({512, 340});
    EXPECT_EQ(screen_->began, 1);
}

}  // namespace
}  // namespace lumo::test
