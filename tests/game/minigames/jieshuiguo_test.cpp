// Fruit catching: the catch rules at the basket's height and edges, one catch per check, the
// pile in the basket, the fall, the basket drag, bombs, pause, the payout and leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "engine/input/EventDispatcher.h"
#include "engine/io/SettingsStore.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Label.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"
#include "minigames/JieShuiGuoView.h"
#include "tests/engine/log_capture.h"

namespace lumo::test {
namespace {

// Asset path of the catch sound, matched whole by played().
constexpr const char* kCatchSound = "minigame/jieshuiguo/jieshuiguo.mp3";

// Launches the app and puts one running game on the mini-game layer before each test. Tests either
// let the game's timers run through frames(), or hold them and call onAddShuiGuo() and
// onDecodeHit() by hand, which makes each step exact.
class FruitCatching : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        launch();
        // Seeded after launch() and before the game is built, so draws from this generator repeat
        // from run to run. The pile and bomb counts checked below are statistical and rely on
        // that.
        srand48(5);
        start();
    }
    // Points game_ at the new game without removing the one before. A failed ASSERT here returns
    // from start() only, so the calling test would carry on.
    void start() {
        game_ = JieShuiGuoView::create();
        ASSERT_NE(game_, nullptr);
        LumoMiniGameLayer::getInstance()->addMiniGame(game_);
    }
    /// Stops the game's own clock, spawning and catch check; falling fruit and the pile move on.
    void holdGameTimers() { game_->pause(); }

    /// The basket's box in world space: left, bottom, right, top.
    struct Box {
        float left, bottom, right, top;
    };
    // The bounding box is expressed in the parent's space, so the parent converts its corners, not
    // the basket. Two opposite corners are enough as long as nothing is rotated.
    Box basketBox() const {
        eng::Node* basket = game_->getBasket();
        const eng::Rect box = basket->getBoundingBox();
        const eng::Vec2 low = basket->getParent()->toWorldSpace({box.getMinX(), box.getMinY()});
        const eng::Vec2 high = basket->getParent()->toWorldSpace({box.getMaxX(), box.getMaxY()});
        return {low.x, low.y, high.x, high.y};
    }
    /// A new live fruit (or bomb) held with its centre at `at` (world).
    ShuiGuoView* fruitAt(eng::Vec2 at, bool bomb = false) {
        // Spawns through the game's own method, so the fruit is registered like a normal one. New
        // fruit go to the end of the live list, which is why back() is the one just made.
        game_->onAddShuiGuo();
        ShuiGuoView* fruit = game_->getLiveShuiGuo().back();
        // Without this the fall would carry the fruit away from `at` as frames pass.
        fruit->stopAllActions();
        // The spawn picks bombs at random, so the flag is written both ways: a fruit placed for a
        // catch must not turn out to be a bomb.
        fruit->setIsZhaDan(bomb);
        fruit->setPosition(game_->toNodeSpace(at));
        return fruit;
    }
    // Searches by address alone and never reads through `fruit`, so it can be asked about a fruit
    // that has already left the list.
    bool live(ShuiGuoView* fruit) const {
        const auto& all = game_->getLiveShuiGuo();
        return std::find(all.begin(), all.end(), fruit) != all.end();
    }
    /// Takes every fruit of the start out, so checks see only the fruit a test places.
    void clearFruit() {
        // onDied() takes the fruit out of the live list, so the loop fetches the front again on
        // each pass instead of iterating over a list that shrinks under it.
        while (!game_->getLiveShuiGuo().empty())
            game_->getLiveShuiGuo().front()->onDied();
    }
    // A missing node or one of another type gives "<no label>", so a broken layout shows up as a
    // readable mismatch, not a null access.
    std::string text(eng::Node* root, const char* name) const {
        auto* label = dynamic_cast<eng::Label*>(LumoReaderManager::getNode(root, name));
        return label ? label->getString() : "<no label>";
    }
    // Finds the first direct child of type T, or null when no such popup is open. Deeper
    // descendants are not searched.
    template <typename T>
    T* popup() const {
        for (eng::Node* child : game_->getChildren())
            if (auto* found = dynamic_cast<T*>(child)) return found;
        return nullptr;
    }
    // Counts exact path matches since the recording began. The list is kept in a local so that
    // begin() and end() belong to the same vector.
    long played(const std::string& file) const {
        const std::vector<std::string> sounds = soundsPlayed();
        return std::count(sounds.begin(), sounds.end(), file);
    }

