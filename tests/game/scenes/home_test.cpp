// The title screen's touch rules (buttons out of reach until they have grown in, Start taken
// once), the more-games panel and button, and the layouts and particle files they name.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/LumoLayers.h"
#include "app/LumoScreenManager.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/ParticleSystem.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"
#include "scenes/HomeView.h"
#include "scenes/MoreGamesView.h"

namespace lumo::test {
namespace {

// Collects log lines while it lives.
class LogCapture {
public:
    // The sink keeps a pointer to this object, so a capture must stay where it was built for as
    // long as it is installed.
    LogCapture() {
        previous_ = eng::setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    // Puts back the sink that was there before, so captures can be nested if they end in reverse
    // order.
    ~LogCapture() { eng::setLogSink(previous_); }
    std::vector<std::string> lines;

private:
    eng::LogSink previous_;
};

// ---- the title screen as the router builds it -----------------------------------------------

class HomeScreen : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        launch();
        // Waits up to 600 frames, 10 s, for the router to get from the logo to Home, and stops at
        // the first frame that has it. That frame is time zero for at().
        for (int i = 0; i < 600 && !home(); ++i)
            frames(1);
        ASSERT_NE(home(), nullptr) << "Home was never built";
    }
    // Null whenever the main layer shows some other view. ui() and panel() go through it
    // unchecked, so they need Home to be up.
    HomeView* home() const {
        return dynamic_cast<HomeView*>(LumoMainLayer::getInstance()->getUINode());
    }
    eng::Node* ui(const char* name) const { return home()->getUINode()->getChildByName(name); }
    // Finds the view by type among Home's direct children, and gives null if there is none.
    MoreGamesView* panel() const {
        for (eng::Node* child : home()->getChildren())
            if (auto* view = dynamic_cast<MoreGamesView*>(child)) return view;
        return nullptr;
    }
    /// Steps on to `seconds` after Home was built.
    void at(float seconds) {
        // Rounds to the nearest frame: 0.25 s is frame 15.
        int target = static_cast<int>(std::lround(seconds * 60));
        // Time cannot run backwards, so a table of cases must be sorted. The assertion leaves at()
        // but not the test that called it.
        ASSERT_GE(target, frame_) << "cases out of time order";
        frames(target - frame_);
        frame_ = target;
    }
    // Moves on from the time reached so far. frame_ follows at() and wait() alone, so calling
    // frames() directly in a test would put the two out of step.
    void wait(float seconds) { at(static_cast<float>(frame_) / 60 + seconds); }
    // A finger where the node is laid out, off its anchor point: a node at scale 0 has a box of
    // no size there.
    void tapPlaceOf(const char* name) { tap(ui(name)->getWorldPosition() + eng::Vec2{14, 9}); }
    // Counts bursts of the Start button's particle file since launch, one for each time a tap on
    // Start was accepted. Events without a file count as no match.
    long startsTaken() const {
        long n = 0;
        for (const nlohmann::json& event : traced("particle"))
            n += event.value("file", "") == "xiaoxing.plist";
        return n;
    }
    // In these tests 2 is Home and 3 is the map.
    int scene() const { return LumoScreenManager::getInstance()->currentScene; }

