// Screenshots: the popup writes the picture once to the path the Java side names and asks the
// Java side 0.3 s after each tap; it sits over every other listener and hides the banner.
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoMain.h"
#include "app/LumoSDKManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Menu.h"
#include "extras/CollectionView.h"
#include "extras/PrintScreenView.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "lumo_fixture.h"

namespace lumo::test {
namespace {

// Plays the Java side through bridge_, which supplies the path and counts the calls, while traced
// "png" events show what was written. screen_ lies under the popup and counts the touches that
// reach it.
class Screenshot : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        // The manager is a singleton that holds the picture and its saved flag. It is reset here
        // and again in TearDown(), so that neither passes from one test to another.
        LumoPrintScreenManager::resetForTest();
        for (const char* m : {"savePrintScreen", "sharePrintScreen", "sendEmailPrintScreen"})
            bridge_->addMethod(m);
        // This signature takes no arguments and returns a Java string, the path to write to.
        bridge_->addMethod("getSDPictures", "()Ljava/lang/String;");
        LumoMain().onRun();
        screen_ = Claiming<LumoBaseView>::create();
        LumoMainLayer::getInstance()->addUINode(screen_);
        frames(1);
    }
    void TearDown() override {
        LumoPrintScreenManager::resetForTest();
        LumoTest::TearDown();
    }
    // Goes through the save button's handler rather than building the popup directly. The result
    // is null if no popup came up, so the tests assert on it before tapping.
    PrintScreenView* open() {
        LumoButtonLayer::getInstance()->onSave(nullptr);
        frames(1);
        return popup();
    }
    static PrintScreenView* popup() {
        return dynamic_cast<PrintScreenView*>(
            LumoUiLayer::getInstance()->getChildByName("print_screen"));
    }
    // Needs an open popup holding a button of that name; neither is checked here.
    void tapButton(const char* name) {
        tap(popup()->getUINode()->getChildByName(name)->getWorldPosition());
    }
    // Collects the paths of the pictures written so far in the test, oldest first. An event
    // without a path gives an empty string.
    std::vector<std::string> pngs() const {
        std::vector<std::string> paths;
        for (const nlohmann::json& event : traced("png"))
            paths.push_back(event.value("path", ""));
        return paths;
    }

    Claiming<LumoBaseView>* screen_ = nullptr;
};

TEST_F(Screenshot, PhotoThenEmailWritesOnceAndAsksTheJavaSideAfterEachTap) {
    struct Case {
        const char* what;
        bool hasPath;
    };
    // With an empty path no file is written, yet the Java side is still asked after each tap.
    const Case cases[] = {{"with a path", true}, {"with an empty path", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir_ / (std::string("shot_") + c.what + ".png")).string();
        bridge_->setStringResult("getSDPictures", c.hasPath ? path : "");
        // The trace keeps growing over the cases, so writes are counted from this mark; the
        // bridge's calls are simply cleared.
        const std::size_t written = pngs().size();
        bridge_->clearCalls();
        ASSERT_NE(open(), nullptr);

        tapButton("photo");
        // Asking for the path and writing the file are both done by the time the tap returns. Just
        // the request to the Java side is delayed.
        EXPECT_EQ(calls("getSDPictures"), 1);
        EXPECT_EQ(pngs().size() - written, c.hasPath ? 1u : 0u);
        EXPECT_EQ(std::filesystem::exists(path), c.hasPath);
        // 0.3 s is 18 frames at 60 a second: after 17 nothing may have been asked, after 19 the
        // call must have been made.
        frames(17);
        EXPECT_EQ(calls("savePrintScreen"), 0) << "asked before the file is there";
        frames(2);
        EXPECT_EQ(calls("savePrintScreen"), 1);

        // The picture is saved by now, so this tap goes straight to the delayed request. The call
        // counts are totals for the case, hence savePrintScreen stays at 1.
        tapButton("email");
        frames(17);
        EXPECT_EQ(calls("sendEmailPrintScreen"), 0);
        frames(2);
        EXPECT_EQ(calls("sendEmailPrintScreen"), 1);
        EXPECT_EQ(calls("savePrintScreen"), 1);
        EXPECT_EQ(calls("getSDPictures"), 1) << "the picture is written once";
        EXPECT_EQ(pngs().size() - written, c.hasPath ? 1u : 0u);
        if (c.hasPath) {
            EXPECT_EQ(pngs().back(), path);
        }
        EXPECT_NE(popup(), nullptr) << "only close removes the popup";

        tapButton("close");
        EXPECT_EQ(popup(), nullptr);
    }
}

