// Locked icons: which icons the table locks, the two ways to open one (coins through the offer,
// a rewarded video through the wheel), and the badges following the video state.
#include <string>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoSDKManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/ParticleSystem.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoListView.h"
#include "locks/LockView.h"
#include "locks/LumoCoinManager.h"
#include "locks/LumoLockManager.h"
#include "locks/VideoLoadingView.h"
#include "lumo_fixture.h"

namespace lumo::test {
namespace {

// Builds list icons, lets the lock manager decide which are locked, and opens them by paying or by
// a rewarded video whose callbacks the tests call themselves. Results are read from the icon's
// lock flag and badge, the popups on the UI layer and the particle bursts on the effect layer, so
// SetUp puts all three layers in the scene. A test starts with no video ready; one that needs it
// calls onRewardVideoSuccess() first. Opening is delayed after a video, so those tests step frames
// before they look.
class Locks : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        scene_ = eng::Scene::create();
        director_->runWithScene(scene_);
        for (eng::Node* layer : std::initializer_list<eng::Node*>{LumoMainLayer::getInstance(),
                                                                  LumoUiLayer::getInstance(),
                                                                  LumoEffectLayer::getInstance()})
            scene_->addChild(layer);
        frames(1);
    }
    /// An icon of list `name`, number `n`, with its picture (which asks the locks), on screen.
    LumoListIconView* icon(const char* name, int n) {
        LumoListIconView* made = LumoListIconView::create();
        // Name and number have to be in place before addFile(), which is where the icon asks
        // whether it is locked.
        made->setIconName(name);
        made->setIconNum(n);
        // One picture serves all the lists here, since the lock goes by name and number.
        made->addFile("mn_2/mn_ui/mn_zhuangshi_ui1.png", nullptr);
        LumoMainLayer::getInstance()->addChild(made);
        return made;
    }
    // A missing badge, a missing "lock" child and a child that is no sprite all end in the
    // fallback, so a test fails on a comparison instead of crashing on a null pointer.
    static std::string badgePicture(LumoListIconView* icon) {
        eng::Node* badge = icon->getChildByName("lock_ad_buy");
        auto* picture = badge ? dynamic_cast<eng::Sprite*>(badge->getChildByName("lock")) : nullptr;
        return picture ? picture->getImageFile() : "";
    }
    template <typename T>
    T* popup() const {
        for (eng::Node* child : LumoUiLayer::getInstance()->getChildren())
            if (auto* p = dynamic_cast<T*>(child)) return p;
        return nullptr;
    }
    // Counts the star bursts on the layer at this moment, not those ever started; each comparison
    // adds 0 or 1.
    int bursts() const {
        int n = 0;
        for (eng::Node* child : LumoEffectLayer::getInstance()->getChildren())
            if (auto* p = dynamic_cast<eng::ParticleSystem*>(child))
                n += p->getFile() == "xiaoxing.plist";
        return n;
    }
    eng::Scene* scene_ = nullptr;
};

TEST_F(Locks, EvenIconsFromTwoAreLockedAsFarAsEachListGoes) {
    // Taken before anything is opened, because opening an icon removes its entry from the table.
    EXPECT_EQ(LumoLockManager::getInstance()->getLockList().size(), 63u);
    struct Case {
        const char* list;
        int highest;  // the last even number the table locks
    };
    // A highest of 12 locks 2, 4, 6, 8, 10 and 12; a highest of 18 locks nine icons.
    for (Case c : {Case{"mn_zhuangshi_icon", 12}, Case{"dressup_mm_toufa_icon", 12},
                   Case{"dressup_bb_wanju_icon", 12}, Case{"dressup_mm_yifu_icon", 18}}) {
        // The range overruns both ends: 0 is even but too low, and 14 or 20 is even but past the
        // end of a list.
        for (int n = 0; n <= 20; ++n) {
            const bool locked = n >= 2 && n % 2 == 0 && n <= c.highest;
            LumoListIconView* made = icon(c.list, n);
            EXPECT_EQ(made->getIsLock(), locked) << c.list << " " << n;
            EXPECT_EQ(made->getChildByName("lock_ad_buy") != nullptr, locked) << c.list << n;
        }
    }
    // The number 2 is locked in the four lists above, so here it is the unknown list name that
    // leaves the icon open.
    EXPECT_FALSE(icon("some_other_icon", 2)->getIsLock());
}

