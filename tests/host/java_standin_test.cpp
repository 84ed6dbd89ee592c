/*
 * Drives JavaStandIn, which answers the game's static Java calls on the host, and checks its state
 * as frames pass. Time is counted in frames, 60 to the second, so the tests step exact numbers and
 * look just before and just after each change. The fixture replaces the reward hooks with
 * recorders of the frame count, which shows when a callback ran and not only that it did. Other
 * tests cover forced callbacks, overlays, notes and picture paths.
 */
#include "host/runner/JavaStandIn.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/io/FileUtils.h"
#include "host/runner/Runner.h"
#include "tests/host/host_fixture.h"

namespace eng::host::test {
namespace {

class JavaStandInTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        hooks_.javaRewardReady = [this] { readyAt_.push_back(director_->getFrameCount()); };
        hooks_.javaRewardClosed = [this] { closedAt_.push_back(director_->getFrameCount()); };
        java_ = std::make_unique<JavaStandIn>(hooks_);
    }
    void TearDown() override {
        java_.reset();
        HostTest::TearDown();
    }

    std::unique_ptr<JavaStandIn> java_;
    // Frames already stepped when each callback ran (it runs at the start of the next step).
    std::vector<uint64_t> readyAt_, closedAt_;
};

// Three seconds are 180 frames. The state changes at the end of a step but the callback runs at
// the start of the next, before the count goes up, so the load that ends at 180 is recorded as 180
// during step 181. The show at 181 ends at 361 and is recorded in the same way.
TEST_F(JavaStandInTest, VideoIsReadyAfterThreeSecondsAndPlaysForThree) {
    frames(179);
    EXPECT_EQ(java_->getVideo(), JavaStandIn::Video::Loading);
    // True means only that the method is known; the video goes on loading.
    EXPECT_TRUE(java_->callStaticVoid("showRewardVideoJNI"));  // nothing to show yet
    frames(1);                                                 // 3 s
    EXPECT_EQ(java_->getVideo(), JavaStandIn::Video::Ready);
    EXPECT_TRUE(readyAt_.empty());  // queued for the main thread
    frames(1);
    EXPECT_EQ(readyAt_, std::vector<uint64_t>{180});

    EXPECT_TRUE(java_->callStaticVoid("showRewardVideoJNI"));  // at 181 frames
    EXPECT_EQ(java_->getVideo(), JavaStandIn::Video::Playing);
    frames(179);
    EXPECT_EQ(java_->getVideo(), JavaStandIn::Video::Playing);
    frames(1);  // 3 s after the show
    EXPECT_TRUE(closedAt_.empty());
    frames(1);
    EXPECT_EQ(closedAt_, std::vector<uint64_t>{361});
    EXPECT_EQ(java_->getVideo(), JavaStandIn::Video::Loading);  // the next one loads
    // The next load began at 361 and ends at 541, so the step to 542 runs its callback.
    frames(180);
    EXPECT_EQ(readyAt_.size(), 2u);
}

TEST_F(JavaStandInTest, ScriptCanForceTheCallbacks) {
    Runner runner(hooks_, "");
    runner.setJavaStandIn(java_.get());
    // The command makes the video ready at once, but the callback is still queued, so the script
    // needs one frame to run it.
    EXPECT_EQ(runner.runText("java reward-ready\nframes 1\n", "t"), Runner::kOk);
    EXPECT_EQ(readyAt_, std::vector<uint64_t>{0});
    EXPECT_EQ(java_->getVideo(), JavaStandIn::Video::Ready);
    // Well past the 180 frames of a normal load, so a load still running after the forced one
    // would show up as a second callback.
    frames(600);
    EXPECT_EQ(readyAt_.size(), 1u);  // stays ready until shown
}

