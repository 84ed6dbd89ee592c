// Whack-a-mole and the arcade frame it shares: the clock, the pace of spawning, the mole
// limit, hits, the payout and the pause popup.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "engine/input/EventDispatcher.h"
#include "engine/io/SettingsStore.h"
#include "engine/widgets/Label.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"
#include "minigames/DaDiShuView.h"
#include "minigames/SelectGameView.h"
#include "tests/engine/log_capture.h"

namespace lumo::test {
namespace {

// Plays the mole game inside a launched app, stepping time in frames of 1/60 s, tapping mole
// sprites and reading the labels, the list of live moles, the coins and the trace. SetUp launches
// first and then hands the game to the mini-game layer, which starts its clock and its spawning.
// Chance is kept out by a fixed seed and by setting the bomb flag by hand. A mole is given time to
// rise before it is tapped, and a hit takes effect only after a delay, so tests step frames both
// before and after a tap.
class WhackAMole : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        launch();
        // A fixed seed makes the drand48 family repeat its sequence on each run. It is set after
        // the launch, so numbers drawn during start-up cannot shift what the game gets.
        srand48(11);
        game_ = DaDiShuView::create();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // null game.
        ASSERT_NE(game_, nullptr);
        LumoMiniGameLayer::getInstance()->addMiniGame(game_);
    }

    // A missing node and a node of another type both give the marker text, which then shows in the
    // failure message.
    std::string text(eng::Node* root, const char* name) const {
        auto* label = dynamic_cast<eng::Label*>(LumoReaderManager::getNode(root, name));
        return label ? label->getString() : "<no label>";
    }
    std::string clock() const { return text(game_->getUINode(), "shijian"); }
    // Searches the game's own children, because the pause and game-over popups are added to the
    // game and not to the UI layer.
    template <typename T>
    T* popup() const {
        for (eng::Node* child : game_->getChildren())
            if (auto* found = dynamic_cast<T*>(child)) return found;
        return nullptr;
    }
    /// The first live mole, made a plain mole (not a bomb), after it has risen.
    DiShuView* risenMole(bool bomb = false) {
        // 15 frames are 0.25 s. A mole must be alive by then, as the next line takes the first
        // one.
        frames(15);
        DiShuView* mole = game_->getLiveDiShu().at(0);
        mole->setIsZhaDan(bomb);
        return mole;
    }
    /// Moves `mole` so its sprite lies exactly over `over`'s.
    static void stackOn(DiShuView* mole, DiShuView* over) {
        // Moles hang under different holes, so the target's world position is converted into this
        // mole's parent space; copying the local position would leave the two apart by the
        // distance between their holes.
        mole->setPosition(mole->getParent()->toNodeSpace(over->getWorldPosition()));
    }

    DaDiShuView* game_ = nullptr;  // owned by the mini-game layer
};

// Needs no running game, as the text comes from a static function. 125 s are 2 minutes and 5
// seconds, and 60 against 59 checks the change of minute.
TEST(ArcadeClock, WritesMinutesAndSecondsInTwoDigits) {
    const struct {
        int seconds;
        const char* text;
    } cases[] = {{60, "01:00"}, {59, "00:59"}, {10, "00:10"},
                 {9, "00:09"},  {0, "00:00"},  {125, "02:05"}};
    for (const auto& c : cases)
        EXPECT_EQ(ArcadeFrame::getClockText(c.seconds), c.text) << c.seconds;
}

