/*
 * Follows trophies from being won to standing in the room. TrophyManager::onOpenTrophy() marks and
 * stores a trophy and leaves its number pending; the next scene change then becomes a popup in the
 * effect layer, which leads to the room four seconds later. Entering the room directly skips that
 * popup but keeps the number pending. The room shows won trophies in place of their outlines and
 * stores where they are dragged. The state lives in singletons, so start() must run first, and
 * tests whose cases need a clean run call TearDown() and SetUp() between them.
 */
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/io/SettingsStore.h"
#include "engine/widgets/Menu.h"
#include "extras/TrophyManager.h"
#include "extras/TrophyView.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoListView.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"
#include "scenes/DressView.h"
#include "scenes/MapView.h"

namespace lumo::test {
namespace {

// Finds its way by node names and tags: "jiangbei" is a trophy and "jiangbeihui" its outline, both
// tagged with the trophy's id. Popups and the hint hand are looked up in the effect layer, saved
// flags and places in the settings store.
class Trophies : public LumoTest {
protected:
    void TearDown() override {
        // The layout test's sink writes to a vector on its own stack, so it must be gone before
        // anything else logs.
        eng::setLogSink({});
        LumoTest::TearDown();
    }
    /// Launches on a window of `size` and lets the logo go by.
    void start(eng::Size size = {1024, 680}) {
        // The size is set before the launch, so that the views are laid out for it from the start.
        director_->setWinSize(size);
        launch();
        frames(2);
    }
    TrophyManager* trophies() const { return TrophyManager::getInstance(); }
    int scene() const { return LumoScreenManager::getInstance()->currentScene; }
    /// Opens `id` without leaving its popup pending.
    void win(int id) {
        trophies()->onOpenTrophy(id);
        // A number left pending would turn the next change of scene into the popup instead.
        trophies()->setNewOpenTrophy(0);
    }
    // Null if the main layer ends up with some other view. Called from inside the room it enters
    // anew, so pointers from the earlier visit must be fetched again.
    TrophyView* enterRoom() {
        LumoScreenManager::getInstance()->changeScene(SCENE_TROPHY, false);
        return dynamic_cast<TrophyView*>(LumoMainLayer::getInstance()->getUINode());
    }
    eng::Node* popup() const {
        return LumoEffectLayer::getInstance()->getChildByName("jiangbei_open");
    }
    // Name and tag are both needed: trophies share one name, and an outline has the same tag as
    // its trophy.
    static eng::Node* child(eng::Node* root, const char* name, int tag) {
        for (eng::Node* node : root->getChildren())
            if (node->getName() == name && node->getTag() == tag) return node;
        return nullptr;
    }
    bool storedOpen(int id) const {
        return eng::SettingsStore::getInstance().getBool("trophy" + std::to_string(id) + "_open");
    }
    // Places are stored as whole numbers, so a position loses its fraction on the way.
    std::vector<int> storedPlace(int id) const {
        eng::SettingsStore& store = eng::SettingsStore::getInstance();
        const std::string key = "trophy" + std::to_string(id);
        return {store.getInt(key + "_x"), store.getInt(key + "_y")};
    }
    // Counts the star effects traced since the test began, not those still on screen.
    long sparkles() const {
        long n = 0;
        for (const nlohmann::json& event : traced("particle"))
            n += event.value("file", "") == "xiaoxing.plist";
        return n;
    }
    bool handShown() const { return LumoEffectLayer::getInstance()->getChildByName("move_head"); }
};

TEST_F(Trophies, LayoutsHoldEveryTrophyOutlineAndTheLightRays) {
    start();
    std::vector<std::string> logs;
    // Installed after start(), so lines logged during the launch do not count. Whatever is logged
    // while the room and the popup are built fails the test.
    eng::setLogSink([&](std::string_view line) { logs.emplace_back(line); });
    for (int id = 1; id <= kTrophyCount; ++id)
        win(id);
    TrophyView* room = enterRoom();
    ASSERT_NE(room, nullptr);
    // All trophies are open by now, so onOpenTrophy() would leave nothing pending; setting the
    // number directly brings up the popup.
    trophies()->setNewOpenTrophy(1);
    LumoScreenManager::getInstance()->changeScene(SCENE_MAP, false);
    ASSERT_NE(popup(), nullptr);
    eng::Node* open = dynamic_cast<TrophyOpenView*>(popup())->getUINode();
    EXPECT_NE(open->getChildByName("guang"), nullptr);
    for (int id = 1; id <= kTrophyCount; ++id) {
        SCOPED_TRACE(id);
        // The change to the map was held back by the popup, so room is still the live view here.
        EXPECT_NE(child(room->getUINode(), "jiangbei", id), nullptr);
        EXPECT_NE(child(room->getUINode(), "jiangbeihui", id), nullptr);
        EXPECT_NE(child(open, "jiangbei", id), nullptr);
    }
    EXPECT_THAT(logs, testing::IsEmpty());
}

TEST_F(Trophies, ATrophyOpensOnceAndUnknownIdsOpenNothing) {
    start();
    // The values just outside the range on both sides, and a negative one.
    for (int id : {0, kTrophyCount + 1, -1}) {
        trophies()->onOpenTrophy(id);
        EXPECT_EQ(trophies()->getNewOpenTrophy(), 0) << id;
    }
    for (int id = 1; id <= kTrophyCount; ++id) {
        SCOPED_TRACE(id);
        trophies()->onOpenTrophy(id);
        EXPECT_TRUE(trophies()->getTrophy(id).open);
        EXPECT_TRUE(storedOpen(id));
        EXPECT_EQ(trophies()->getNewOpenTrophy(), id);
        // Cleared so that a second opening which wrongly set the number again would be seen.
        trophies()->setNewOpenTrophy(0);
        trophies()->onOpenTrophy(id);
        EXPECT_EQ(trophies()->getNewOpenTrophy(), 0) << "the second opening brought a popup";
        // With nothing pending, the change goes through to the map at once.
        LumoScreenManager::getInstance()->changeScene(SCENE_MAP, false);
        EXPECT_EQ(scene(), SCENE_MAP);
        EXPECT_EQ(popup(), nullptr);
    }
}

TEST_F(Trophies, ASwitchWithANewTrophyShowsThePopupWhichLeadsToTheRoomAfterFourSeconds) {
    start();
    LumoScreenManager::getInstance()->changeScene(SCENE_MAP, false);
    trophies()->onOpenTrophy(2);
    // The switch is used up by the popup: the scene stays the map, and the popup later leads to
    // the trophy room, not to the playground asked for here.
    LumoScreenManager::getInstance()->changeScene(SCENE_PLAYGROUND, true);
    EXPECT_EQ(scene(), SCENE_MAP);
    auto* shown = dynamic_cast<TrophyOpenView*>(popup());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(trophies()->getNewOpenTrophy(), 0) << "the popup must show once";
    EXPECT_THAT(soundsPlayed(), testing::IsSupersetOf({"sanhua.mp3", "hecai.mp3"}));
    for (int id = 1; id <= kTrophyCount; ++id)
        EXPECT_EQ(child(shown->getUINode(), "jiangbei", id)->isVisible(), id == 2) << id;
    eng::Node* rays = shown->getUINode()->getChildByName("guang");
    EXPECT_FALSE(rays->isVisible()) << "the rays wait for the trophy to grow in";
    // 0.6 s at 60 frames a second, by which time the trophy has grown in.
    frames(36);
    EXPECT_TRUE(rays->isVisible());

    // Brings the total to 238 frames, two short of four seconds. The three below reach 241, just
    // past the limit.
    frames(238 - 36);
    EXPECT_EQ(scene(), SCENE_MAP);
    EXPECT_NE(popup(), nullptr);
    frames(3);
    EXPECT_EQ(scene(), SCENE_TROPHY);
    EXPECT_EQ(popup(), nullptr);
    // Gives the change of scene a little over a second to finish before the room is looked at.
    frames(70);
    auto* room = dynamic_cast<TrophyView*>(LumoMainLayer::getInstance()->getUINode());
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(child(room->getUINode(), "jiangbei", 2)->isVisible());
}

TEST_F(Trophies, TheRoomEnteredDirectlyShowsThePendingTrophyAndKeepsItPending) {
    start();
    trophies()->onOpenTrophy(3);
    TrophyView* room = enterRoom();
    ASSERT_NE(room, nullptr);
    for (int id = 1; id <= kTrophyCount; ++id) {
        // A trophy and its outline exclude each other: 3 stands in colour with its outline hidden,
        // the others the reverse.
        EXPECT_EQ(child(room->getUINode(), "jiangbei", id)->isVisible(), id == 3) << id;
        EXPECT_EQ(child(room->getUINode(), "jiangbeihui", id)->isVisible(), id != 3) << id;
    }
    EXPECT_EQ(sparkles(), 1);
    EXPECT_THAT(soundsPlayed(), testing::Contains("lingling.mp3"));
    EXPECT_EQ(trophies()->getNewOpenTrophy(), 3);

    // The number was still pending, so leaving the room brings the popup that entering it did not.
    LumoScreenManager::getInstance()->changeScene(SCENE_MAP, false);
    EXPECT_EQ(scene(), SCENE_TROPHY);
    EXPECT_NE(popup(), nullptr);
}

// Two won at once (as one event may win a step's trophy and a mini-game's): neither is lost,
// each gets its own popup and its own visit to the room, in the order they were won.
TEST_F(Trophies, TrophiesWonWhileAPopupWaitsEachGetTheirOwnPopupInOrder) {
    start();
    LumoScreenManager::getInstance()->changeScene(SCENE_MAP, false);
    trophies()->onOpenTrophy(5);
    trophies()->onOpenTrophy(2);
    trophies()->onOpenTrophy(5);  // already open: not queued twice
    struct Case {
        int id;
        int from;  // where the child asks to leave
    };
    // 5 was won before 2, so the order is that of winning, not of the ids. The first popup leads
    // from the map to the room; asking to leave the room then brings the second, which leads back
    // into it.
    for (Case c : {Case{5, SCENE_MAP}, Case{2, SCENE_TROPHY}}) {
        const int id = c.id;
        SCOPED_TRACE(id);
        LumoScreenManager::getInstance()->changeScene(SCENE_PLAYGROUND, false);
        EXPECT_EQ(scene(), c.from) << "the change became the popup";
        auto* shown = dynamic_cast<TrophyOpenView*>(popup());
        ASSERT_NE(shown, nullptr);
        for (int other = 1; other <= kTrophyCount; ++other)
            EXPECT_EQ(child(shown->getUINode(), "jiangbei", other)->isVisible(), other == id)
                << other;
        frames(241);
        EXPECT_EQ(scene(), SCENE_TROPHY);
        frames(70);
    }
    // The same request that twice became a popup now reaches the map, since the queue is empty.
    LumoScreenManager::getInstance()->changeScene(SCENE_MAP, false);
    EXPECT_EQ(trophies()->getNewOpenTrophy(), 0);
    EXPECT_EQ(scene(), SCENE_MAP) << "nothing waits any more";
    EXPECT_EQ(popup(), nullptr);
}

TEST_F(Trophies, TheHintHandShowsForTrophyOneOnItsFirstVisitOnly) {
    start();
    struct Case {
        int won;  // 0: none newly won
        bool hand;
    };
    // The cases build on one another in a single run. Trophy 2 brings no hand, trophy 1 does, and
    // the last visit wins nothing, so it is trophy 1's second and the hand stays away.
    for (Case c : {Case{2, false}, Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.won);
        if (c.won) win(c.won);
        TrophyView* room = enterRoom();
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(handShown(), c.hand);
        if (!c.won) continue;
        eng::Node* trophy = child(room->getUINode(), "jiangbei", c.won);
        const std::vector<int> shelf = {static_cast<int>(trophy->getPositionX()),
                                        static_cast<int>(trophy->getPositionY())};
        // Keeps the next check from passing on two zeros.
        EXPECT_NE(shelf, (std::vector<int>{0, 0}));
        EXPECT_EQ(storedPlace(c.won), shelf) << "the shelf place is saved on the first visit";
    }
}

TEST_F(Trophies, DraggingMovesAWonTrophyWithinTheWindowAndSavesWhereItIsLetGo) {
    for (eng::Size size : {eng::Size{1024, 680}, eng::Size{1280, 720}}) {
        SCOPED_TRACE(size.width);
        // The window size takes effect at launch, so each size gets a fresh app. The first
        // TearDown() undoes the SetUp() the test framework has already run, which keeps the calls
        // paired.
        TearDown();
        SetUp();
        start(size);
        win(1);
        TrophyView* room = enterRoom();
        ASSERT_NE(room, nullptr);
        // Touches are in window units and node positions in scaled ones, so a move is divided by
        // s: at a scale of 0.5, a drag of 60 would move the trophy by 120.
        const float s = LumoScreenManager::getScreenSmallScale();
        eng::Node* trophy = child(room->getUINode(), "jiangbei", 1);
        const eng::Vec2 home = trophy->getPosition();

        // A closed trophy's outline is not for dragging.
        touch(eng::TouchPhase::Began, centre(child(room->getUINode(), "jiangbeihui", 2)));
        EXPECT_EQ(room->getClickNode(), nullptr);
        touch(eng::TouchPhase::Ended, centre(child(room->getUINode(), "jiangbeihui", 2)));

        ASSERT_TRUE(handShown());
        const eng::Vec2 from = centre(trophy);
        drag(from, from + eng::Vec2{60, -30});
        EXPECT_FALSE(handShown());
        EXPECT_NEAR(trophy->getPositionX(), home.x + 60 / s, 0.01);
        EXPECT_NEAR(trophy->getPositionY(), home.y - 30 / s, 0.01);
        // The casts cut the fraction off just as saving does; rounding here could be off by one.
        EXPECT_EQ(storedPlace(1), (std::vector<int>{static_cast<int>(home.x + 60 / s),
                                                    static_cast<int>(home.y - 30 / s)}));

        // Past the window's edges the trophy stops with half its unscaled size inside.
        const eng::Size half = {trophy->getContentSize().width / 2 * s,
                                trophy->getContentSize().height / 2 * s};
        // Aims far outside, so the limit alone decides where the trophy stops. At a scale of 1,
        // one 100 wide would stop with its centre at x = 50 on the left and, in a window 1024
        // wide, at 974 on the right.
        drag(centre(trophy), {-900, -900});
        EXPECT_NEAR(centre(trophy).x, half.width, 0.05);
        EXPECT_NEAR(centre(trophy).y, half.height, 0.05);
        drag(centre(trophy), {size.width + 900, size.height + 900});
        EXPECT_NEAR(centre(trophy).x, size.width - half.width, 0.05);
        EXPECT_NEAR(centre(trophy).y, size.height - half.height, 0.05);
        const std::vector<int> saved = storedPlace(1);
        EXPECT_EQ(saved, (std::vector<int>{static_cast<int>(trophy->getPositionX()),
                                           static_cast<int>(trophy->getPositionY())}));

        room = enterRoom();
        trophy = child(room->getUINode(), "jiangbei", 1);
        // Exact, because the trophy is placed from the stored whole numbers and not from the
        // fractional spot where it was let go.
        EXPECT_EQ(trophy->getPositionX(), saved[0]);
        EXPECT_EQ(trophy->getPositionY(), saved[1]);
        EXPECT_FALSE(handShown());
    }
}

// ---- which events open which trophy ----------------------------------------------------------

TEST_F(Trophies, ThePlaygroundsNextOpensTrophyOne) {
    start();
    LumoData* data = LumoData::getInstance();
    struct Case {
        bool qiu, muma, shadui, open;
    };
    // The case that opens the trophy comes last: a trophy stays open, so the two incomplete ones
    // would fail after it.
    for (Case c : {Case{true, true, false, false}, Case{false, true, true, false},
                   Case{true, true, true, true}}) {
        data->setGameQiu(c.qiu);
        data->setGameMuMa(c.muma);
        data->setGameShaDui(c.shadui);
        // The three flags are set before the playground is entered, as the trophy is expected by
        // the time the change returns, without a frame or a tap.
        LumoScreenManager::getInstance()->changeScene(SCENE_PLAYGROUND, false);
        ASSERT_NE(dynamic_cast<PlaygroundView*>(LumoMainLayer::getInstance()->getUINode()),
                  nullptr);
        EXPECT_EQ(trophies()->getTrophy(1).open, c.open);
        EXPECT_EQ(trophies()->getNewOpenTrophy(), c.open ? 1 : 0);
    }
}

TEST_F(Trophies, DressUpsNextOpensTrophyFour) {
    start();
    LumoScreenManager::getInstance()->changeScene(SCENE_DRESS, false);
    auto* dress = dynamic_cast<DressView*>(LumoMainLayer::getInstance()->getUINode());
    DressToolView* tool = DressToolView::DressToolViewInstance;
    ASSERT_NE(dress, nullptr);
    ASSERT_NE(tool, nullptr);
    frames(1);
    // Marks the eight lists 2 to 9 as used, leaving one category for the taps below to complete.
    for (int list = 2; list <= 9; ++list)
        tool->setUsed(list);
    // The mother's hair is the last category: its list, then its first icon.
    eng::Node* hair = LumoReaderManager::getNode(tool->getUINode(), "tool_mm/mm_toufa");
    ASSERT_NE(hair, nullptr);
    touch(eng::TouchPhase::Began, centre(hair));
    touch(eng::TouchPhase::Ended, centre(hair));
    // Gives the list time to come up after the tap. Opening it is not enough for the trophy; an
    // icon has to be chosen.
    frames(40);
    EXPECT_FALSE(trophies()->getTrophy(4).open);
    LumoListIconView* icon = nullptr;
    // Looks the icon up by its number, so the order of the icons does not matter.
    for (LumoListIconView* each : dress->getListView()->getIcons())
        if (each->getIconNum() == 1) icon = each;
    ASSERT_NE(icon, nullptr);
    touch(eng::TouchPhase::Began, centre(icon));
    touch(eng::TouchPhase::Ended, centre(icon));
    // The same choice that shows the next button opens the trophy; the button itself is not
    // tapped.
    ASSERT_TRUE(LumoButtonLayer::getInstance()->getNextBtn()->isVisible());
    EXPECT_TRUE(trophies()->getTrophy(4).open);
    EXPECT_EQ(trophies()->getNewOpenTrophy(), 4);
}

TEST_F(Trophies, TrophySixOpensOnceEveryMiniGameEndedInThisRun) {
    struct Case {
        std::vector<int> games;
        bool open;
    };
    // Games 1, 2 and 3 must all have ended, in whatever order. Repeats do not replace a missing
    // one, as {1, 1, 2, 2} shows, nor do numbers outside the range: {0, 4, 1, 2} makes four calls
    // but lacks 3. An extra ending, as in {2, 2, 3, 1}, does no harm.
    const Case cases[] = {
        {{1, 2}, false},   {{1, 1, 2, 2}, false}, {{0, 4, 1, 2}, false},
        {{3, 2, 1}, true}, {{2, 2, 3, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.games));
        // Ended games add up within a run, so without a restart the 1 and 2 of one case would
        // count towards the next.
        TearDown();
        SetUp();
        start();
        for (int game : c.games)
            trophies()->onMiniGameOver(game);
        EXPECT_EQ(trophies()->getTrophy(6).open, c.open);
        EXPECT_EQ(trophies()->getNewOpenTrophy(), c.open ? 6 : 0);
        // Mini-games reported this way must not open another trophy along with the sixth.
        for (int other = 1; other <= 5; ++other)
            EXPECT_FALSE(trophies()->getTrophy(other).open) << other;
    }
}

}  // namespace
}  // namespace lumo::test