    JieShuiGuoView* game_ = nullptr;  // owned by the mini-game layer
};

TEST_F(FruitCatching, LayoutsHoldEveryNodeTheGameAndItsPopupsLookUp) {
    eng::test::LogCapture log;
    // SetUp() built its game before the capture existed, so a second one is built here to record
    // what loading the layouts logs.
    start();
    for (const char* path : {"lanzi_hou", "lanzi_hou/lanzi", "shijian", "score"})
        EXPECT_NE(LumoReaderManager::getNode(game_->getUINode(), path), nullptr) << path;
    EXPECT_EQ(game_->getBasket()->getChildrenCount(), 0u) << "the pile rule counts its children";
    EXPECT_EQ(text(game_->getUINode(), "shijian"), "01:00");
    game_->onPause(nullptr);
    auto* pause = popup<JieShuiGuoPauseView>();
    ASSERT_NE(pause, nullptr);
    // Closes the pause popup through its own button, so the game is running again before it is
    // ended.
    tap(LumoReaderManager::getNode(pause->getUINode(), "goon"));
    game_->onGameOver();
    frames(10);
    auto* over = popup<JieShuiGuoGameOverView>();
    ASSERT_NE(over, nullptr);
    for (const char* path : {"back", "again", "score", "coin"})
        EXPECT_NE(LumoReaderManager::getNode(over->getUINode(), path), nullptr) << path;
    EXPECT_EQ(log.lines, std::vector<std::string>{});
}

TEST_F(FruitCatching, CatchesOnlyAFruitCentredOverTheBasketAtOrAboveItsAnchor) {
    // With the timers held, a catch can come only from the onDecodeHit() call inside the loop.
    holdGameTimers();
    clearFruit();
    const Box box = basketBox();
    const eng::Vec2 anchor = game_->getBasket()->getWorldPosition();
    // The square (the fruit's side, 100 at scale 1) is laid out in the basket's parent space,
    // so on screen it shrinks with the foreground.
    const eng::Node* group = game_->getBasketGroup();
    // Half the fruit's side in world units: 50 units of the group's space measured after scaling.
    // At a world scale of 0.8 this is 40. Subtracting the two points cancels the group's position.
    const float reach = group->toWorldSpace({0, 50}).y - group->toWorldSpace({0, 0}).y;
    // Offsets are in world units from the basket's anchor, and the edge cases sit in pairs on
    // either side of a limit. With the rim 60 above the anchor and a reach of 40, a fruit 99 up is
    // caught and one 101 up is missed.
    const struct {
        const char* what;
        float dx, dy;
        bool caught;
    } cases[] = {
        {"on the anchor", 0, 0, true},
        {"just below the anchor, square deep in the basket", 0, -1, false},
        {"above the rim, square still touching", 0, box.top - anchor.y + reach - 1, true},
        {"above the rim, square clear of it", 0, box.top - anchor.y + reach + 1, false},
        {"on the left edge", box.left - anchor.x, 0, true},
        {"just outside the left edge, square overlapping", box.left - anchor.x - 1, 0, false},
        {"on the right edge", box.right - anchor.x, 0, true},
        {"just outside the right edge, square overlapping", box.right - anchor.x + 1, 0, false},
    };
    int score = 0;
    for (const auto& c : cases) {
        ShuiGuoView* fruit = fruitAt({anchor.x + c.dx, anchor.y + c.dy});
        game_->onDecodeHit();
        // A caught case adds one, so the running score must end at 4 for the four true rows, and
        // the sound count after the loop must match it.
        score += c.caught;
        EXPECT_EQ(!live(fruit), c.caught) << c.what;
        EXPECT_EQ(fruit->getSprite() == nullptr, c.caught) << c.what << ": a caught fruit dies";
        EXPECT_EQ(game_->getScore(), score) << c.what;
        // A missed fruit is removed before the next case. A check takes one fruit at most, so a
        // leftover could be caught in place of the fruit under test.
        if (live(fruit)) fruit->onDied();
    }
    EXPECT_EQ(text(game_->getUINode(), "score"), std::to_string(score));
    EXPECT_EQ(played(kCatchSound), score);
}