TEST_F(WhackAMole, EveryNodeImageAndParticleOfAWholeGameIsFound) {
    // Has to exist before the views are built, or a message about a missing file would go by
    // uncaptured.
    eng::test::LogCapture log;
    eng::Node* chooser = SelectGameView::create();
    ASSERT_NE(chooser, nullptr);
    for (const char* name : {"close", "jieshuiguo", "dadishu", "rongpingzi"})
        EXPECT_NE(LumoReaderManager::getNode(static_cast<SelectGameView*>(chooser)->getUINode(),
                                             name, "minigame/selectgame.csb"),
                  nullptr)
            << name;
    DaDiShuView* game = DaDiShuView::create();
    LumoMiniGameLayer::getInstance()->addMiniGame(game);
    game->onPause(nullptr);
    auto* pause = dynamic_cast<DaDiShuPauseView*>(game->getChildren().back());
    ASSERT_NE(pause, nullptr);
    // The game must go on before the mole is tapped, since the pause also stops the moles from
    // rising.
    tap(LumoReaderManager::getNode(pause->getUINode(), "goon"));
    frames(15);
    // One plain hit and then one bomb, so that both particle files are started, in the order
    // checked at the end.
    game->getLiveDiShu().at(0)->setIsZhaDan(false);
    tap(game->getLiveDiShu().at(0)->getSprite());
    game->onAddDiShu();
    game->getLiveDiShu().back()->setIsZhaDan(true);
    frames(15);
    tap(game->getLiveDiShu().back()->getSprite());
    frames(30);
    EXPECT_TRUE(game->getIsGameOver());
    // Comparing with an empty list, instead of only its size, prints the captured lines when this
    // fails.
    EXPECT_EQ(log.lines, std::vector<std::string>{});
    std::vector<std::string> particles;
    // rfind() with position 0 can match only at the start, so this keeps the files whose path
    // begins with "minigame/".
    for (const nlohmann::json& event : traced("particle"))
        if (event.value("file", "").rfind("minigame/", 0) == 0)
            particles.push_back(event.value("file", ""));
    EXPECT_EQ(particles, (std::vector<std::string>{"minigame/dishu/jida.plist",
                                                   "minigame/dishu/baozha.plist"}));
}

TEST_F(WhackAMole, ClockShowsZeroForASecondAndEndsOnTheNextTick) {
    EXPECT_EQ(clock(), "01:00");
    // The clock starts at 60 and loses one a second, so it reaches 0 on tick 60 and the game ends
    // on tick 61. The extra half second keeps both checks away from a tick.
    frames(60 * 60 + 30);  // 60.5 s
    EXPECT_EQ(clock(), "00:00");
    EXPECT_FALSE(game_->getIsGameOver());
    frames(60);  // 61.5 s
    EXPECT_TRUE(game_->getIsGameOver());
    EXPECT_EQ(clock(), "00:00");
    const std::vector<std::string> sounds = soundsPlayed();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "minigame/dishu/guoguan.mp3"), sounds.end());
    EXPECT_NE(popup<DaDiShuGameOverView>(), nullptr);
}

TEST_F(WhackAMole, SpawningQuickensByAStepPerCallFromTwoSecondsToTheFloor) {
    EXPECT_FLOAT_EQ(game_->getShowInterval(), 2.0f) << "entering replaces the 0.8 s of onRun";
    // 125 frames take the game just past the first spawn at 2 s. The elapsed time handed over may
    // exceed 2 s by up to a frame, about 0.017 s, hence the tolerance of 0.02.
    frames(2 * 60 + 5);
    EXPECT_NEAR(game_->getShowInterval(), 1.95f, 0.02f);

    // The next interval is the elapsed time less 0.05, but at least 0.8: 1.0 gives 0.95, while
    // 0.84 would give 0.79 and is held at 0.8.
    const struct {
        float dt, interval;
    } cases[] = {{2.0f, 1.95f}, {1.0f, 0.95f}, {0.85f, 0.8f}, {0.84f, 0.8f}, {0.0f, 0.8f}};
    for (const auto& c : cases) {
        game_->updateShow(c.dt);
        EXPECT_FLOAT_EQ(game_->getShowInterval(), c.interval) << c.dt;
    }
    float dt = 2.0f;
    int calls = 0;
    // Feeds each interval back in as the next elapsed time: 1.2 s in steps of 0.05 s makes 24
    // calls. The small margin stops rounding from adding a 25th, and the limit of 100 ends the
    // loop if the interval stops shrinking.
    for (; dt > 0.8f + 1e-4f && calls < 100; ++calls) {
        game_->updateShow(dt);
        EXPECT_NEAR(dt - game_->getShowInterval(), 0.05f, 1e-4f);
        dt = game_->getShowInterval();
    }
    EXPECT_EQ(calls, 24) << "2 s to 0.8 s in steps of 0.05 s";
}

