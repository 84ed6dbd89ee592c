// Sports: the sack race, stretching and the three-legged race, played through touches on the
// real layouts in a 1024 x 680 window.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "app/LumoLayers.h"
#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/Menu.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"
#include "scenes/YunDongView.h"
#include "tests/engine/log_capture.h"

namespace lumo::test {
namespace {

// One frame more than the thirty that half a second takes at 60 frames a second, so the landing
// has been handled when the wait ends.
constexpr int kJumpFrames = 31;  // a hop lasts 0.5 s

// Fixture that opens the sports screen and plays it forward by touch. The helpers build on each
// other: tieRope() runs placeOnMat(), which runs finishSackRace(), which runs dress(). Each
// expects a freshly opened screen, so a test calls one of them once per SetUp().
class Sports : public LumoTest {
protected:
    // Some tests call TearDown() and SetUp() themselves to start over within a loop. The calls
    // stay paired, since the framework's own final TearDown() closes the last SetUp().
    void SetUp() override {
        LumoTest::SetUp();
        launch();
        LumoScreenManager::getInstance()->changeScene(SCENE_YUNDONG, false);
        view_ = dynamic_cast<YunDongView*>(LumoMainLayer::getInstance()->getUINode());
        ASSERT_NE(view_, nullptr);
        frames(95);  // the sack has slid in, and the sound throttle is open
    }

    eng::Node* ui(std::string_view path) const {
        return LumoReaderManager::getNode(view_->getUINode(), path);
    }
    // Gives null when no such effect is on the layer. The tests use that to tell whether a hint or
    // the flying copy "drop_view" is still there.
    static eng::Node* effect(const char* name) {
        return LumoEffectLayer::getInstance()->getChildByName(name);
    }
    /// Finger down on `from`, through the centres of `over`, up on the last.
    void drag(eng::Node* from, const std::vector<eng::Node*>& over) {
        // Each centre is read when the finger gets there, not in advance. The release comes at the
        // last centre reached, so an empty list would amount to a tap on the start node.
        touch(eng::TouchPhase::Began, centre(from));
        eng::Vec2 at = centre(from);
        for (eng::Node* node : over) {
            at = centre(node);
            touch(eng::TouchPhase::Moved, at);
        }
        touch(eng::TouchPhase::Ended, at);
    }
    // In these tests 1 stands for a piece still waiting to be given and 255 for one that has been
    // given. The visible flag does not tell the two apart.
    int opacity(std::string_view path) const { return ui(path)->getOpacity(); }
    bool nextShown() const { return LumoButtonLayer::getInstance()->getNextBtn()->isVisible(); }
    /// The sounds started from now on.
    std::vector<std::string> soundsSince(std::size_t before) const {
        // The caller passes the size of soundsPlayed() taken earlier. With 5 sounds then and 7
        // now, the last two come back.
        std::vector<std::string> all = soundsPlayed();
        return {all.begin() + static_cast<long>(before), all.end()};
    }