TEST_F(Locks, WithoutAVideoATapOffersTheIconForTenCoinsAndPayingOpensIt) {
    LumoListIconView* locked = icon("mn_zhuangshi_icon", 4);
    LumoLockManager::getInstance()->onClickIconLock(locked);
    BuyView* offer = popup<BuyView>();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->getCoinNum(), 10);
    EXPECT_EQ(popup<VideoLoadingView>(), nullptr);
    EXPECT_TRUE(locked->getIsLock()) << "an offer opens nothing";

    // Run directly, this skips the buttons and the coins, so it tests only the opening.
    offer->purchase();  // what the confirmed payment runs
    EXPECT_FALSE(locked->getIsLock());
    EXPECT_EQ(locked->getChildByName("lock_ad_buy"), nullptr);
    EXPECT_EQ(bursts(), 1);
    EXPECT_EQ(soundsPlayed().back(), "lingling.mp3");
    // Gone from the table: a rebuilt list shows it open for the rest of the run...
    EXPECT_FALSE(icon("mn_zhuangshi_icon", 4)->getIsLock());
    // ...and a new run locks it again.
    LumoLockManager::resetForTest();
    // The icon is built anew because the lock is asked when the picture is added; an icon already
    // on screen would not show the refilled table.
    EXPECT_TRUE(icon("mn_zhuangshi_icon", 4)->getIsLock());
}

TEST_F(Locks, WithAVideoATapPlaysItAndItsCloseOpensTheIconAFifthLater) {
    // Reports a video as ready, which sends the tap below to the wheel instead of the coin offer.
    LumoSDKManager::onRewardVideoSuccess();
    LumoListIconView* locked = icon("dressup_bb_toufa_icon", 6);
    LumoLockManager::getInstance()->onClickIconLock(locked);
    ASSERT_NE(popup<VideoLoadingView>(), nullptr);
    EXPECT_EQ(popup<VideoLoadingView>()->getName(), "video_loading");
    EXPECT_EQ(popup<BuyView>(), nullptr);
    // The bridge only records the call and plays nothing, so the test has to report the close
    // itself.
    EXPECT_EQ(calls("showRewardVideoJNI"), 1);
    // The icon is kept here while the video runs, as the close callback takes no argument to say
    // which one to open.
    EXPECT_EQ(LumoData::getInstance()->getOpenLock(), locked);

    LumoSDKManager::onRewardVideoClose();
    EXPECT_EQ(popup<VideoLoadingView>(), nullptr);
    // 11 frames are about 0.183 s and 13 about 0.217 s. Frame 12 falls right on 0.2 s, where
    // rounding could decide, so it is not checked.
    frames(11);
    EXPECT_TRUE(locked->getIsLock()) << "opened before 0.2 s";
    frames(2);
    EXPECT_FALSE(locked->getIsLock());
    EXPECT_EQ(bursts(), 1);
    EXPECT_EQ(LumoData::getInstance()->getOpenLock(), nullptr);
}

TEST_F(Locks, ACloseWithNothingWaitingOnlyRemovesTheWheel) {
    VideoLoadingView* wheel = VideoLoadingView::create();
    // The close callback looks for the wheel under this name, the same one a real tap gives it.
    wheel->setName("video_loading");
    LumoUiLayer::getInstance()->addChild(wheel);
    LumoListIconView* locked = icon("dressup_mm_erhuan_icon", 2);
    LumoSDKManager::onRewardVideoClose();
    // Half a second, well past the 0.2 s after which a waiting icon would have opened.
    frames(30);
    EXPECT_EQ(popup<VideoLoadingView>(), nullptr);
    EXPECT_TRUE(locked->getIsLock());
    EXPECT_EQ(bursts(), 0);
}

TEST_F(Locks, BadgesOnScreenTurnToTheVideoPictureAFifthAfterAVideoIsReady) {
    LumoListIconView* a = icon("dressup_mm_xiezi_icon", 2);
    LumoListIconView* b = icon("dressup_mm_xiezi_icon", 4);
    frames(1);
    EXPECT_EQ(badgePicture(a), "lock_coin.png");
    LumoSDKManager::onRewardVideoSuccess();
    // The same margins around 0.2 s as for opening an icon: still the coin picture after 11
    // frames, changed after 13.
    frames(11);
    EXPECT_EQ(badgePicture(b), "lock_coin.png");
    frames(2);
    EXPECT_EQ(badgePicture(a), "lock_ad.png");
    EXPECT_EQ(badgePicture(b), "lock_ad.png");
    // An icon built now gets the video picture at once, with no frames in between.
    EXPECT_EQ(badgePicture(icon("dressup_mm_xiezi_icon", 6)), "lock_ad.png") << "built later";
}

}  // namespace
}  // namespace lumo::test