TEST_F(WhackAMole, NoEleventhMoleAndEachInItsOwnHole) {
    // 15 requests for ten holes, so the surplus ones must be dropped.
    for (int i = 0; i < 15; ++i)
        game_->onAddDiShu();
    ASSERT_EQ(game_->getLiveDiShu().size(), 10u);
    std::set<int> holes;
    for (DiShuView* mole : game_->getLiveDiShu()) {
        holes.insert(mole->getDiShuPos());
        EXPECT_EQ(mole->getParent()->getName(), "dishu" + std::to_string(mole->getDiShuPos()));
        EXPECT_EQ(mole->getParent()->getChildrenCount(), 1u);
    }
    EXPECT_EQ(holes.size(), 10u);
    // The timed spawn has to respect the limit too, not just the direct call above.
    game_->updateShow(2.0f);
    EXPECT_EQ(game_->getLiveDiShu().size(), 10u);
}

TEST_F(WhackAMole, AHitMoleScoresOnceAfterTheDelayAndTheNextTapGoesToTheMoleBeneath) {
    DiShuView* first = risenMole();
    game_->onAddDiShu();
    DiShuView* second = game_->getLiveDiShu().back();
    second->setIsZhaDan(false);
    stackOn(second, first);
    frames(15);
    // Taken once the moles have risen and used for all three taps, so only the state of the moles
    // differs between them.
    const eng::Vec2 at = centre(first->getSprite());

    tap(at);
    EXPECT_TRUE(first->getIsDied());
    EXPECT_FALSE(second->getIsDied());
    EXPECT_EQ(game_->getScore(), 0) << "the point comes after 0.3 s";
    tap(at);
    EXPECT_TRUE(second->getIsDied()) << "the hit mole passed the tap on";
    // Both moles are hit by now, so this third tap must add nothing: the score ends at 2, not 3.
    tap(at);
    frames(60);
    EXPECT_EQ(game_->getScore(), 2);
    EXPECT_EQ(text(game_->getUINode(), "score"), "2");
    const std::vector<std::string> sounds = soundsPlayed();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "minigame/dishu/dadishu.mp3"), 2);
}

TEST_F(WhackAMole, ABombEndsTheGameAndPaysTheScoreSoFar) {
    // Points held before the bomb goes off: with the 10 coins set below, a payout of 4 makes 14.
    game_->setScore(4);
    DiShuView* bomb = risenMole(true);
    LumoData::getInstance()->setCoinNum(10);
    tap(bomb->getSprite());
    // The blast is delayed like a hit: the game still runs after 12 frames and has ended after 24,
    // or 0.4 s.
    frames(12);  // 0.2 s
    EXPECT_FALSE(game_->getIsGameOver());
    frames(12);
    EXPECT_TRUE(game_->getIsGameOver());
    frames(10);
    auto* over = popup<DaDiShuGameOverView>();
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(text(over->getUINode(), "score"), "4");
    EXPECT_EQ(text(over->getUINode(), "coin"), "4");
    EXPECT_EQ(LumoData::getInstance()->getCoinNum(), 14);
    EXPECT_EQ(eng::SettingsStore::getInstance().getInt("coin"), 14) << "saved at once";
}