    int frame_ = 0;
};

TEST_F(HomeScreen, StartAndCommonAreOutOfReachUntilTheyGrowInButMoreGamesIsNot) {
    struct Case {
        float at;
        const char* node;
        const char* java;  // null: Start, which goes to the map instead
        bool hits;
    };
    // Sorted by time, with room for the wait after each tap: Start at 0.1 s ends at 0.35 s, before
    // the next case at 0.4 s. The Start tap that works comes last, because it leaves Home.
    const Case cases[] = {
        {0.1f, "start", nullptr, false},     {0.4f, "common", "onCommon", false},
        {0.5f, "moregame", "onMore", true},  {0.7f, "start", nullptr, false},
        {1.5f, "common", "onCommon", false}, {2.4f, "common", "onCommon", true},
        {2.5f, "moregame", "onMore", true},  {2.6f, "start", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.node << " at " << c.at << " s");
        at(c.at);
        ASSERT_NE(home(), nullptr) << "Home has gone";
        // A button at scale 0 has no area to hit, so its scale and the result of the tap must
        // agree.
        EXPECT_EQ(ui(c.node)->getScale() > 0, c.hits) << "scale " << ui(c.node)->getScale();
        // Calls add up over the cases, so each tap is judged by the difference.
        long before = c.java ? calls(c.java) : 0;
        tapPlaceOf(c.node);
        wait(c.java ? 0.05f : 0.25f);  // Start's bounce and its switch take 0.2 s
        if (c.java)
            EXPECT_EQ(calls(c.java) - before, c.hits ? 1 : 0);
        else
            EXPECT_EQ(scene(), c.hits ? 3 : 2);
    }
}

TEST_F(HomeScreen, CommonAndBothMoreGamesAskTheJavaSideEveryTimeAndHomeStays) {
    // By 3 s the buttons have grown in, as the case table above shows for 2.4 s and 2.6 s.
    at(3.0f);
    ASSERT_NE(panel(), nullptr);
    eng::Node* board = panel()->getUINode()->getChildByName("moregames");
    struct Case {
        const char* what;
        eng::Vec2 where;
        const char* java;
    };
    const Case cases[] = {
        {"common", ui("common")->getWorldPosition(), "onCommon"},
        {"moregame", ui("moregame")->getWorldPosition(), "onMore"},
        {"panel", board->getWorldPosition(), "onMore"},
    };
    // Kept to prove that the same view object is still up at the end, not a rebuilt Home.
    HomeView* shown = home();
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", round " << round);
            long before = calls(c.java);
            tap(c.where);
            wait(0.1f);
            EXPECT_EQ(calls(c.java) - before, 1);
        }
    }
    EXPECT_EQ(calls("onCommon"), 3);
    // Two of the three controls ask for this page, in three rounds: 2 * 3 = 6.
    EXPECT_EQ(calls("onMore"), 6);
    EXPECT_EQ(home(), shown);
    EXPECT_EQ(scene(), 2);
}

TEST_F(HomeScreen, StartBouncesOnceThenGoesToTheMapAndRefusesEveryLaterTouch) {
    at(3.0f);
    // The bounce is relative to the scale the view chose for Start, so the checks use multiples of
    // it and no fixed size.
    const float s0 = home()->getStartScale();
    ASSERT_GT(s0, 0);
    tapPlaceOf("start");
    EXPECT_EQ(startsTaken(), 1);
    EXPECT_EQ(soundsPlayed().back(), "click_btn.mp3");
    wait(0.1f);
    // 0.1 s is the top of the bounce, at 1.1 times the size; the other 0.1 s brings it back.
    EXPECT_NEAR(ui("start")->getScale(), 1.1f * s0, 1e-3f);
    // Both taps fall in the middle of the bounce and must be refused. That shows at the end, in
    // one burst and no onCommon call.
    tapPlaceOf("start");
    tapPlaceOf("common");
    wait(0.05f);
    EXPECT_EQ(scene(), 2) << "the switch waits for the end of the bounce";
    wait(0.1f);
    EXPECT_EQ(scene(), 3);
    // The scene number is already 3, yet ui() still looks through home(): Home's view has to be in
    // the main layer for this check and the two taps after it.
    EXPECT_NEAR(ui("start")->getScale(), s0, 1e-3f);
    tapPlaceOf("start");
    tapPlaceOf("moregame");
    wait(0.1f);
    EXPECT_EQ(startsTaken(), 1) << "a later tap on Start started it again";
    EXPECT_EQ(traced("scene").size(), 3u) << "logo, Home, map and nothing more";
    EXPECT_EQ(calls("onCommon"), 0);
    EXPECT_EQ(calls("onMore"), 0);
}

// ---- the more-games views on their own ------------------------------------------------------

class MoreGames : public LumoTest {
protected:
    // No launch() here: a bare scene runs, and each test adds the view it needs, so neither router
    // nor title screen takes part.
    void SetUp() override {
        LumoTest::SetUp();
        scene_ = eng::Scene::create();
        director_->runWithScene(scene_);
    }
    // A way to build one of the two views; making it inside the loop gives each pass a fresh one
    // with its clock at zero.
    struct Kind {
        const char* what;
        std::function<MoreGamesView*()> make;
    };
    const std::vector<Kind> kinds_ = {
        {"panel", [] { return MoreGamesView::create(); }},
        {"button", [] { return MoreGamesBtnView::create(); }},
    };
    eng::Scene* scene_ = nullptr;
};