// A picture that cannot be written (a full device) is never handed to the Java side as saved:
// no file under its name, no request, and the next tap writes it again.
TEST_F(Screenshot, APhotoThatCannotBeWrittenIsNotReportedAndTheNextTapTriesAgain) {
    const std::string path = (dir_ / "full.png").string();
    bridge_->setStringResult("getSDPictures", path);
    ASSERT_NE(open(), nullptr);
    // Makes file writes fail with "no space left on device" until the 0 below lifts it.
    eng::FileUtils::failWritesForTest(ENOSPC);
    tapButton("photo");
    frames(1);
    eng::FileUtils::failWritesForTest(0);
    // With the frame above this makes 30, well past the 18 of the delay, so a request that was
    // wrongly scheduled would have shown up.
    frames(29);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(calls("savePrintScreen"), 0);
    EXPECT_TRUE(pngs().empty());
    // The flag staying false is what lets the next tap write again instead of taking the picture
    // as done.
    EXPECT_FALSE(LumoPrintScreenManager::getInstance()->getSaved());

    tapButton("photo");  // room again
    frames(30);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    // The path is asked for once per attempt, while the one successful attempt alone leads to a
    // request.
    EXPECT_EQ(calls("getSDPictures"), 2);
    EXPECT_EQ(calls("savePrintScreen"), 1);
}

TEST_F(Screenshot, EveryOpeningTakesANewPictureInTheSameCanvasScaledToTheFrame) {
    bridge_->setStringResult("getSDPictures", (dir_ / "a.png").string());
    PrintScreenView* first = open();
    eng::RenderTexture* canvas = LumoPrintScreenManager::getInstance()->getPicture();
    ASSERT_NE(canvas, nullptr);
    eng::Node* holder = first->getUINode()->getChildByName("png");
    eng::Node* frame = first->getUINode()->getChildByName("core");
    EXPECT_EQ(canvas->getSprite()->getParent(), holder);
    // The picture is 1024 by 680 and each axis is fitted on its own: a frame 512 wide at scale 1
    // would give 0.5 across, whatever its height.
    EXPECT_FLOAT_EQ(canvas->getSprite()->getScaleX(),
                    frame->getContentSize().width * frame->getScaleX() / 1024);
    EXPECT_FLOAT_EQ(canvas->getSprite()->getScaleY(),
                    frame->getContentSize().height * frame->getScaleY() / 680);
    tapButton("photo");
    tapButton("close");

    open();
    // The canvas is reused, so the cleared saved flag is the sign of a new picture. Left set from
    // the first popup, it would keep the next tap from writing.
    EXPECT_EQ(LumoPrintScreenManager::getInstance()->getPicture(), canvas);
    EXPECT_FALSE(LumoPrintScreenManager::getInstance()->getSaved());
    tapButton("photo");
    EXPECT_EQ(calls("getSDPictures"), 2) << "a new picture is written again";
}

TEST_F(Screenshot, ThePopupTakesEveryTouchFirstAndHidesTheBannerAndEffects) {
    // Both starting states matter: closing must bring back the banner as it was, not simply show
    // it.
    for (bool banner : {true, false}) {
        SCOPED_TRACE(banner ? "banner shown" : "banner hidden");
        if (banner)
            LumoSDKManager::showBanner();
        else
            LumoSDKManager::hideBanner();
        // One claiming view is added before the popup and one after it, so the popup has to come
        // first whatever the order of adding.
        auto* modal = Claiming<LumoUIView>::create();
        LumoUiLayer::getInstance()->addChild(modal);
        ASSERT_NE(open(), nullptr);
        auto* above = Claiming<LumoBaseView>::create();
        LumoUiLayer::getInstance()->addChild(above);
        frames(1);
        EXPECT_FALSE(LumoData::getInstance()->getBannerVisible());
        EXPECT_FALSE(LumoEffectLayer::getInstance()->isVisible());

        tap({700, 300});
        // The button lies under the popup; had the tap reached it, the album would be in the UI
        // layer.
        tap(LumoButtonLayer::getInstance()->getCollectBtn()->getWorldPosition());
        EXPECT_EQ(modal->began + above->began + screen_->began, 0);
        EXPECT_EQ(LumoUiLayer::getInstance()->getChildByName("collection"), nullptr);

        tapButton("close");
        EXPECT_EQ(popup(), nullptr);
        EXPECT_EQ(LumoData::getInstance()->getBannerVisible(), banner);
        EXPECT_TRUE(LumoEffectLayer::getInstance()->isVisible());
        tap({700, 300});
        EXPECT_EQ(modal->began, 1) << "touches go on once it is closed";
        // Removes both claiming views, so that the second round starts with an empty layer.
        LumoUiLayer::getInstance()->removeAllChildren();
    }
}

}  // namespace
}  // namespace lumo::test
