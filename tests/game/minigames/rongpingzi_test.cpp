/*
 * Checks the bottle-flip game from the opening layout through flick, flight and landing to payout,
 * replay and leaving. The fixture builds a game, then either sends it a real touch or sets the
 * Box2D body just above the target, and lets frames() advance the simulation. Score, flags and
 * springboards live in the RongPingZiData singleton, which outlives a single game, so startGame()
 * closes the previous game before it builds the next. Node positions are in pixels and body values
 * in metres, so comparisons between them go through kMetre.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/io/SettingsStore.h"
#include "engine/widgets/Label.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"
#include "minigames/RongPingZiView.h"

namespace lumo::test {
namespace {

// Pixels to one Box2D metre. Dividing by it turns a pixel distance into a body position, and a
// drag into a speed in metres per second.
constexpr float kMetre = RongPingZiWorldView::kPixelsPerMetre;
constexpr const char* kSuccess = "minigame/rongpingzi/success.mp3";
constexpr const char* kLanding = "minigame/rongpingzi/luodi.mp3";
constexpr const char* kFlick = "minigame/rongpingzi/rong.mp3";

class BottleGame : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        launch();
        frames(2);
    }

    /// A new game on the mini-game layer (the previous one closed), its first scroll done.
    void startGame(bool settle = true) {
        if (game_) LumoMiniGameLayer::getInstance()->removeMiniGame(game_);
        // Seeded again for each game, so the games built in a test's loop start from the same
        // random sequence.
        srand48(7);
        game_ = RongPingZiView::create();
        ASSERT_NE(game_, nullptr);
        LumoMiniGameLayer::getInstance()->addMiniGame(game_);
        if (settle) frames(30);
        // Marks the end of the sounds played so far, including those of the opening scroll, so
        // played() counts only what comes after.
        soundMark_ = soundsPlayed().size();
    }

    static RongPingZiData* data() { return RongPingZiData::getInstance(); }
    eng::Node* bottle() const { return game_->getPingZi(); }
    b2Body* bottleBody() const { return game_->getPingZiBody(); }
    static QiaoView* target() { return data()->getTarget(); }
    // Half the height as drawn, with the vertical scale applied. Added to or taken from a centre
    // position, it gives the top or bottom edge.
    static float half(const eng::Node* n) {
        return n->getContentSize().height * 0.5f * n->getScaleY();
    }
    float winHeight() const { return director_->getWinSize().height; }

    /// A finger held `holdFrames` frames on the bottle, released `dx` to the side.
    void flick(int holdFrames, float dx) {
        eng::Vec2 at = bottle()->getPosition();
        touch(eng::TouchPhase::Began, at);
        frames(holdFrames);
        touch(eng::TouchPhase::Ended, {at.x + dx, at.y + 40});
    }
    /// The bottle put just above the target at `degrees`, still, as if it were coming down.
    void dropOntoTarget(float degrees) {
        // Sets the flags a flick and the start of the descent would have set, and adds the
        // target's body, which it does not have until the bottle falls.
        data()->setIsStart(true);
        data()->setIsFall(true);
        game_->addQiaoBody();
        const eng::Size size = bottle()->getContentSize();
        const float lying = std::abs(std::sin(degrees * 0.017453292f));
        // Half the bottle's vertical extent, exact when upright or flat and a plain blend in
        // between. For a bottle 100 high and 40 wide at scale 1, it gives 50 at 0 degrees and 20
        // at 90.
        const float reach =
            (size.height * (1 - lying) + size.width * lying) * 0.5f * bottle()->getScaleY();
        const float y = target()->getPositionY() + half(target()) + reach + 2;
        // Box2D takes radians and turns anticlockwise for positive angles, so the minus sign makes
        // positive degrees lean clockwise.
        bottleBody()->SetTransform(b2Vec2(target()->getPositionX() / kMetre, y / kMetre),
                                   -degrees * 0.017453292f);
        bottleBody()->SetLinearVelocity(b2Vec2(0, 0));
        bottleBody()->SetAngularVelocity(0);
        // A sleeping body is not simulated, so without this the bottle could hang in the air above
        // the target.
        bottleBody()->SetAwake(true);
    }
    /// Plays of `file` since the game started.
    long played(const std::string& file) const {
        auto all = soundsPlayed();
        return std::count(all.begin() + static_cast<long>(soundMark_), all.end(), file);
    }
    eng::Node* popup(const char* name) const { return game_->getChildByName(name); }
    /// The text of the label `name` in `view`'s layout.
    static std::string label(eng::Node* view, const char* name) {
        auto* base = dynamic_cast<LumoBaseView*>(view);
        auto* l =
            base ? dynamic_cast<eng::Label*>(LumoReaderManager::getNode(base->getUINode(), name))
                 : nullptr;
        return l ? l->getString() : "<none>";
    }
    /// Taps the layout node `name` of the popup `popupName`.
    void tapPopup(const char* popupName, const char* name) {
        auto* view = dynamic_cast<LumoBaseView*>(popup(popupName));
        ASSERT_NE(view, nullptr) << popupName;
        eng::Node* button = LumoReaderManager::getNode(view->getUINode(), name);
        ASSERT_NE(button, nullptr) << name;
        tap(button->getWorldPosition());
    }

    RongPingZiView* game_ = nullptr;  // owned by the mini-game layer
    std::size_t soundMark_ = 0;
};

TEST_F(BottleGame, StartShowsTheBottleOnTheLowerSpringboardAndATargetAbove) {
    startGame();
    auto& list = data()->getQiaoList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NEAR(list[0]->getPositionY(), half(list[0]), 0.5f);  // scrolled to the bottom edge
    EXPECT_NEAR(target()->getPositionY(), winHeight() / 2 + half(target()), 0.5f);
    // The bottle stands on the board: the board's full height plus half its own. The wider
    // tolerance leaves room for the physics to settle.
    EXPECT_NEAR(bottle()->getPositionY(), half(list[0]) * 2 + half(bottle()), 2.0f);
    EXPECT_NE(game_->getBodyOf(list[0]), nullptr);
    EXPECT_EQ(game_->getBodyOf(target()), nullptr);
    EXPECT_FALSE(data()->getIsPause());
    // The background shows only the variant of this game.
    for (eng::Node* sky : game_->getUIBgNode()->getChildren())
        EXPECT_EQ(sky->isVisible(), sky->getTag() == data()->getUiStyle()) << sky->getTag();
}

TEST_F(BottleGame, AQuickFlickFliesTwiceAsHighAndTheDragSetsOnlyTheSideSpeed) {
    struct Case {
        int holdFrames;
        float dx;
        bool quick;
    };
    // Holds of 29 and 31 frames, about 0.483 s and 0.517 s, lie on either side of the half-second
    // limit. Drags to both sides check that the sign is kept.
    for (const Case& c :
         {Case{12, 0, true}, Case{29, 68, true}, Case{31, -136, false}, Case{90, 34, false}}) {
        startGame();
        flick(c.holdFrames, c.dx);
        // The quick flick doubles the screen height, not the whole lift. With a screen of 1000 and
        // a half bottle of 60, it is 1940 against 940.
        const float lift = (c.quick ? 2 : 1) * winHeight() - half(bottle());
        EXPECT_NEAR(bottleBody()->GetLinearVelocity().y, lift / kMetre, 1e-3f) << c.holdFrames;
        EXPECT_NEAR(bottleBody()->GetLinearVelocity().x, c.dx / kMetre, 1e-3f) << c.holdFrames;
        EXPECT_NEAR(bottleBody()->GetAngularVelocity(), 3.14159f, 1e-3f);
        EXPECT_TRUE(data()->getIsStart());
        EXPECT_EQ(played(kFlick), 1);
    }
    // Half a second exactly is already slow.
    startGame();
    // Passes the hold time straight in, as frames added up could land slightly to either side of
    // 0.5.
    game_->onFlick(0.5, 0);
    EXPECT_NEAR(bottleBody()->GetLinearVelocity().y, (winHeight() - half(bottle())) / kMetre,
                1e-3f);
}

TEST_F(BottleGame, FlicksWhileScrollingOrInFlightAreIgnored) {
    startGame(false);  // the first scroll is still under way
    game_->onFlick(0.1, 50);
    EXPECT_EQ(bottleBody()->GetLinearVelocity().x, 0);
    EXPECT_FALSE(data()->getIsStart());
    frames(30);
    game_->onFlick(0.1, 68);
    // Ignored because the bottle is already flying. Had it counted, the side speed would be -10,
    // not 1, and the flick sound would have played twice.
    game_->onFlick(0.1, -680);
    EXPECT_NEAR(bottleBody()->GetLinearVelocity().x, 1, 1e-3f);
    EXPECT_EQ(played(kFlick), 1);
}

TEST_F(BottleGame, TheTargetHasNoBodyWhileTheBottleRisesThroughIt) {
    startGame();
    target()->setPositionX(bottle()->getPositionX());  // straight above the bottle
    flick(10, 0);
    bool passedThrough = false;
    // Gives the bottle up to two seconds to rise and stops at the first frame in which it is
    // falling.
    for (int i = 0; i < 120 && !data()->getIsFall(); ++i) {
        frames(1);
        if (bottle()->getPositionY() > target()->getPositionY()) passedThrough = true;
        // Asked again because the frame just run may have begun the fall, and from then on the
        // target is meant to have a body.
        if (!data()->getIsFall()) {
            EXPECT_EQ(game_->getBodyOf(target()), nullptr) << i;
        }
    }
    EXPECT_TRUE(passedThrough);
    ASSERT_TRUE(data()->getIsFall());
    EXPECT_NE(game_->getBodyOf(target()), nullptr);
    // The body appears only once the bottle's lower edge has cleared the target's top, so the two
    // never start out overlapping.
    EXPECT_GE(bottle()->getPositionY() - half(bottle()), target()->getPositionY() + half(target()));
    // Coming down, it lands on the target and scores.
    frames(200);
    EXPECT_EQ(data()->getScore(), 1);
    EXPECT_EQ(popup("gameover"), nullptr);
}

TEST_F(BottleGame, RestingTwoSecondsOnTheTargetScoresAlsoOnItsSide) {
    for (float degrees : {0.0f, 90.0f}) {
        startGame();
        QiaoView* landedOn = target();
        const std::size_t boards = data()->getQiaoList().size();
        dropOntoTarget(degrees);
        frames(60);  // landed, and still checking
        EXPECT_EQ(data()->getScore(), 0) << degrees;
        EXPECT_GE(played(kLanding), 1);
        // 150 frames in total, or 2.5 s: the short drop, the two seconds of rest and the scroll
        // that follows.
        frames(90);
        EXPECT_EQ(data()->getScore(), 1) << degrees;
        EXPECT_EQ(popup("gameover"), nullptr) << degrees;
        EXPECT_EQ(label(game_, "score"), "1");
        EXPECT_EQ(played(kSuccess), 1) << degrees;
        // A new target came in and the scene scrolled half a screen.
        EXPECT_EQ(data()->getQiaoList().size(), boards);  // the old start board went below
        EXPECT_NE(target(), landedOn);
        // The board landed on takes the place of the old start board, with its lower edge at the
        // bottom of the screen.
        EXPECT_NEAR(landedOn->getPositionY(), half(landedOn), 0.5f);
        EXPECT_EQ(game_->getBodyOf(target()), nullptr);
    }
}

TEST_F(BottleGame, TouchingAnythingButTheTargetOrLeavingTheScreenEndsTheGame) {
    struct Case {
        const char* what;
        int holdFrames;
        float dx;
        long landings;
    };
    // The slow flick straight up comes back down on the board it left and makes one landing sound.
    // The quick one with a large drag leaves the screen without touching anything.
    for (const Case& c :
         {Case{"back onto the old springboard", 40, 0, 1}, Case{"off the side", 10, 4000, 0}}) {
        startGame();
        const int coins = LumoData::getInstance()->getCoinNum();
        flick(c.holdFrames, c.dx);
        frames(180);
        EXPECT_TRUE(data()->getIsEnd()) << c.what;
        ASSERT_NE(popup("gameover"), nullptr) << c.what;
        EXPECT_EQ(played(kLanding), c.landings) << c.what;
        EXPECT_EQ(data()->getScore(), 0);
        EXPECT_EQ(LumoData::getInstance()->getCoinNum(), coins);
    }
}

TEST_F(BottleGame, AGameOverDuringTheLandingCheckStopsTheSuccess) {
    startGame();
    const std::size_t boards = data()->getQiaoList().size();
    dropOntoTarget(0);
    frames(30);  // on the target, the check running
    ASSERT_GE(played(kLanding), 1);
    // One metre left of the screen at the same height, moved while the two-second check is still
    // running.
    bottleBody()->SetTransform(b2Vec2(-1, bottleBody()->GetPosition().y), 0);  // off the screen
    // Longer than the rest of the check, so a success that had not been cancelled would show up
    // here.
    frames(150);
    EXPECT_TRUE(data()->getIsEnd());
    EXPECT_EQ(data()->getScore(), 0);
    EXPECT_EQ(played(kSuccess), 0);
    EXPECT_EQ(data()->getQiaoList().size(), boards);  // no new target, no scroll
    EXPECT_EQ(label(game_, "score"), "0");
    EXPECT_EQ(LumoData::getInstance()->getCoinNum(), 0);
}

TEST_F(BottleGame, TheGameOverPopupPaysTenCoinsAPointOnce) {
    LumoData::getInstance()->setCoinNum(5);
    startGame();
    data()->setScore(3);
    game_->onGameOver();
    game_->onGameOver();  // the edge and a contact in the same step
    frames(1);
    eng::Node* over = popup("gameover");
    ASSERT_NE(over, nullptr);
    // 5 coins plus 3 points at ten each make 35; paying on both calls would give 65.
    EXPECT_EQ(LumoData::getInstance()->getCoinNum(), 35);
    EXPECT_EQ(eng::SettingsStore::getInstance().getInt("coin"), 35);
    EXPECT_EQ(label(over, "score"), "3");
    EXPECT_EQ(label(over, "coin"), "30");
    long popups = std::count_if(game_->getChildren().begin(), game_->getChildren().end(),
                                [](eng::Node* n) { return n->getName() == "gameover"; });
    EXPECT_EQ(popups, 1);
}

TEST_F(BottleGame, AgainStartsAFreshGameAndBackRestoresTheLayers) {
    startGame();
    data()->setScore(2);
    game_->onGameOver();
    tapPopup("gameover", "again");
    frames(30);
    auto& games = LumoMiniGameLayer::getInstance()->getChildren();
    auto* replay = games.empty() ? nullptr : dynamic_cast<RongPingZiView*>(games.back());
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(games.size(), 1u);
    EXPECT_EQ(data()->getScore(), 0);
    EXPECT_EQ(data()->getQiaoList().size(), 2u);
    // The 2 points of the finished game paid 20 coins, and starting again neither repeats nor
    // loses them.
    EXPECT_EQ(LumoData::getInstance()->getCoinNum(), 20);
    EXPECT_FALSE(LumoMainLayer::getInstance()->isVisible());
    // The old game has been closed, so later helper calls must go to the replay.
    game_ = replay;
    game_->onPause(nullptr);
    tapPopup("pause_view", "back");
    frames(2);
    EXPECT_TRUE(LumoMiniGameLayer::getInstance()->getChildren().empty());
    EXPECT_TRUE(LumoMainLayer::getInstance()->isVisible());
    // The springboard list belongs to the shared data, so leaving has to empty it or it would keep
    // boards of a closed game.
    EXPECT_TRUE(data()->getQiaoList().empty());
    // The game is gone, and startGame() would otherwise try to remove it a second time.
    game_ = nullptr;
}

TEST_F(BottleGame, LayoutsHoldEveryNodeTheGameLooksUp) {
    std::vector<std::string> logs;
    // The sink holds a reference to `logs`, so the previous one must be put back before this test
    // returns. The checks in between are EXPECTs, which do not return early.
    eng::LogSink previous =
        eng::setLogSink([&](std::string_view line) { logs.emplace_back(line); });
    struct Case {
        const char* file;
        std::vector<const char*> nodes;
    };
    for (const Case& c :
         {Case{"minigame/rongpingzi/rongpingzi.csb", {"score"}},
          Case{"minigame/rongpingzi/pause.csb", {"back", "goon"}},
          Case{"minigame/rongpingzi/gameover.csb", {"back", "again", "score", "coin"}}}) {
        eng::Node* root = LumoReaderManager::getNodeFromStudio680_1024(c.file, 2, 3);
        for (const char* name : c.nodes)
            EXPECT_NE(LumoReaderManager::getNode(root, name, c.file), nullptr)
                << c.file << " " << name;
    }
    eng::Node* sky =
        LumoReaderManager::getNodeFromStudio680_1024("minigame/rongpingzi/rongpingzi_bg.csb", 2, 2);
    std::vector<int> tags;
    for (eng::Node* child : sky->getChildren())
        tags.push_back(child->getTag());
    // Each tag from 1 to 4 must occur exactly once, since a game shows the background child whose
    // tag equals its style.
    EXPECT_THAT(tags, ::testing::UnorderedElementsAre(1, 2, 3, 4));
    // Run while the sink is still in place, so lookups made by the real game are covered as well
    // as the names listed above.
    startGame();
    eng::setLogSink(previous);
    EXPECT_THAT(logs, ::testing::IsEmpty());
}

}  // namespace
}  // namespace lumo::test