// A screen below the more-games view that takes every touch the view lets through.
class Below : public LumoBaseView {
public:
    static Below* create() { return eng::makeAutoreleased<Below>(); }
    // Counts the touch, then returns true to claim it.
    bool onTouchBegan(eng::Touch*, eng::Event*) override { return ++began, true; }
    int began = 0;
};

TEST_F(MoreGames, IconsTakeTurnsInTagOrderAndTheSparkRunsRoundTheEdge) {
    for (const Kind& kind : kinds_) {
        SCOPED_TRACE(kind.what);
        MoreGamesView* view = kind.make();
        ASSERT_NE(view, nullptr);
        scene_->addChild(view);
        eng::Node* board = view->getUINode()->getChildByName("moregames");
        eng::ParticleSystem* spark = nullptr;
        // Looked up by type, as the test knows no node name for the spark.
        for (eng::Node* child : view->getUINode()->getChildren())
            if (auto* p = dynamic_cast<eng::ParticleSystem*>(child)) spark = p;
        ASSERT_NE(spark, nullptr);
        EXPECT_EQ(spark->getFile(), "moregames/anniu_gen.plist");
        const eng::Vec2 c = board->getPosition();
        // Half the size as drawn, scale included. The corners are taken evenly round the board's
        // position, which therefore has to be its middle.
        const float hw = board->getContentSize().width / 2 * board->getScaleX();
        const float hh = board->getContentSize().height / 2 * board->getScaleY();
        const eng::Vec2 corners[] = {
            {c.x - hw, c.y + hh}, {c.x + hw, c.y + hh}, {c.x + hw, c.y - hh}, {c.x - hw, c.y - hh}};
        // Two full rounds and the start of a third. At second 5, for example, the spark is at
        // corners[1] and the icon with tag 2 shows.
        for (int second = 0; second <= 8; ++second) {
            SCOPED_TRACE(testing::Message() << second << " s");
            eng::Vec2 corner = corners[second % 4];
            EXPECT_NEAR(spark->getPositionX(), corner.x, 0.5f);
            EXPECT_NEAR(spark->getPositionY(), corner.y, 0.5f);
            // Icons change on the full second, so they are read half a second away from it, where
            // one frame more or less does not matter.
            frames(30);  // into the middle of the second
            std::vector<int> shown;
            for (eng::Node* child : board->getChildren())
                if (child->getName() == "icon" && child->isVisible())
                    shown.push_back(child->getTag());
            // Compares the whole list, so two icons at once fail just as none does.
            EXPECT_EQ(shown, std::vector<int>{second % 4 + 1});
            frames(30);
        }
        // The next kind then runs in a scene without this one.
        view->removeFromParent();
    }
}

TEST_F(MoreGames, ATapOnTheControlOpensTheMorePageAndOtherTapsGoThrough) {
    for (const Kind& kind : kinds_) {
        SCOPED_TRACE(kind.what);
        Below* below = Below::create();
        MoreGamesView* view = kind.make();
        // Added first, so it lies under the view and gets just the touches that the view lets
        // through.
        scene_->addChild(below);
        scene_->addChild(view);
        eng::Node* board = view->getUINode()->getChildByName("moregames");
        long before = calls("onMore");
        tap(board->getWorldPosition());
        EXPECT_EQ(calls("onMore") - before, 1);
        EXPECT_EQ(below->began, 0) << "the screen below saw a tap on the control";
        // A point off the control: the call count stays as it was and the screen below gets its
        // first touch.
        tap({512, 400});
        EXPECT_EQ(calls("onMore") - before, 1);
        EXPECT_EQ(below->began, 1);
        view->removeFromParent();
        below->removeFromParent();
    }
}

// ---- layouts and particle files ---------------------------------------------------------------

using HomeFiles = LumoTest;

