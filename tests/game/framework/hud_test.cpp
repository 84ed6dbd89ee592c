// The HUD over a screen that claims every touch: folding the settings, the music switch, the
// save, common and album buttons, and the Next and Last buttons that end a step.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoMain.h"
#include "app/LumoSDKManager.h"
#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "app/LumoSoundManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Menu.h"
#include "extras/CollectionView.h"
#include "extras/PrintScreenView.h"
#include "framework/LumoButtonLayer.h"
#include "lumo_fixture.h"
#include "minigames/MiniGameView.h"
#include "scenes/MoreGamesView.h"
#include "scenes/ScreenTable.h"
#include "scenes/StepEndView.h"

namespace lumo::test {
namespace {

// Searches depth first: each child is compared before its own subtree is entered, so the first
// match in that order wins. The root's own name is not compared, and null means nothing below it
// matched.
eng::Node* findNamed(eng::Node* root, const std::string& name) {
    for (eng::Node* child : root->getChildren()) {
        if (child->getName() == name) return child;
        if (eng::Node* found = findNamed(child, name)) return found;
    }
    return nullptr;
}

// Looks at direct children only and returns the first whose dynamic type fits. The tests rely on
// the null result too: it shows that a popup has left its layer.
template <typename T>
T* childOf(eng::Node* parent) {
    for (eng::Node* child : parent->getChildren())
        if (auto* found = dynamic_cast<T*>(child)) return found;
    return nullptr;
}

// Fixture for the HUD tests. The claiming screen sits on the main layer and takes whatever touch
// arrives, so its `began` count tells whether the HUD or a popup let a touch through.
class Hud : public LumoTest {
protected:
    // The base set-up has to run first, since it replaces the singletons and the director that the
    // rest uses. A failed assertion here keeps the test body from running, so the tests use hud_
    // without checking it.
    void SetUp() override {
        LumoTest::SetUp();
        LumoMain().onRun();
        hud_ = LumoButtonLayer::getInstance();
        ASSERT_NE(hud_, nullptr);
        screen_ = ClaimingScreen::create();
        LumoMainLayer::getInstance()->addUINode(screen_);
        showOn(SCENE_SHUIGUO);
    }
    // The HUD as the router leaves it on screen `scene`, after its fold has settled.
    void showOn(int scene) {
        // The number is set directly and the HUD told at once, which avoids waiting for the
        // router's delayed call. The 30 frames are 0.5 s, longer than the 0.4 s fold.
        LumoScreenManager::getInstance()->currentScene = scene;
        hud_->changeScene();
        frames(30);
    }
    // A missing name is recorded as a failure but does not stop the test, as a function returning
    // a value cannot use ASSERT. `visible` and `tapItem` dereference the result, so pass them
    // names that exist in the HUD.
    eng::Node* item(const std::string& name) {
        eng::Node* found = findNamed(hud_, name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    bool visible(const std::string& name) { return item(name)->isVisible(); }
    void tapItem(const std::string& name) { tap(item(name)->getWorldPosition()); }
    // Counts over the whole trace of the current test, not since the last call. Tests therefore
    // expect running totals or take a count beforehand and compare with it.
    long played(const std::string& file) const {
        std::vector<std::string> all = soundsPlayed();
        return std::count(all.begin(), all.end(), file);
    }
    // Cast to a signed long so that sums such as `asked + 1` compare without mixing signedness.
    long scenesAsked() const { return static_cast<long>(traced("scene").size()); }

    LumoButtonLayer* hud_ = nullptr;
    ClaimingScreen* screen_ = nullptr;
};

// Hidden while the settings are folded in. Both music buttons are listed although just one of them
// shows when folded out, because neither may remain afterwards.
const char* const kFoldedAway[] = {"mainbtn_set_off",   "mainbtn_home", "mainbtn_music_on",
                                   "mainbtn_music_off", "mainbtn_save", "mainbtn_common"};

TEST_F(Hud, TapOutsideFoldsInSilentlyAndOnlyThenReachesTheScreen) {
    tapItem("mainbtn_set_on");
    frames(30);
    ASSERT_TRUE(hud_->isSetOn());
    for (const char* name : {"mainbtn_home", "mainbtn_music_on", "mainbtn_save", "mainbtn_common"})
        EXPECT_TRUE(visible(name)) << name;
    EXPECT_FALSE(visible("mainbtn_music_off")) << "sound is on";
    EXPECT_FALSE(visible("mainbtn_set_on"));

    // A point away from the buttons. With the settings out, this tap is used up by folding them
    // in; the same tap further down, once they are in, has to arrive at the screen.
    tap({700, 300});
    EXPECT_EQ(screen_->began, 0) << "the folding tap reached the screen";
    frames(30);
    EXPECT_FALSE(hud_->isSetOn());
    for (const char* name : kFoldedAway)
        EXPECT_FALSE(visible(name)) << name;
    for (const char* name : {"mainbtn_set_on", "mainbtn_collect", "mainbtn_map"})
        EXPECT_TRUE(visible(name)) << name << " stays on screen folded in";
    // The single click comes from the tap on the settings button at the start, so the fold itself
    // added none.
    EXPECT_EQ(played("click_btn.mp3"), 1) << "folding in by a tap outside clicked";

    tap({700, 300});
    EXPECT_EQ(screen_->began, 1) << "folded in, a tap goes through";
}

TEST_F(Hud, ScreenChangeFoldsInWithoutAClickAndResetsTheButtons) {
    tapItem("mainbtn_set_on");
    frames(30);
    // Puts Next, Last and the map button into the opposite of the state expected after the change,
    // so that the checks below prove a reset and not merely an untouched default.
    hud_->onNextVisible(true);
    hud_->onLastVisible(true);
    hud_->getMapBtn()->setVisible(false);
    LumoScreenManager::getInstance()->changeScene(SCENE_PLAYGROUND, true);
    // 95 frames are about 1.58 s, just past the 1.5 s at which the fold ends.
    frames(95);  // the router tells the HUD at 1.1 s; the fold takes 0.4 s
    EXPECT_FALSE(hud_->isSetOn());
    EXPECT_FALSE(visible("mainbtn_home"));
    EXPECT_EQ(played("click_btn.mp3"), 1) << "only the tap that folded out";
    EXPECT_FALSE(hud_->getNextBtn()->isVisible());
    EXPECT_FALSE(hud_->getLastBtn()->isVisible());
    EXPECT_TRUE(hud_->getMapBtn()->isVisible());

    struct Case {
        int scene;
        bool shown;
    };
    // The HUD is hidden on the first two screens and has to come back on the next two, so the
    // order also covers the way from hidden to shown.
    for (Case c : {Case{SCENE_LOGO, false}, Case{SCENE_HOME, false}, Case{SCENE_MAP, true},
                   Case{SCENE_TROPHY, true}}) {
        showOn(c.scene);
        EXPECT_EQ(hud_->isVisible(), c.shown) << "scene " << c.scene;
    }
}

// The click is requested before the switch changes, and the counts prove it. Opening the settings
// gives 1, turning sound off is still audible and gives 2, and turning it on is requested while
// muted and stays at 2. Clicking after the switch would give 1 and then 2.
TEST_F(Hud, MusicButtonClicksBeforeItSwitches) {
    LumoSoundManager* sound = LumoSoundManager::getInstance();
    tapItem("mainbtn_set_on");
    frames(30);
    tapItem("mainbtn_music_on");
    EXPECT_EQ(played("click_btn.mp3"), 2) << "turning sound off is heard";
    EXPECT_FALSE(sound->isSoundOn());
    EXPECT_FALSE(visible("mainbtn_music_on"));
    EXPECT_TRUE(visible("mainbtn_music_off"));

    tapItem("mainbtn_music_off");
    EXPECT_EQ(played("click_btn.mp3"), 2) << "turning sound on is silent";
    EXPECT_TRUE(sound->isSoundOn());
    EXPECT_TRUE(visible("mainbtn_music_on"));
    EXPECT_FALSE(visible("mainbtn_music_off"));
    EXPECT_TRUE(hud_->isSetOn()) << "a button tap is not a tap outside";
}

// Places relative to the main menu's origin M, in steps d of the settings button's width plus
// the margin: x = M.x + dx * d, y = M.y + dy * d + c.
struct Place {
    // dx and dy count steps of d, while c is a fixed offset in world units. {0, -2, -20} means x =
    // M.x and y = M.y - 2d - 20.
    float dx, dy, c;
};
struct PlaceCase {
    const char* name;
    Place in, out;
};
// Folding out moves home one step right, which pushes collect from 1 to 2. Music, save and common
// take steps 1 to 3 downwards, so the map button and the two views below it each move down by
// three steps.
const PlaceCase kPlaces[] = {
    {"mainbtn_set_on", {0, 0, 0}, {0, 0, 0}},  {"mainbtn_home", {0, 0, 0}, {1, 0, 0}},
    {"mainbtn_collect", {1, 0, 0}, {2, 0, 0}}, {"mainbtn_music_on", {0, 0, 0}, {0, -1, 0}},
    {"mainbtn_save", {0, 0, 0}, {0, -2, 0}},   {"mainbtn_common", {0, 0, 0}, {0, -3, 0}},
    {"mainbtn_map", {0, -1, 0}, {0, -4, 0}},   {"moregames", {0, -2, -20}, {0, -5, -20}},
    {"minigame", {0, -3, -40}, {0, -6, -40}},
};

TEST_F(Hud, ButtonsFoldToTheirPlacesAt1024x680) {
    eng::Node* moreGames = childOf<MoreGamesBtnView>(hud_);
    eng::Node* miniGame = childOf<MiniGameView>(hud_);
    ASSERT_NE(moreGames, nullptr);
    ASSERT_NE(miniGame, nullptr);
    // The two views are found by type, so their names in the table are aliases resolved here;
    // other names are looked up in the HUD.
    auto node = [&](const std::string& name) {
        return name == "moregames" ? moreGames : name == "minigame" ? miniGame : item(name);
    };
    eng::Node* setOn = item("mainbtn_set_on");
    const float w = setOn->getContentSize().width;
    const float d = w + 10;
    // With a button width of 80, for example, M would be (50, 520) and d would be 90, putting
    // collect at x = 140 folded in and 230 folded out.
    const eng::Vec2 M{w / 2 + 10, 680 - 160};
    EXPECT_EQ(setOn->getWorldPosition(), M);
    auto check = [&](bool out) {
        for (const PlaceCase& c : kPlaces) {
            const Place p = out ? c.out : c.in;
            const eng::Vec2 at = node(c.name)->getWorldPosition();
            // Places reached through an animation are compared with a small tolerance, and the
            // rotation check below makes sure that no button is left turned.
            EXPECT_NEAR(at.x, M.x + p.dx * d, 0.01f) << c.name << (out ? " out" : " in");
            EXPECT_NEAR(at.y, M.y + p.dy * d + p.c, 0.01f) << c.name << (out ? " out" : " in");
            EXPECT_EQ(node(c.name)->getRotation(), 0) << c.name;
        }
    };
    check(false);
    tapItem("mainbtn_set_on");
    frames(30);
    check(true);

    const float nextW = hud_->getNextBtn()->getContentSize().width;
    // Next keeps a margin of 10 to the right edge, and Last is placed a full Next width further
    // left. If both were 80 wide, their x would be 974 and 894.
    EXPECT_EQ(hud_->getNextBtn()->getWorldPosition(), (eng::Vec2{1024 - (nextW / 2 + 10), 520}));
    EXPECT_EQ(
        hud_->getLastBtn()->getWorldPosition(),
        (eng::Vec2{1024 - (hud_->getLastBtn()->getContentSize().width / 2 + 10 + nextW), 520}));

    // Without the map button the two views close the gap.
    hud_->getMapBtn()->setVisible(false);
    // The map button is hidden before folding, because the places are checked after a fresh fold
    // in each direction. Both views end one step d higher than in the table: -d - 20 instead of
    // -2d - 20 for the first one folded in.
    hud_->onSetOff(nullptr);
    frames(30);
    EXPECT_NEAR(moreGames->getWorldPosition().y, M.y - d - 20, 0.01f);
    EXPECT_NEAR(miniGame->getWorldPosition().y, M.y - 2 * d - 40, 0.01f);
    hud_->onSetOn(nullptr);
    frames(30);
    EXPECT_NEAR(moreGames->getWorldPosition().y, M.y - 4 * d - 20, 0.01f);
    EXPECT_NEAR(miniGame->getWorldPosition().y, M.y - 5 * d - 40, 0.01f);
}

TEST_F(Hud, FoldingOutOvershootsAndFoldingInPullsBack) {
    eng::Node* save = item("mainbtn_save");
    const float start = save->getWorldPosition().y;
    tapItem("mainbtn_set_on");
    float lowest = start;
    // Stepped one frame at a time because the overshoot is gone once the button settles. Folding
    // out moves down, so the lowest y is the furthest point reached.
    for (int i = 0; i < 30; ++i) {
        frames(1);
        lowest = std::min(lowest, save->getWorldPosition().y);
    }
    const float target = save->getWorldPosition().y;
    EXPECT_LT(lowest, target - 1) << "no overshoot on the way out";

    hud_->onSetOff(nullptr);
    // Three frames, or 0.05 s, catch the start of the fold: the button first dips below its
    // resting place before it turns back up.
    frames(3);
    EXPECT_LT(save->getWorldPosition().y, target) << "folding in went straight home";
    frames(30);
    EXPECT_NEAR(save->getWorldPosition().y, start, 0.01f);
}

TEST_F(Hud, SaveCommonAndCollectOpenTheirPages) {
    // The banner has to be showing first, otherwise hiding it and bringing it back could not be
    // told apart from doing nothing.
    LumoSDKManager::showBanner();
    tapItem("mainbtn_set_on");
    frames(30);
    tapItem("mainbtn_save");
    LumoUiLayer* ui = LumoUiLayer::getInstance();
    ASSERT_NE(childOf<PrintScreenView>(ui), nullptr);
    EXPECT_FALSE(LumoData::getInstance()->getBannerVisible()) << "the popup hides the banner";
    frames(30);
    tap({700, 300});
    EXPECT_NE(childOf<PrintScreenView>(ui), nullptr) << "only its close button closes it";
    tap(childOf<PrintScreenView>(ui)->getUINode()->getChildByName("close")->getWorldPosition());
    EXPECT_EQ(childOf<PrintScreenView>(ui), nullptr);
    EXPECT_TRUE(LumoData::getInstance()->getBannerVisible());
    // Had the tap beside the popup got to the HUD, it would have counted as a tap outside and
    // folded the settings in.
    EXPECT_TRUE(hud_->isSetOn()) << "the popup took the tap";

    tapItem("mainbtn_common");
    EXPECT_EQ(calls("showCommon"), 1);
    // One click for each HUD button tapped so far: settings, save and common.
    EXPECT_EQ(played("click_btn.mp3"), 3);

    const long cheers = played("hecai.mp3");
    tapItem("mainbtn_collect");
    ASSERT_NE(childOf<CollectionView>(ui), nullptr);
    int balloons = 0;
    for (eng::Node* child : hud_->getChildren()) {
        auto* sprite = dynamic_cast<eng::Sprite*>(child);
        // The balloons are direct children of the HUD and are recognised by their image file, as
        // other sprites may hang there too.
        if (sprite && sprite->getImageFile().find("qiu") != std::string::npos) ++balloons;
    }
    EXPECT_EQ(balloons, 8);
    EXPECT_EQ(played("hecai.mp3"), cheers + 1);
    frames(1);
    tap(childOf<CollectionView>(ui)->getUINode()->getChildByName("close")->getWorldPosition());
    EXPECT_EQ(childOf<CollectionView>(ui), nullptr) << "close closes the album";
    // Covers the whole test: neither the button taps nor those on and beside the popups reached
    // the screen underneath.
    EXPECT_EQ(screen_->began, 0);
}

TEST_F(Hud, ShowingNextOrLastSparklesAndChimes) {
    for (bool next : {true, false}) {
        eng::Node* button = next ? hud_->getNextBtn() : hud_->getLastBtn();
        // Both counts are taken anew in each round, since the trace still holds the sparkle and
        // chime of the round before.
        const std::size_t sparkles = traced("particle").size();
        const long chimes = played("lingling.mp3");
        next ? hud_->onNextVisible(true) : hud_->onLastVisible(true);
        EXPECT_TRUE(button->isVisible());
        std::vector<nlohmann::json> particles = traced("particle");
        // Stops the test unless exactly one particle event was added, so `back()` below is valid
        // and is the new one.
        ASSERT_EQ(particles.size(), sparkles + 1) << (next ? "next" : "last");
        EXPECT_EQ(particles.back().value("file", ""), "xiaoxing.plist");
        EXPECT_EQ(played("lingling.mp3"), chimes + 1);
        next ? hud_->onNextVisible(false) : hud_->onLastVisible(false);
        EXPECT_FALSE(button->isVisible());
        EXPECT_EQ(traced("particle").size(), sparkles + 1) << "hiding sparkled";
    }
}

// ---- ending a step ----------------------------------------------------------------------------

struct StepCase {
    int scene;
    int next;  // where Next goes
};
// Builds the test name from the scene number. Names within a suite must be unique, so a scene can
// appear once per suite.
std::string sceneName(const ::testing::TestParamInfo<StepCase>& info) {
    return "Scene" + std::to_string(info.param.scene);
}
// What ctest shows of a case: plain words, the same in every build.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.scene << " -> " << c.next;
}

class HudNext : public Hud, public ::testing::WithParamInterface<StepCase> {};

TEST_P(HudNext, StepEndShowsForTwoAndAHalfSecondsThenGoesOn) {
    const StepCase c = GetParam();
    showOn(c.scene);
    hud_->onNextVisible(true);
    const long asked = scenesAsked();
    tapItem("mainbtn_next");
    EXPECT_FALSE(hud_->getNextBtn()->isVisible());
    ASSERT_NE(childOf<StepEndView>(LumoMainLayer::getInstance()), nullptr);
    EXPECT_EQ(played("hecai.mp3"), 2) << "the view and the HUD both cheer";
    // 149 frames are about 2.48 s and the two further down make 2.52 s, so the switch is pinned
    // between them. Changing either number loosens or breaks the 2.5 s check.
    frames(149);
    EXPECT_EQ(scenesAsked(), asked) << "switched before 2.5 s";
    tap({700, 300});
    EXPECT_EQ(screen_->began, 0) << "the step end let a touch through";
    frames(2);
    // The count matters as well as the scene: from the map, Next leads to the map again, so
    // currentScene alone could not show that a switch was asked for.
    ASSERT_EQ(scenesAsked(), asked + 1);
    EXPECT_EQ(LumoScreenManager::getInstance()->currentScene, c.next);
}

const StepCase kNextCases[] = {{SCENE_MAP, SCENE_MAP},
                               {SCENE_PLAYGROUND, SCENE_MAP},
                               {SCENE_HAIYANGQIU, SCENE_PLAYGROUND},
                               {SCENE_MUMA, SCENE_PLAYGROUND},
                               {SCENE_SHADUI, SCENE_PLAYGROUND},
                               {SCENE_SHUIGUO, SCENE_MAP},
                               {SCENE_YUNDONG, SCENE_MAP},
                               {SCENE_DRESS, SCENE_SHOW},
                               {SCENE_SHOW, SCENE_MAP},
                               {SCENE_TROPHY, SCENE_MAP}};

INSTANTIATE_TEST_SUITE_P(EveryScreen, HudNext, ::testing::ValuesIn(kNextCases), sceneName);

// Every screen the HUD shows over has its case above: a new one is asked where its Next leads.
TEST(HudNextCases, CoverEveryScreenWithTheHud) {
    std::vector<int> withHud, cases;
    for (const LumoScreen& screen : screenTable())
        if (screen.hud) withHud.push_back(screen.number);
    for (const StepCase& c : kNextCases)
        cases.push_back(c.scene);
    // Order is ignored but the number of occurrences is not, so a missing screen, a surplus one
    // and a duplicate case all fail.
    EXPECT_THAT(cases, ::testing::UnorderedElementsAreArray(withHud));
}

class HudLast : public Hud, public ::testing::WithParamInterface<StepCase> {};

// `next` is where Last goes; 0: nowhere.
TEST_P(HudLast, GoesBackFromTheShowOnly) {
    const StepCase c = GetParam();
    showOn(c.scene);
    // Both buttons are shown though just Last is tapped, so that the checks below prove the tap
    // hides the pair.
    hud_->onNextVisible(true);
    hud_->onLastVisible(true);
    const long asked = scenesAsked();
    tapItem("mainbtn_last");
    EXPECT_FALSE(hud_->getNextBtn()->isVisible());
    EXPECT_FALSE(hud_->getLastBtn()->isVisible());
    // The step end appears even for the cases where Last leads nowhere; the difference shows after
    // 2.5 s, when no scene is asked for and currentScene keeps its value.
    EXPECT_NE(childOf<StepEndView>(LumoMainLayer::getInstance()), nullptr);
    frames(149);
    EXPECT_EQ(scenesAsked(), asked);
    frames(2);
    EXPECT_EQ(scenesAsked(), asked + (c.next ? 1 : 0));
    EXPECT_EQ(LumoScreenManager::getInstance()->currentScene, c.next ? c.next : c.scene);
}

// One case where Last goes back and two where it does not, including the very screen that the
// first case returns to.
INSTANTIATE_TEST_SUITE_P(FromShowAndElsewhere, HudLast,
                         ::testing::Values(StepCase{SCENE_SHOW, SCENE_DRESS},
                                           StepCase{SCENE_DRESS, 0}, StepCase{SCENE_MUMA, 0}),
                         sceneName);

}  // namespace
}  // namespace lumo::test