    /// Both sacks given, one drag each (a drag ends giving with its first sack).
    void dress() {
        // The mother goes first, then the baby. The wait between the drags matters, because the
        // sack can be picked up again only when its copy is back.
        drag(ui("bengtiao/daizi"), {ui("bengtiao/mm/daizi")});
        frames(20);  // the copy flies back
        drag(ui("bengtiao/daizi"), {ui("bengtiao/bb/daizi")});
        frames(31);  // the hop button has grown
    }
    void hop(const char* who) {
        // A tap in the air is ignored, so the wait is what makes repeated calls count as separate
        // hops.
        tap(ui(who));
        frames(kJumpFrames);
    }
    void finishSackRace() {
        // The baby needs 14 hops, seven out and seven back, and the mother 16, eight each way. The
        // mat comes only when both are done.
        dress();
        for (int i = 0; i < 14; ++i)
            hop("bengtiao/bb");
        for (int i = 0; i < 16; ++i)
            hop("bengtiao/mm");
        frames(31);  // the mat has slid home
    }
    /// Mat tapped, both characters carried onto it.
    void placeOnMat() {
        // The mat must be tapped before the characters are carried, since the tap opens the
        // stretching stage they are dropped on. The last wait lets the stretch button grow so that
        // it can be tapped.
        finishSackRace();
        tap(ui("mnbu"));
        drag(ui("bengtiao/bb"), {ui("lashen/ren/bb")});
        drag(ui("bengtiao/mm"), {ui("lashen/ren/mm")});
        frames(20);
    }
    void stretch() {
        // Waits until the stretch animation is over and the button is back. A tap before that does
        // not count.
        tap(ui("lashen/anniu"));
        frames(101);
    }
    void tieRope() {
        // The tenth stretch ends the stage and brings the rope. One drag over the baby's legs ties
        // both characters, and the last wait lets the race button grow.
        placeOnMat();
        for (int i = 0; i < 10; ++i)
            stretch();
        frames(31);  // the rope has slid home
        drag(ui("shengzi_"), {ui("shengzi/bb/mn_shengzi")});
        frames(31);
    }
    void raceStep() {
        // Waits out one running step, after which the pair is shown again and the next tap counts.
        tap(ui("shengzi/mn_anniu"));
        frames(79);
    }