TEST_F(HomeFiles, EveryNodeTheCodeLooksUpIsLaidOutAndNothingIsReported) {
    struct Case {
        const char* file;
        std::vector<std::vector<std::string>> paths;
    };
    const std::vector<std::string> board = {"moregames"};
    // Each path is walked from the root, one name per level. The background has no paths, so it
    // just has to load with at least one child.
    const Case cases[] = {
        {"kaichang_bj.csb", {}},
        {"kaichang.csb",
         {{"start"},
          {"common"},
          {"moregame"},
          {"title"},
          {"fengche", "fengye"},
          {"baby", "gebo", "wanju"}}},
        {"moregames/moregames.csb", {board, {"moregames", "flag"}}},
        {"moregames/moregames_btn.csb", {board, {"moregames", "flag"}}},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The root joins no scene, so this reference is what keeps it alive during the checks.
        eng::RefPtr<eng::Node> root(LumoReaderManager::getNodeFromStudio(c.file, 2, 3));
        ASSERT_GT(root->getChildrenCount(), 0u) << "empty layout";
        for (const auto& path : c.paths) {
            eng::Node* node = root.get();
            std::string walked;
            for (const std::string& name : path) {
                walked += "/" + name;
                // Once a name is missing, node stays null for the rest of the path instead of
                // being followed, and walked still shows the full path in the failure.
                node = node ? node->getChildByName(name) : nullptr;
            }
            EXPECT_NE(node, nullptr) << walked;
        }
        if (std::string(c.file).find("moregames/") == 0) {
            eng::Node* panel = root->getChildByName("moregames");
            // The icons are switched by tag, so tags 1 to 4 must each belong to a node that is
            // also named "icon".
            for (int tag = 1; tag <= 4; ++tag) {
                eng::Node* icon = panel->getChildByTag(tag);
                EXPECT_TRUE(icon && icon->getName() == "icon") << "icon " << tag;
            }
        }
    }
    auto burst = eng::ParticleSystem::loadConfig("xiaoxing.plist");
    auto spark = eng::ParticleSystem::loadConfig("moregames/anniu_gen.plist");
    ASSERT_TRUE(burst && spark);
    EXPECT_GT(burst->duration, 0) << "the start burst must end";
    EXPECT_EQ(spark->duration, eng::ParticleConfig::kForever) << "the spark runs for ever";
    // Checked last, so it covers the particle files as well as the four layouts.
    EXPECT_EQ(log.lines, std::vector<std::string>{});
}

TEST_F(HomeFiles, MissingNodesAreReportedOnceAndHomeStillRuns) {
    // A resource root of its own with a title layout that lacks Start and the baby; the real
    // assets stay behind it.
    std::filesystem::path root = dir_ / "assets";
    std::filesystem::create_directories(root);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Home reads it.
    std::ofstream(root / "kaichang.layout.json")
        << R"({"nodes": [{"type": "sprite", "name": "common", "position": [90, 610],)"
           R"( "image": "kaichang_common.png"}]})";
    eng::FileUtils& files = eng::FileUtils::getInstance();
    files.setResourceRoot(root.string());
    files.addFallbackRoot(LUMO_ASSETS_DIR);
    eng::Scene* scene = eng::Scene::create();
    director_->runWithScene(scene);
    // Starts before Home is created, because that is when the missing nodes are reported.
    LogCapture log;
    HomeView* home = HomeView::create();
    ASSERT_NE(home, nullptr);
    scene->addChild(home);
    std::vector<std::string> missing;
    for (const std::string& line : log.lines)
        if (line.find("kaichang.csb") != std::string::npos) missing.push_back(line);
    // One line for each missing top node; "fengye" or "gebo" below a missing parent adds none.
    EXPECT_EQ(missing.size(), 5u) << "start, moregame, title, fengche, baby";
    // Emptied so that a line found at the end must come from running or touching the screen.
    log.lines.clear();
    frames(180);
    // Of the three points, {90, 610} is where the layout above puts "common", the one button it
    // has, hence a single onCommon call.
    for (eng::Vec2 where : {eng::Vec2{512, 250}, eng::Vec2{90, 610}, eng::Vec2{934, 610}})
        tap(where);
    EXPECT_EQ(calls("onCommon"), 1);
    EXPECT_EQ(log.lines, std::vector<std::string>{}) << "touches reported the layout again";
}

}  // namespace
}  // namespace lumo::test