TEST_F(FruitCatching, OneCatchPerCheckInSpawnOrderAndTheNextWaitsForTheNextCheck) {
    clearFruit();
    const eng::Vec2 anchor = game_->getBasket()->getWorldPosition();
    // Both fruit sit on the same catchable spot, so only their spawn order can decide which goes
    // first. The timers are left running here, since the pace of the checks is part of the rule.
    ShuiGuoView* first = fruitAt(anchor);
    ShuiGuoView* second = fruitAt(anchor);
    frames(6);  // the first 0.1 s check
    EXPECT_FALSE(live(first));
    EXPECT_TRUE(live(second));
    EXPECT_EQ(game_->getScore(), 1);
    frames(6);
    EXPECT_FALSE(live(second));
    EXPECT_EQ(game_->getScore(), 2);
}

TEST_F(FruitCatching, CaughtFruitJoinsTheBasketAsARandomPileThatNeverLosesItsOnlyFruit) {
    holdGameTimers();
    clearFruit();
    eng::Node* basket = game_->getBasket();
    const eng::Size size = basket->getContentSize();
    int stayed = 0, left = 0;
    for (int i = 0; i < 40; ++i) {
        const std::size_t before = basket->getChildrenCount();
        ShuiGuoView* fruit = fruitAt(basket->getWorldPosition());
        // Read before the check, because a caught fruit no longer has a sprite to ask.
        auto* texture = dynamic_cast<eng::Sprite*>(fruit->getSprite())->getTexture();
        game_->onDecodeHit();
        ASSERT_EQ(basket->getChildrenCount(), before + 1);
        auto* pile = dynamic_cast<eng::Sprite*>(basket->getChildren().back());
        ASSERT_NE(pile, nullptr);
        EXPECT_EQ(pile->getTexture(), texture);
        EXPECT_EQ(pile->getLocalZOrder(), -1) << "behind the basket";
        EXPECT_EQ(pile->getPositionY(), size.height) << "it drops in at the rim";
        EXPECT_LE(std::abs(pile->getPositionX() - size.width / 2), 20.0f);
        // 13 frames at 60 a second are about 0.217 s, just past the end of the drop, so the fruit
        // has either settled or left.
        frames(13);  // its 0.2 s drop
        // The catch raised the count to before + 1. Still having that count means the fruit
        // stayed, while falling back to `before` means it left.
        if (basket->getChildrenCount() == before + 1) {
            ++stayed;
            // A settled fruit rests from 10 up to, but not including, 40 above the rim height.
            EXPECT_GE(pile->getPositionY(), size.height + 10);
            EXPECT_LT(pile->getPositionY(), size.height + 40);
        } else {
            ++left;
            EXPECT_GT(before, 0u) << "a lone fruit in the basket always stays";
        }
    }
    // The two counters add up to 40, so these bounds accept any split from 9 against 31 to 31
    // against 9. They show that both outcomes occur without fixing the odds.
    EXPECT_GT(stayed, 8);
    EXPECT_GT(left, 8);
    // The first loop seldom meets an empty basket, so this one empties it before each catch. If
    // leaving were an even chance, twelve stays in a row would come up about once in 4096 runs.
    for (int i = 0; i < 12; ++i) {
        basket->removeAllChildren();
        fruitAt(basket->getWorldPosition());
        game_->onDecodeHit();
        frames(13);
        EXPECT_EQ(basket->getChildrenCount(), 1u) << "a lone fruit in the basket always stays";
    }
}