// A payout at the top of the purse saturates: no signed overflow, nothing negative saved.
TEST_F(WhackAMole, PayoutAtTheTopSaturates) {
    for (const int score : {4, INT_MAX}) {
        SCOPED_TRACE(score);
        // Leaves room for a single coin, so even the payout for 4 points would overflow a plain
        // sum.
        LumoData::getInstance()->setCoinNum(INT_MAX - 1);
        // The 2 multiplies the score: 4 points pay 8, and INT_MAX points are held at INT_MAX
        // instead of being doubled past it.
        ArcadeFrame frame(game_, "minigame/dishu/", 2, nullptr);
        // The result is the payout itself, not what fitted into the purse, which had room for just
        // one of the 8.
        EXPECT_EQ(frame.onPayout(score), score == 4 ? 8 : INT_MAX);
        EXPECT_EQ(LumoData::getInstance()->getCoinNum(), INT_MAX);
        EXPECT_EQ(eng::SettingsStore::getInstance().getInt("coin"), INT_MAX);
    }
}

TEST_F(WhackAMole, PayoutIsSavedOnceEvenForNoPointsAndLaterTapsDoNothing) {
    // The payout adds 0 here, so the 5 can reach the store only if it saves even when nothing was
    // earned.
    LumoData::getInstance()->setCoinNum(5);  // not saved yet
    game_->onGameOver();
    game_->onGameOver();
    DiShuView* mole = game_->getLiveDiShu().at(0);
    tap(mole->getSprite());
    EXPECT_FALSE(mole->getIsDied());
    frames(10);
    EXPECT_EQ(LumoData::getInstance()->getCoinNum(), 5);
    EXPECT_EQ(eng::SettingsStore::getInstance().getInt("coin"), 5);
    // Counts all matches, as popup() stops at the first and would hide a second popup.
    int popups = 0;
    for (eng::Node* child : game_->getChildren())
        popups += dynamic_cast<DaDiShuGameOverView*>(child) != nullptr;
    EXPECT_EQ(popups, 1);
}

TEST_F(WhackAMole, AHitLandingAfterTheEndScoresNothingSinceThePayoutIsTaken) {
    LumoData::getInstance()->setCoinNum(0);
    DiShuView* mole = risenMole();
    tap(mole->getSprite());
    // Ends the game between the tap and its point, which is due 0.3 s after the tap; the 30 frames
    // that follow go past that moment.
    game_->onGameOver();  // the clock ran out while the hammer fell
    frames(30);
    EXPECT_EQ(game_->getScore(), 0);
    EXPECT_EQ(text(game_->getUINode(), "score"),
              text(popup<DaDiShuGameOverView>()->getUINode(), "score"));
    EXPECT_EQ(LumoData::getInstance()->getCoinNum(), 0);
}

TEST_F(WhackAMole, PauseHoldsClockAndMolesUntilGoOn) {
    DiShuView* mole = risenMole();
    // Noted before the pause, so that any movement of the sprite during it shows up below.
    const float y = mole->getSprite()->getPositionY();
    game_->onPause(nullptr);
    auto* pause = popup<DaDiShuPauseView>();
    ASSERT_NE(pause, nullptr);
    // Game, mole and sprite are checked one by one, since each node holds its own paused state and
    // a running sprite would go on moving.
    EXPECT_TRUE(game_->isPaused());
    EXPECT_TRUE(mole->isPaused());
    EXPECT_TRUE(mole->getSprite()->isPaused());
    frames(3 * 60);
    EXPECT_EQ(clock(), "01:00");
    EXPECT_FLOAT_EQ(mole->getSprite()->getPositionY(), y);
    EXPECT_FALSE(mole->getIsDied());

    tap(LumoReaderManager::getNode(pause->getUINode(), "goon"));
    frames(1);
    EXPECT_EQ(popup<DaDiShuPauseView>(), nullptr);
    EXPECT_FALSE(game_->isPaused());
    EXPECT_FALSE(mole->getSprite()->isPaused());
    // About 2.3 s have run outside the pause, which gives 00:58. Had the 3 s of pause counted as
    // well, the clock would show 00:55.
    frames(2 * 60);
    EXPECT_EQ(clock(), "00:58");
    EXPECT_TRUE(mole->getIsDied()) << "its wait ran on after the pause";
}

}  // namespace
}  // namespace lumo::test