    // Replaced by each SetUp(), so nodes fetched with ui() before a restart must be fetched again.
    YunDongView* view_ = nullptr;
};

TEST_F(Sports, LayoutsHoldEveryNodeTheScreenLooksUpWithTagsThatLetTheStagesRun) {
    // Lives to the end of the test, so it catches messages from the extra view made below, from
    // both animations and from the frame that runs last.
    eng::test::LogCapture log;
    ASSERT_NE(YunDongView::create(), nullptr);
    for (const char* path : {"bengtiao/daizi",
                             "bengtiao/anniu",
                             "bengtiao/mm/daizi/Particle",
                             "bengtiao/mm/daizi_hou",
                             "bengtiao/mm/face/kaixin",
                             "bengtiao/mm/face/bukaixin",
                             "bengtiao/mm/face/biyan",
                             "bengtiao/bb/daizi/Particle",
                             "bengtiao/bb/daizi_hou",
                             "bengtiao/bb/face/kaixin",
                             "bengtiao/bb/face/bukaixin",
                             "bengtiao/bb/face/biyan",
                             "mnbu",
                             "lashen/mn_tanzi",
                             "lashen/yingzi",
                             "lashen/anniu",
                             "lashen/ren/mm/face/biyan",
                             "lashen/ren/mm_jiao",
                             "lashen/ren/bb/face/biyan",
                             "shengzi/mn_anniu",
                             "shengzi/mm/mn_shengzi",
                             "shengzi/mm/face/biyan",
                             "shengzi/bb/mn_shengzi",
                             "shengzi/bb/face/biyan",
                             "shengzi_"})
        EXPECT_NE(ui(path), nullptr) << path;
    // Existing is not enough here: the progress tests read a percentage, so the node has to be a
    // real loading bar.
    EXPECT_NE(dynamic_cast<eng::LoadingBar*>(ui("jindu/LoadingBar")), nullptr);
    // -1 marks a stage as over (or the mat as taken), so none may start with it.
    for (const char* path : {"mnbu", "lashen", "shengzi"})
        EXPECT_NE(ui(path)->getTag(), -1) << path;
    // Steps are 60 wide and are refused from x 600 on. A start at 59 puts the tenth tap at 59 + 9
    // * 60 = 599, which still counts, while a start at 60 would put it at 600.
    EXPECT_LT(ui("shengzi")->getPositionX(), 60) << "ten race steps must fit before x 600";
    for (const char* file : {"3_2ren3zu.csb", "3_lashen.csb"}) {
        eng::Node* animation = LumoReaderManager::getActionNodeFromStudio(file, 10, 3, true);
        ASSERT_NE(animation, nullptr) << file;
        view_->addChild(animation);
        // A running action shows that the file's timeline was really started and not just its
        // nodes loaded.
        EXPECT_GT(animation->getNumberOfRunningActions(), 0u) << file << " plays its timeline";
        if (std::string(file) == "3_2ren3zu.csb") {
            EXPECT_NE(animation->getChildByName("shengzi"), nullptr) << "the part a step moves";
        }
    }
    frames(1);
    EXPECT_THAT(log.lines, testing::IsEmpty());
}

TEST_F(Sports, StartsUnhappyWithoutSacksWhileTheSackSlidesInAndTheRestWaitsOffScreen) {
    for (const char* who : {"bengtiao/mm", "bengtiao/bb"}) {
        SCOPED_TRACE(who);
        eng::Node* character = ui(who);
        // Waiting sacks have opacity 1, not 0, and the exact value is what the later tests compare
        // with.
        EXPECT_EQ(LumoReaderManager::getNode(character, "daizi")->getOpacity(), 1);
        EXPECT_EQ(LumoReaderManager::getNode(character, "daizi_hou")->getOpacity(), 1);
        EXPECT_FALSE(LumoReaderManager::getNode(character, "daizi/Particle")->isVisible());
        EXPECT_FALSE(LumoReaderManager::getNode(character, "face/kaixin")->isVisible());
        EXPECT_TRUE(LumoReaderManager::getNode(character, "face/bukaixin")->isVisible());
    }
    EXPECT_FLOAT_EQ(ui("bengtiao/daizi")->getPositionX(), 400);
    // The mat and the rope wait at -640 and later slide to 640 when their stage comes.
    EXPECT_FLOAT_EQ(ui("mnbu")->getPositionX(), -640);
    EXPECT_FLOAT_EQ(ui("shengzi_")->getPositionX(), -640);
    EXPECT_FALSE(ui("lashen")->isVisible());
    EXPECT_FALSE(ui("shengzi")->isVisible());
    // Buttons and the progress bar wait at scale 0, so the tests check their scale to see whether
    // they have appeared.
    for (const char* path : {"bengtiao/anniu", "lashen/anniu", "jindu"})
        EXPECT_EQ(ui(path)->getScale(), 0) << path;
    // Undressed characters can be neither hopped nor picked up.
    tap(ui("bengtiao/bb"));
    // The tap must leave both the hop count and the held node untouched, since one touch could
    // start either a hop or a drag.
    EXPECT_EQ(view_->getBabyHops(), 0);
    EXPECT_EQ(view_->getClickNode(), nullptr);
}

TEST_F(Sports, SackIsGivenOnlyOverTheCharactersOwnEmptySack) {
    struct Case {
        const char* name;
        std::vector<const char*> over;
        int mm, bb;
    };
    // The last two columns are the opacities expected after the drag. Passing over the mother's
    // face gives nothing, because the test is against her sack and not her whole figure.
    const Case cases[] = {
        {"nowhere", {"bengtiao/anniu"}, 1, 1},
        {"over the mother", {"bengtiao/mm/daizi"}, 255, 1},
        {"over the mother's body, not her sack", {"bengtiao/mm/face/kaixin"}, 1, 1},
        {"over the baby", {"bengtiao/bb/daizi"}, 1, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the game afresh for each case, as a sack given in one case would count in the
        // next. The nodes are looked up after this.
        TearDown();
        SetUp();
        std::vector<eng::Node*> over;
        for (const char* path : c.over)
            over.push_back(ui(path));
        drag(ui("bengtiao/daizi"), over);
        EXPECT_EQ(opacity("bengtiao/mm/daizi"), c.mm);
        EXPECT_EQ(opacity("bengtiao/mm/daizi_hou"), c.mm);
        // The face changes together with the sack: happy exactly when it was given.
        EXPECT_EQ(ui("bengtiao/mm/face/kaixin")->isVisible(), c.mm == 255);
        EXPECT_EQ(opacity("bengtiao/bb/daizi"), c.bb);
        EXPECT_EQ(ui("bengtiao/bb/face/bukaixin")->isVisible(), c.bb == 1);
        frames(20);
        // One sack given is not enough: the copy flies back and the sack lies ready again.
        EXPECT_EQ(effect("drop_view"), nullptr);
        EXPECT_TRUE(ui("bengtiao/daizi")->isVisible());
        EXPECT_EQ(ui("bengtiao/anniu")->getScale(), 0);
    }
}

TEST_F(Sports, OneDragGivesOneSackAndTheSecondStartsTheHopping) {
    // The finger passes over both sacks in one drag, but the first one met takes it. The baby's
    // stays at 1.
    drag(ui("bengtiao/daizi"), {ui("bengtiao/mm/daizi"), ui("bengtiao/bb/daizi")});
    EXPECT_EQ(opacity("bengtiao/mm/daizi"), 255);
    EXPECT_EQ(opacity("bengtiao/bb/daizi"), 1) << "a hidden copy gives nothing more";
    frames(20);
    // The same path again: the mother already has hers, so this time the baby's takes it. That
    // completes the pair and ends the giving.
    drag(ui("bengtiao/daizi"), {ui("bengtiao/mm/daizi"), ui("bengtiao/bb/daizi")});
    EXPECT_EQ(opacity("bengtiao/bb/daizi"), 255);
    EXPECT_EQ(effect("drop_view"), nullptr) << "accepted at once, no fly-back";
    EXPECT_FALSE(ui("bengtiao/daizi")->isVisible());
    EXPECT_NE(effect("click_head"), nullptr);
    // The button first grows to 1 and then shrinks towards 0.9 in the next half second. The
    // tolerance allows for the extra frame that already belongs to the shrinking.
    frames(31);
    EXPECT_NEAR(ui("bengtiao/anniu")->getScale(), 1.0f, 0.02f);
    frames(30);
    EXPECT_NEAR(ui("bengtiao/anniu")->getScale(), 0.9f, 0.02f);
}

TEST_F(Sports, EachCharacterHopsOutTurnsAndHopsBackToWhereItBegan) {
    // The field turn is the first hop that goes back, and last is the one that lands on the
    // starting place.
    struct Case {
        const char* who;
        int turn, last;
    };
    for (const Case& c : {Case{"bengtiao/bb", 8, 14}, Case{"bengtiao/mm", 9, 16}}) {
        SCOPED_TRACE(c.who);
        TearDown();
        SetUp();
        dress();
        const bool baby = std::string(c.who) == "bengtiao/bb";
        eng::Node* character = ui(c.who);
        const eng::Vec2 start = character->getPosition();
        for (int n = 1; n <= c.last; ++n) {
            SCOPED_TRACE(n);
            tap(character);
            frames(10);
            // The second tap falls 10 frames into the hop, and the remaining 21 complete the usual
            // 31. The count after the landing shows that it added nothing.
            tap(character);  // in the air: ignored
            frames(kJumpFrames - 10);
            // Distance from the start in hops of 100. For the baby, turning at hop 8, hop 7 gives
            // 7, hop 8 gives 7 - 1 = 6 and hop 14 gives 7 - 7 = 0. For the mother, turning at 9,
            // hop 8 gives 8 and hop 16 gives 0.
            const int out = n < c.turn ? n : c.turn - 1 - (n - c.turn + 1);
            EXPECT_FLOAT_EQ(character->getPositionX(), start.x + 100.0f * static_cast<float>(out));
            EXPECT_FLOAT_EQ(character->getPositionY(), start.y);
            // The character is mirrored from the turning hop until the one before last. The last
            // landing turns it to the front again.
            EXPECT_EQ(character->getScaleX(), n >= c.turn && n < c.last ? -1 : 1);
            // The counter does not stop at 14 or 16. The last hop sets it to -1, which marks the
            // character as finished.
            EXPECT_EQ(baby ? view_->getBabyHops() : view_->getMotherHops(), n < c.last ? n : -1);
        }
        // One more tap after the finish must neither move the character nor wake the other one's
        // counter.
        hop(c.who);
        EXPECT_FLOAT_EQ(character->getPositionX(), start.x) << "a finished character stays";
        EXPECT_EQ(baby ? view_->getMotherHops() : view_->getBabyHops(), 0);
        EXPECT_FLOAT_EQ(ui("mnbu")->getPositionX(), -640) << "the other one has not finished";
    }
}

TEST_F(Sports, DustShowsForAFifthOfASecondOnLanding) {
    dress();
    eng::Node* dust = ui("bengtiao/bb/daizi/Particle");
    tap(ui("bengtiao/bb"));
    // Frame 29 is just before the landing at half a second, and frame 31 just after it. Twelve
    // more frames are 0.2 s, when the dust is gone again.
    frames(29);
    EXPECT_FALSE(dust->isVisible());
    EXPECT_FALSE(view_->isBabyReady());
    frames(2);
    EXPECT_TRUE(dust->isVisible());
    EXPECT_TRUE(view_->isBabyReady());
    frames(12);
    EXPECT_FALSE(dust->isVisible());
}

TEST_F(Sports, HopButtonHopsBothTogetherOnlyWhileBothStandAndOnlyItsSoundIsHeard) {
    dress();
    frames(30);
    // Taken after the sacks are given, so that their sounds do not count. The exact match below
    // then proves that the two hops add no sound of their own to the button's.
    const std::size_t before = soundsPlayed().size();
    tap(ui("bengtiao/anniu"));
    // The first press also takes away the hint on the button.
    EXPECT_EQ(effect("click_head"), nullptr);
    EXPECT_EQ(view_->getMotherHops(), 1);
    EXPECT_EQ(view_->getBabyHops(), 1);
    EXPECT_THAT(soundsSince(before), testing::ElementsAre("anniuA.mp3"));
    frames(kJumpFrames);
    EXPECT_FLOAT_EQ(ui("bengtiao/mm")->getPositionX(), 250);
    EXPECT_FLOAT_EQ(ui("bengtiao/bb")->getPositionX(), 250);
    // The baby hops alone first, so its count of 2 comes from this tap. The button then finds it
    // in the air and moves neither, which leaves the mother at 1.
    tap(ui("bengtiao/bb"));
    tap(ui("bengtiao/anniu"));  // the baby is in the air
    EXPECT_EQ(view_->getMotherHops(), 1);
    EXPECT_EQ(view_->getBabyHops(), 2);
}

TEST_F(Sports, BalloonsAndTheMatComeOnlyOnceBothHaveFinishedInEitherOrder) {
    for (bool babyFirst : {true, false}) {
        SCOPED_TRACE(babyFirst ? "baby first" : "mother first");
        TearDown();
        SetUp();
        dress();
        const char* first = babyFirst ? "bengtiao/bb" : "bengtiao/mm";
        const char* second = babyFirst ? "bengtiao/mm" : "bengtiao/bb";
        // The number of hops depends on who goes: 14 for the baby and 16 for the mother.
        for (int i = 0; i < (babyFirst ? 14 : 16); ++i)
            hop(first);
        // Counted after the first character has finished and before the second starts, so that the
        // difference of eight belongs to the second finish alone.
        const std::size_t children = view_->getChildren().size();
        EXPECT_TRUE(ui("bengtiao/anniu")->isVisible());
        for (int i = 0; i < (babyFirst ? 16 : 14); ++i)
            hop(second);
        EXPECT_FALSE(ui("bengtiao/anniu")->isVisible());
        EXPECT_EQ(view_->getChildren().size(), children + 8) << "eight balloons";
        frames(31);
        EXPECT_FLOAT_EQ(ui("mnbu")->getPositionX(), 640);
    }
}

TEST_F(Sports, HopButtonStillHopsTheBabyOnceTheMotherHasFinished) {
    dress();
    for (int i = 0; i < 16; ++i)
        hop("bengtiao/mm");
    ASSERT_EQ(view_->getMotherHops(), -1);
    // Two presses show that a finished mother does not block the button: she counts as ready
    // although her counter stays at -1, and the baby goes on to 1 and 2.
    for (int press = 1; press <= 2; ++press) {
        tap(ui("bengtiao/anniu"));
        frames(kJumpFrames);
        EXPECT_EQ(view_->getBabyHops(), press);
        EXPECT_EQ(view_->getMotherHops(), -1);
        EXPECT_TRUE(view_->isMotherReady());
    }
}

TEST_F(Sports, EachCharacterIsPlacedOnlyOnItsOwnPlaceAndOneLetGoElsewhereStays) {
    finishSackRace();
    // Tapping the mat hides it, sets its tag to -1 so that it counts as taken, and opens the
    // stretching stage.
    tap(ui("mnbu"));
    EXPECT_FALSE(ui("mnbu")->isVisible());
    EXPECT_EQ(ui("mnbu")->getTag(), -1);
    EXPECT_TRUE(ui("lashen")->isVisible());
    EXPECT_EQ(opacity("bengtiao/mm/daizi"), 1) << "sacks off";
    EXPECT_EQ(opacity("bengtiao/bb/daizi_hou"), 1);

    eng::Node* bb = ui("bengtiao/bb");
    // Dropping the baby on the mother's place gives nothing, and the baby stays there instead of
    // flying back. The next drag therefore starts from the new place, which drag() finds through
    // the current centre.
    drag(bb, {ui("lashen/ren/mm")});
    EXPECT_EQ(opacity("lashen/ren/mm"), 1);
    EXPECT_TRUE(bb->isVisible());
    EXPECT_EQ(view_->getClickNode(), nullptr);
    EXPECT_LT((centre(bb) - centre(ui("lashen/ren/mm"))).length(), 1.0f) << "left where let go";

    drag(bb, {ui("lashen/ren/bb")});
    EXPECT_EQ(opacity("lashen/ren/bb"), 255);
    EXPECT_FALSE(bb->isVisible());
    frames(20);
    // The button waits for both characters. The sack-race group also stays visible, because the
    // mother is still inside it and has yet to be carried.
    EXPECT_EQ(ui("lashen/anniu")->getScale(), 0) << "the mother is not on the mat yet";
    EXPECT_TRUE(ui("bengtiao")->isVisible());

    // The second placement completes the pair, whichever place is filled last, so now the old
    // group goes and the shadow and the button come.
    drag(ui("bengtiao/mm"), {ui("lashen/ren/mm")});
    EXPECT_EQ(opacity("lashen/ren/mm"), 255);
    EXPECT_EQ(opacity("lashen/ren/mm_jiao"), 255);
    EXPECT_FALSE(ui("bengtiao")->isVisible());
    EXPECT_TRUE(ui("lashen/yingzi")->isVisible());
    frames(20);
    EXPECT_FLOAT_EQ(ui("lashen/anniu")->getScale(), 1);
}

TEST_F(Sports, BlinkMovesToTheCharactersOfEachStage) {
    eng::Node* sackEyes[] = {ui("bengtiao/mm/face/biyan"), ui("bengtiao/bb/face/biyan")};
    placeOnMat();
    // A blink is short, so the eyes are looked at in every single frame for a little over two
    // seconds. One check at the end could miss it.
    for (int frame = 0; frame < 130; ++frame) {
        frames(1);
        for (eng::Node* eye : sackEyes)
            ASSERT_FALSE(eye->isVisible()) << "the sack-race blink goes on";
    }
    // Either of the two characters may be the one blinking, so the test accepts both but none from
    // an earlier stage.
    EXPECT_THAT(view_->getCurrentEye(),
                testing::AnyOf(ui("lashen/ren/mm/face/biyan"), ui("lashen/ren/bb/face/biyan")));
    for (int i = 0; i < 10; ++i)
        stretch();
    frames(124);
    EXPECT_THAT(view_->getCurrentEye(),
                testing::AnyOf(ui("shengzi/mm/face/biyan"), ui("shengzi/bb/face/biyan")));
}

TEST_F(Sports, TenStretchesFillTheBarThenTheRaceStartsWithProgressBackAtZero) {
    placeOnMat();
    std::size_t before = soundsPlayed().size();
    // The first stretch is tapped by hand instead of through stretch(), so that the test can look
    // at the screen while the animation runs.
    tap(ui("lashen/anniu"));
    EXPECT_THAT(soundsSince(before), testing::Contains("GO.mp3")) << "the first stretch";
    ASSERT_NE(view_->getStretchAnimation(), nullptr);
    EXPECT_TRUE(view_->getStretchAnimation()->isVisible());
    EXPECT_FALSE(ui("lashen")->isVisible());
    // The button's group is hidden during the animation, so this tap must not count and progress
    // stays at 10.
    tap(ui("lashen/anniu"));  // hidden under the animation
    EXPECT_EQ(view_->getProgress(), 10);
    frames(20);
    EXPECT_FLOAT_EQ(ui("jindu")->getScale(), 1);
    EXPECT_FLOAT_EQ(view_->getProgressBar()->getPercent(), 10);
    // With the 20 frames above this makes 101, the same wait as in stretch().
    frames(81);
    EXPECT_TRUE(ui("lashen")->isVisible());
    EXPECT_FALSE(view_->getStretchAnimation()->isVisible());
    for (int n = 2; n <= 9; ++n) {
        stretch();
        EXPECT_EQ(view_->getProgress(), 10 * n);
        EXPECT_FLOAT_EQ(view_->getProgressBar()->getPercent(), 10.0f * static_cast<float>(n));
    }
    // The tenth tap is made by hand too. Progress reads 100 at once, but the stage changes only
    // when the animation has ended, and then progress returns to 0 for the race.
    tap(ui("lashen/anniu"));
    EXPECT_EQ(view_->getProgress(), 100);
    EXPECT_FALSE(ui("shengzi")->isVisible()) << "the race waits for the stretch to end";
    frames(101);
    EXPECT_EQ(view_->getProgress(), 0);
    EXPECT_EQ(view_->getStretchAnimation(), nullptr);
    // The tag -1 marks the stretching stage as over.
    EXPECT_EQ(ui("lashen")->getTag(), -1);
    EXPECT_FALSE(ui("lashen")->isVisible());
    EXPECT_EQ(ui("lashen/anniu")->getScale(), 0);
    EXPECT_TRUE(ui("shengzi")->isVisible());
    EXPECT_EQ(opacity("shengzi/bb/mn_shengzi"), 1);
    EXPECT_EQ(ui("shengzi/mn_anniu")->getScale(), 0);
    EXPECT_EQ(ui("jindu")->getScale(), 0);
    frames(31);
    EXPECT_FLOAT_EQ(ui("shengzi_")->getPositionX(), 640);
    EXPECT_NE(effect("move_head"), nullptr);
}

TEST_F(Sports, StretchButtonTapAlsoReachesTheHopButtonBeneathIt) {
    dress();
    // The stretch button laid over the hop button while the sack race still runs.
    ui("lashen")->setVisible(true);
    // The button is still at scale 0 at this point, so it has to be enlarged as well as moved
    // before a touch can hit it.
    ui("lashen/anniu")->setScale(1);
    ui("lashen/anniu")->setPosition(ui("bengtiao/anniu")->getPosition());
    // One tap is counted by both stages: 10 progress for the stretch and one hop for each
    // character.
    tap(ui("bengtiao/anniu"));
    EXPECT_EQ(view_->getProgress(), 10);
    EXPECT_EQ(view_->getBabyHops(), 1);
    EXPECT_EQ(view_->getMotherHops(), 1);
}

TEST_F(Sports, RopeTiesBothOnlyOverTheBabysLegs) {
    struct Case {
        const char* name;
        const char* over;
        bool tied;
    };
    // Each case plays the whole game up to the rope again, because a tied rope cannot be offered a
    // second time.
    for (const Case& c : {Case{"over the mother", "shengzi/mm/mn_shengzi", false},
                          Case{"over the baby", "shengzi/bb/mn_shengzi", true}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        placeOnMat();
        for (int i = 0; i < 10; ++i)
            stretch();
        frames(31);
        drag(ui("shengzi_"), {ui(c.over)});
        const int expected = c.tied ? 255 : 1;
        EXPECT_EQ(opacity("shengzi/bb/mn_shengzi"), expected);
        // The rope is dropped on one character, but both pieces change together or not at all.
        EXPECT_EQ(opacity("shengzi/mm/mn_shengzi"), expected);
        // The hint goes away only when the rope was accepted. After a miss it stays, as the rope
        // has still to be dragged.
        EXPECT_EQ(effect("move_head") == nullptr, c.tied);
        frames(31);
        EXPECT_EQ(ui("shengzi_")->isVisible(), !c.tied);
        EXPECT_EQ(ui("shengzi/mn_anniu")->getScale() > 0.99f, c.tied);
        // In neither case is a flying copy left over after the wait.
        EXPECT_EQ(effect("drop_view"), nullptr);
    }
}

TEST_F(Sports, TenStepsRunThePairRightAndShowNext) {
    tieRope();
    eng::Node* group = ui("shengzi");
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        const std::size_t before = soundsPlayed().size();
        // Tapped by hand rather than through raceStep(), so that the sound, the animation and the
        // ignored second tap can be checked during the run.
        tap(ui("shengzi/mn_anniu"));
        EXPECT_THAT(soundsSince(before), testing::Contains("paobu.mp3"));
        EXPECT_FALSE(group->isVisible());
        ASSERT_NE(view_->getRaceAnimation(), nullptr);
        EXPECT_TRUE(view_->getRaceAnimation()->isVisible());
        tap(ui("shengzi/mn_anniu"));  // while running: nothing
        EXPECT_EQ(view_->getProgress(), 10 * n);
        EXPECT_FLOAT_EQ(view_->getProgressBar()->getPercent(), 10.0f * static_cast<float>(n));
        EXPECT_FALSE(nextShown());
        frames(79);
        EXPECT_TRUE(group->isVisible());
        // The pair starts at x 40 and moves 60 a step: 100 after the first, 580 after the ninth.
        // The tenth step ends the race and leaves the group at 580, hence the cap at 9.
        EXPECT_FLOAT_EQ(group->getPositionX(), 40.0f + 60.0f * static_cast<float>(n < 10 ? n : 9));
    }
    // Only the end of the tenth run shows the next button. The same moment marks the stage as
    // over, resets progress and removes the animation.
    EXPECT_TRUE(nextShown());
    EXPECT_EQ(group->getTag(), -1);
    EXPECT_EQ(ui("shengzi/mn_anniu")->getScale(), 0);
    EXPECT_EQ(view_->getProgress(), 0);
    EXPECT_EQ(view_->getRaceAnimation(), nullptr);
    EXPECT_EQ(ui("jindu")->getScale(), 0) << "the bar stays away during the race";
}

TEST_F(Sports, RaceRefusesStepsFromX600On) {
    tieRope();
    // One value just below the limit, one on it and one beyond. From 599 the pair still runs to
    // 659, while 600 and 650 are refused and leave both place and progress alone.
    for (float x : {599.0f, 600.0f, 650.0f}) {
        SCOPED_TRACE(x);
        // Read in each round, because the accepted step from 599 raises progress to 10 and the
        // refused ones are measured from there.
        const int progress = view_->getProgress();
        ui("shengzi")->setPositionX(x);
        raceStep();
        const bool stepped = x < 600;
        EXPECT_EQ(view_->getProgress(), progress + (stepped ? 10 : 0));
        EXPECT_FLOAT_EQ(ui("shengzi")->getPositionX(), stepped ? x + 60 : x);
        EXPECT_TRUE(ui("shengzi")->isVisible());
    }
}

}  // namespace
}  // namespace lumo::test