TEST_F(FruitCatching, FruitFallsFromJustAboveTheTopToJustBelowTheBottomInThreeToSixSeconds) {
    // Holding the timers keeps new spawns and catches out of the measurement, while the fall
    // itself goes on.
    holdGameTimers();
    clearFruit();
    const eng::Size win = director_->getWinSize();
    struct Fall {
        ShuiGuoView* fruit;
        // Stays at -1 until the fruit is first seen missing from the live list, then keeps that
        // frame number.
        int frames = -1;
    };
    std::vector<Fall> falls;
    int bombs = 0;
    for (int i = 0; i < 60; ++i) {
        game_->onAddShuiGuo();
        ShuiGuoView* fruit = game_->getLiveShuiGuo().back();
        auto* sprite = dynamic_cast<eng::Sprite*>(fruit->getSprite());
        ASSERT_NE(sprite, nullptr);
        const bool bombImage = sprite->getImageFile() == "minigame/jieshuiguo/node9.png";
        EXPECT_EQ(fruit->getIsZhaDan(), bombImage);
        bombs += fruit->getIsZhaDan();
        // Half the scaled width serves for the height check too, as the fruit is square. The x
        // limits keep the whole fruit on screen, and the y value puts its lower edge exactly on
        // the top edge.
        const float half = fruit->getContentSize().width * fruit->getScaleX() / 2;
        EXPECT_EQ(fruit->getPositionX(), std::floor(fruit->getPositionX()));
        EXPECT_GE(fruit->getPositionX(), half);
        EXPECT_LE(fruit->getPositionX(), win.width - half);
        EXPECT_FLOAT_EQ(fruit->getPositionY(), win.height + half);
        falls.push_back({fruit});
    }
    // The limits allow 4 to 23 bombs in 60 spawns, wide enough for a random share but not for none
    // or nearly all.
    EXPECT_GT(bombs, 3);
    EXPECT_LT(bombs, 24);
    // The longest fall takes 360 frames; the two extra leave room for the frame in which the fruit
    // is removed.
    for (int frame = 1; frame <= 6 * 60 + 2; ++frame) {
        frames(1);
        for (Fall& fall : falls)
            if (fall.frames < 0 && !live(fall.fruit)) fall.frames = frame;
    }
    std::vector<int> seconds;
    for (const Fall& fall : falls) {
        ASSERT_GT(fall.frames, 0) << "every fruit dies at the bottom";
        // Rounds to whole seconds, then allows one frame of slack: 241 frames give 4 s, and 241 is
        // within 1 of 240.
        const int s = static_cast<int>(std::lround(fall.frames / 60.0));
        EXPECT_NEAR(fall.frames, s * 60, 1);
        seconds.push_back(s);
        const float half = fall.fruit->getContentSize().height * fall.fruit->getScaleY() / 2;
        EXPECT_FLOAT_EQ(fall.fruit->getPositionY(), -half);
    }
    for (int s : {3, 4, 5, 6})
        EXPECT_NE(std::find(seconds.begin(), seconds.end(), s), seconds.end()) << s;
    // Together with the loop above, this shows that all four durations occur and nothing shorter
    // or longer does.
    EXPECT_EQ(*std::min_element(seconds.begin(), seconds.end()), 3);
    EXPECT_EQ(*std::max_element(seconds.begin(), seconds.end()), 6);
    EXPECT_EQ(game_->getScore(), 0) << "missing costs nothing";
    EXPECT_FALSE(game_->getIsGameOver()) << "a bomb at the bottom does nothing";
}