TEST_F(JavaStandInTest, BannerOverlaysAndUnknownMethods) {
    EXPECT_FALSE(java_->isBannerShown());
    EXPECT_TRUE(java_->callStaticVoid("showAdmobJNI"));
    EXPECT_TRUE(java_->isBannerShown());
    EXPECT_TRUE(java_->callStaticVoid("hideAdmobJNI"));
    EXPECT_FALSE(java_->isBannerShown());

    struct Case {
        const char* method;
        JavaStandIn::Overlay overlay;
    };
    const Case cases[] = {
        {"showCommon", JavaStandIn::Overlay::Common},
        {"onCommon", JavaStandIn::Overlay::Common},
        {"onMore", JavaStandIn::Overlay::MoreGames},
        {"showExit", JavaStandIn::Overlay::Exit},
        {"showChartBoostJNI", JavaStandIn::Overlay::Interstitial},
        {"showAdmobInterstitialAdJNI", JavaStandIn::Overlay::Interstitial},
    };
    // Each round dismisses its overlay, so the next method starts from none and cannot pass on a
    // leftover.
    for (const Case& c : cases) {
        EXPECT_TRUE(java_->callStaticVoid(c.method)) << c.method;
        EXPECT_EQ(java_->getOverlay(), c.overlay) << c.method;
        EXPECT_TRUE(java_->dismissOverlay());
        EXPECT_FALSE(java_->dismissOverlay()) << "nothing left to dismiss";
    }
    for (const char* m : {"savePrintScreen", "sharePrintScreen", "sendEmailPrintScreen"})
        EXPECT_TRUE(java_->callStaticVoid(m)) << m;
    EXPECT_FALSE(java_->callStaticVoid("launchRocket"));
    // A known name with another signature, here one taking an int, is refused just like an unknown
    // name.
    EXPECT_FALSE(java_->callStaticVoid("showCommon", "(I)V"));
    // A void method has no string to give, so the optional comes back empty.
    EXPECT_FALSE(java_->callStaticString("showCommon"));
    EXPECT_EQ(java_->getOverlay(), JavaStandIn::Overlay::None);
}

TEST_F(JavaStandInTest, PagesCloseByThemselvesAndAdsOffShowsNone) {
    const int pageFrames = int(JavaStandIn::kOverlaySeconds * 60);
    EXPECT_TRUE(java_->callStaticVoid("showChartBoostJNI"));
    // One frame short of the limit the page must still be up; the next frame closes it.
    frames(pageFrames - 1);
    EXPECT_EQ(java_->getOverlay(), JavaStandIn::Overlay::Interstitial);
    frames(1);
    EXPECT_EQ(java_->getOverlay(), JavaStandIn::Overlay::None);

    java_->setAdsShown(false);
    for (const char* m : {"showAdmobJNI", "showChartBoostJNI", "showCommon", "onMore"}) {
        EXPECT_TRUE(java_->callStaticVoid(m)) << m;  // answered all the same
        EXPECT_EQ(java_->getOverlay(), JavaStandIn::Overlay::None) << m;
    }
    EXPECT_FALSE(java_->isBannerShown());
    EXPECT_TRUE(java_->callStaticVoid("showExit"));  // the way out stays
    EXPECT_EQ(java_->getOverlay(), JavaStandIn::Overlay::Exit);
}

TEST_F(JavaStandInTest, VisibleResultsLeaveANoteWithThePicturesPath) {
    auto dir = std::filesystem::temp_directory_path() / "lumo_java_note_test";
    FileUtils::getInstance().setWritablePath(dir.string());
    EXPECT_EQ(java_->getNote(), "");
    // The notes below quote this path, so it has to be requested first. An absent result becomes
    // an empty string, which the assertion catches.
    std::string path = java_->callStaticString("getSDPictures").value_or("");
    ASSERT_FALSE(path.empty());
    struct Case {
        const char* method;
        const char* note;
    };
    for (Case c :
         {Case{"savePrintScreen", "photo saved to "}, Case{"sharePrintScreen", "picture shared: "},
          Case{"sendEmailPrintScreen", "e-mail sent with "}}) {
        EXPECT_TRUE(java_->callStaticVoid(c.method));
        EXPECT_EQ(java_->getNote(), c.note + path) << c.method;
    }
    // Each new note has replaced the one before it, and the last goes away by itself after this
    // many frames.
    frames(int(JavaStandIn::kNoteSeconds * 60));
    EXPECT_EQ(java_->getNote(), "");
}

TEST_F(JavaStandInTest, PicturesGoToTheDataFolder) {
    auto dir = std::filesystem::temp_directory_path() / "lumo_java_test";
    // Pictures left by an earlier run could change the number in the first name, which is expected
    // to be 1.
    std::filesystem::remove_all(dir);
    FileUtils::getInstance().setWritablePath(dir.string());
    auto first = java_->callStaticString("getSDPictures");
    auto second = java_->callStaticString("getSDPictures");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, (dir / "pictures" / "picture1.png").string());
    // The test saves nothing to the first path, yet the second call must still give a different
    // name.
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "pictures"));
    // FileUtils is shared by the whole process, so the path is put back before the folder it
    // points to is deleted.
    FileUtils::getInstance().setWritablePath("./data/");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace eng::host::test