TEST_F(FruitCatching, TheBasketFollowsAFingerThatStartsOnItAlongXOnly) {
    eng::Node* group = game_->getBasketGroup();
    const eng::Vec2 start = group->getPosition();
    const eng::Vec2 on = game_->getBasket()->getWorldPosition();
    const struct {
        const char* what;
        eng::Vec2 down;
        bool follows;
    } cases[] = {
        {"finger down on the basket", on, true},
        {"finger down in the sky", {on.x, on.y + 300}, false},
    };
    for (const auto& c : cases) {
        // Undoes the previous case's drag, so both start from the same place.
        group->setPosition(start);
        const eng::Vec2 to{c.down.x + 200, c.down.y + 150};
        touch(eng::TouchPhase::Began, c.down);
        touch(eng::TouchPhase::Moved, to);
        touch(eng::TouchPhase::Ended, to);
        // The group takes the finger's own x in its parent's space, not its old x plus the
        // distance moved. The 150 units upward must leave its y alone.
        const float expected = c.follows ? group->getParent()->toNodeSpace(to).x : start.x;
        EXPECT_FLOAT_EQ(group->getPositionX(), expected) << c.what;
        EXPECT_FLOAT_EQ(group->getPositionY(), start.y) << c.what;
    }
}

TEST_F(FruitCatching, ABombEndsTheGameHoldsEverythingAndPaysTheScoreOnce) {
    clearFruit();
    LumoData::getInstance()->setCoinNum(5);
    const eng::Vec2 anchor = game_->getBasket()->getWorldPosition();
    fruitAt(anchor);
    fruitAt(anchor);
    // Two checks of 0.1 s each, one catch per check, give the score of 2 that is paid out later.
    frames(12);
    ASSERT_EQ(game_->getScore(), 2);
    // This fruit keeps its fall action, unlike those from fruitAt(), so it can show that the end
    // of the game stops movement.
    game_->onAddShuiGuo();
    ShuiGuoView* falling = game_->getLiveShuiGuo().back();
    // The bomb is added before `after`. Checks go in spawn order, so the bomb is met first and
    // ends the game with `after` still waiting on the same spot.
    ShuiGuoView* bomb = fruitAt(anchor, true);
    ShuiGuoView* after = fruitAt(anchor);  // would be caught at the next check
    frames(6);
    EXPECT_TRUE(game_->getIsGameOver());
    EXPECT_FALSE(live(bomb));
    EXPECT_EQ(played("minigame/jieshuiguo/zhadan.mp3"), 1);
    bool exploded = false;
    for (const auto& event : traced("particle"))
        exploded |= event.value("file", "") == "minigame/jieshuiguo/baozha.plist";
    EXPECT_TRUE(exploded);

    const eng::Vec2 held = falling->getPosition();
    const float basketX = game_->getBasketGroup()->getPositionX();
    touch(eng::TouchPhase::Began, anchor);
    touch(eng::TouchPhase::Moved, {anchor.x + 200, anchor.y});
    touch(eng::TouchPhase::Ended, {anchor.x + 200, anchor.y});
    // Five check intervals, enough for `after` to be caught or `falling` to move if anything were
    // still running.
    frames(30);
    EXPECT_EQ(falling->getPosition(), held) << "fruit stop where they are";
    EXPECT_FLOAT_EQ(game_->getBasketGroup()->getPositionX(), basketX);
    EXPECT_TRUE(live(after)) << "nothing is caught behind the popup";
    EXPECT_EQ(game_->getScore(), 2) << "the bomb scores nothing";

    auto* over = popup<JieShuiGuoGameOverView>();
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(text(over->getUINode(), "score"), "2");
    EXPECT_EQ(text(over->getUINode(), "coin"), "2");
    // A second call must not pay again: 5 coins plus a score of 2 is 7, and a repeated payout
    // would make 9.
    game_->onGameOver();
    frames(10);
    EXPECT_EQ(LumoData::getInstance()->getCoinNum(), 7);
    EXPECT_EQ(eng::SettingsStore::getInstance().getInt("coin"), 7) << "saved at once";
}

TEST_F(FruitCatching, TheClockEndsTheGameOnTheTickAfterZero) {
    clearFruit();  // none can reach the basket before the end
    game_->getFrame().setSecondsLeft(1);
    // The tick at frame 60 takes the clock from 1 to 0, and frame 90 lies halfway to the next one.
    // The game must still be running there; the tick at frame 120 ends it.
    frames(60 + 30);
    EXPECT_EQ(text(game_->getUINode(), "shijian"), "00:00");
    EXPECT_FALSE(game_->getIsGameOver());
    frames(60);
    EXPECT_TRUE(game_->getIsGameOver());
    EXPECT_EQ(played("minigame/jieshuiguo/guoguan.mp3"), 1);
    EXPECT_NE(popup<JieShuiGuoGameOverView>(), nullptr);
}

TEST_F(FruitCatching, PauseHoldsClockSpawningAndFruitUntilGoOn) {
    ShuiGuoView* fruit = game_->getLiveShuiGuo().at(0);
    // Half a second passes before the pause, short of the first clock tick, so the clock must
    // still read 01:00 after the wait.
    frames(30);
    const std::size_t spawned = game_->getChildrenCount();
    const eng::Vec2 at = fruit->getPosition();
    game_->onPause(nullptr);
    game_->onPause(nullptr);
    auto* pause = popup<JieShuiGuoPauseView>();
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(game_->getChildrenCount(), spawned + 1) << "one popup";
    frames(3 * 60);
    EXPECT_EQ(fruit->getPosition(), at);
    EXPECT_EQ(game_->getChildrenCount(), spawned + 1) << "no fruit spawned while paused";
    EXPECT_EQ(text(game_->getUINode(), "shijian"), "01:00");

    tap(LumoReaderManager::getNode(pause->getUINode(), "goon"));
    frames(1);
    EXPECT_EQ(popup<JieShuiGuoPauseView>(), nullptr);
    // The fruit and its sprite are paused separately, so resuming has to reach both.
    EXPECT_FALSE(fruit->isPaused());
    EXPECT_FALSE(fruit->getSprite()->isPaused());
    EXPECT_LT(fruit->getPositionY(), at.y);
    // With the half second before the pause this is about 1.5 s of play, so exactly one tick is
    // due.
    frames(60);
    EXPECT_EQ(text(game_->getUINode(), "shijian"), "00:59");
}

TEST_F(FruitCatching, GameOverBackClosesTheGameAndAgainStartsAFreshOne) {
    const struct {
        const char* button;
        bool replayed;
    } cases[] = {{"back", false}, {"again", true}};
    for (const auto& c : cases) {
        // A score other than zero, so that the 0 expected from the replayed game proves it is a
        // fresh one.
        game_->setScore(3);
        game_->onGameOver();
        frames(10);
        auto* over = popup<JieShuiGuoGameOverView>();
        ASSERT_NE(over, nullptr) << c.button;
        tap(LumoReaderManager::getNode(over->getUINode(), c.button));
        frames(1);
        const auto& games = LumoMiniGameLayer::getInstance()->getChildren();
        // back() on an empty vector is undefined, and the layer is empty after "back".
        auto* next = games.empty() ? nullptr : dynamic_cast<JieShuiGuoView*>(games.back());
        EXPECT_EQ(games.size(), c.replayed ? 1u : 0u) << c.button;
        EXPECT_EQ(next != nullptr, c.replayed) << c.button;
        EXPECT_EQ(LumoMainLayer::getInstance()->isVisible(), !c.replayed) << c.button;
        if (next) {
            EXPECT_EQ(next->getScore(), 0);
        }
        // "back" leaves no game, so a new one is built for the next case. game_ is not moved to
        // the replayed game, so "again" has to stay the last case.
        if (!c.replayed) start();
    }
}

}  // namespace
}  // namespace lumo::test
