/*
 * Checks the map and the playground: which nodes take a tap, which screen each one leads to and
 * when, and how the clouds and ride pulses move. The MapScreens tests launch the game and change
 * screens through the router, so a tap can be followed to the new screen number. The pulse and
 * layout tests work without the router, on views in a bare scene or on layout files directly.
 * Steps and rides are compared with the screen table, so a new row fails a test until a case
 * covers it. Most timing checks look just before and just after the expected moment, with 60
 * frames to the second.
 */
#include <gmock/gmock.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoScreenManager.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/layout/LayoutReader.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/Menu.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"
#include "scenes/MapManager.h"
#include "scenes/MapView.h"
#include "scenes/ScreenTable.h"
#include "tests/engine/log_capture.h"

namespace lumo::test {
namespace {

// The game launched and then switched straight to a screen, as the router does.
class MapScreens : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        launch();
    }
    // Switches to a screen, lets one frame pass and returns its view. The result is null when the
    // view on the main layer is not of the type asked for, so callers assert on it.
    template <typename View>
    View* enter(int scene) {
        LumoScreenManager::getInstance()->changeScene(scene, false);
        frames(1);
        return dynamic_cast<View*>(LumoMainLayer::getInstance()->getUINode());
    }
    // The router's number of the current screen. It can change before the new screen's view is in
    // place, so reaching a number does not prove that the view exists.
    int scene() const { return LumoScreenManager::getInstance()->currentScene; }
};

TEST_F(MapScreens, EveryStepAndTheCupLookOpenAndLeadToTheirScreen) {
    // The saved data does not mark map 2 as open, so the full-colour look checked below cannot
    // come from saved progress.
    ASSERT_FALSE(MapManager::getInstance()->getMap(2).open) << "not a fresh install";
    struct Case {
        const char* name;
        int tag;  // -1: by name alone
        int screen;
    };
    // The number at the end is the screen the node must lead to; for the steps it is not the tag
    // itself.
    const Case cases[] = {{"step", 1, 4},  {"step", 2, 8},  {"step", 3, 9},
                          {"step", 4, 10}, {"step", 5, 11}, {"jiangbei", -1, 12}};
    std::vector<int> tableSteps, caseSteps;
    // A mapStep of 0 marks a screen that is no step on the map, so it is left out of the
    // comparison.
    for (const LumoScreen& screen : screenTable())
        if (screen.mapStep) tableSteps.push_back(screen.mapStep);
    for (const Case& c : cases)
        if (c.tag > 0) caseSteps.push_back(c.tag);
    EXPECT_THAT(caseSteps, testing::UnorderedElementsAreArray(tableSteps)) << "a step untested";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.tag));
        // The previous case has left the map, so each case enters it again and looks its node up
        // in the new view.
        MapView* map = enter<MapView>(3);
        ASSERT_NE(map, nullptr);
        eng::Node* node = c.tag < 0
                              ? map->getUINode()->getChildByName(c.name)
                              : map->getUINode()->getChildByName("step")->getChildByTag(c.tag);
        ASSERT_NE(node, nullptr);
        // A step counts as open by its look when it is drawn fully opaque and in plain white; a
        // darker tint would mean it is greyed out.
        eng::DisplayedColor look = node->getDisplayedColor();
        EXPECT_TRUE(node->isVisible());
        EXPECT_EQ(look.opacity, 255);
        EXPECT_EQ((std::array<int, 3>{look.color.r, look.color.g, look.color.b}),
                  (std::array<int, 3>{255, 255, 255}))
            << "greyed";
        tap(centre(node));
        // The choice is recorded by the tap itself, before any frame runs.
        EXPECT_EQ(map->getClickNode(), node);
        frames(39);  // 0.65 s: bounce and wait still running
        EXPECT_EQ(scene(), 3);
        // 44 frames, 0.73 s, after the tap; the change of screen must fall between the two checks.
        frames(5);
        EXPECT_EQ(scene(), c.screen);
    }
}

TEST_F(MapScreens, ANodeMissingAgainAndAgainIsLoggedOnceAndCountedWhenTheScreenChanges) {
    MapView* map = enter<MapView>(3);
    ASSERT_NE(map, nullptr);
    // Capturing starts only after the map is up, so the comparison of the whole list below is not
    // disturbed by lines from loading.
    eng::test::LogCapture log;
    for (int i = 0; i < 51; ++i)
        EXPECT_EQ(LumoReaderManager::getNode(map->getUINode(), "step/nope", "ditu.csb"), nullptr);
    const std::string line = "layout \"ditu.csb\": missing node \"step/nope\"";
    EXPECT_EQ(log.lines, std::vector<std::string>{line});
    // Leaving the map is what brings out the count; until then the 51 lookups have produced one
    // line.
    enter<LumoBaseView>(4);
    EXPECT_THAT(log.lines, testing::Contains(line + " (seen 51 times)"));
    // The line with the count is a different string, so an equal line found twice would mean that
    // the message itself was repeated.
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), line), 1);
}

TEST_F(MapScreens, TakesOneChoicePerVisitAndIgnoresTapsBesideTheSteps) {
    MapView* map = enter<MapView>(3);
    ASSERT_NE(map, nullptr);
    eng::Node* steps = map->getUINode()->getChildByName("step");
    // A tap that hits no step must leave the choice open, or the tap on step 1 below would be
    // refused.
    tap({980, 40});  // bare lawn
    EXPECT_EQ(map->getClickNode(), nullptr);
    tap(centre(steps->getChildByTag(1)));
    // 0.2 s after the first tap the map is still up, so the next two taps reach nodes that would
    // otherwise take them.
    frames(12);  // during the bounce
    tap(centre(steps->getChildByTag(2)));
    tap(centre(map->getUINode()->getChildByName("jiangbei")));
    EXPECT_EQ(map->getClickNode(), steps->getChildByTag(1));
    std::vector<nlohmann::json> sparkles = traced("particle");
    // Counts only the sparkle file of an accepted choice, over all four taps: the one beside the
    // steps and the two late ones must add none.
    EXPECT_EQ(std::count_if(sparkles.begin(), sparkles.end(),
                            [](const nlohmann::json& e) { return e["file"] == "xiaoxing.plist"; }),
              1)
        << "a refused tap sparkled";
    // 52 frames, 0.87 s, after the accepted tap: the number has changed, and to step 1's screen,
    // not to that of a later tap.
    frames(40);
    EXPECT_EQ(scene(), 4);
    frames(70);  // the transition has built the playground, not a second screen
    EXPECT_EQ(scene(), 4);
    EXPECT_NE(dynamic_cast<PlaygroundView*>(LumoMainLayer::getInstance()->getUINode()), nullptr);
}

TEST_F(MapScreens, CloudsCrossInOppositeDirectionsAndStartOver) {
    // Calls the router directly because enter() runs a frame, which would move the clouds before
    // their starting points are read.
    LumoScreenManager::getInstance()->changeScene(3, false);
    auto* map = dynamic_cast<MapView*>(LumoMainLayer::getInstance()->getUINode());
    ASSERT_NE(map, nullptr);
    eng::Node* yun1 = map->getUINode()->getChildByName("yun1");
    eng::Node* yun2 = map->getUINode()->getChildByName("yun2");
    const eng::Vec2 p1 = yun1->getPosition(), p2 = yun2->getPosition();
    // The checks below rely on "yun1" starting well to the left of "yun2"; the signs of the
    // expected moves follow from it.
    ASSERT_GT(p2.x - p1.x, 100);
    // 24.1 s are 1446 frames, so a quarter is about 362.
    frames(362);  // a quarter of the 24.1 s crossing
    EXPECT_NEAR(yun1->getPositionX(), p1.x + (p2.x - p1.x) / 4, 2);
    EXPECT_NEAR(yun2->getPositionX(), p2.x - (p2.x - p1.x) / 4, 2);
    // This is frame 1477; the crossing ends at 1446 and the rest at 1536. Both clouds are back at
    // their own starting points, so they jump back and do not return by drifting the other way.
    frames(1085 + 30);  // past the crossing, inside the 1.5 s rest
    EXPECT_NEAR(yun1->getPositionX(), p1.x, 0.01);
    EXPECT_NEAR(yun2->getPositionX(), p2.x, 0.01);
    // Frame 1567, about half a second into the second crossing.
    frames(90);  // moving again
    EXPECT_GT(yun1->getPositionX(), p1.x + 5);
    EXPECT_LT(yun2->getPositionX(), p2.x - 5);
}

TEST_F(MapScreens, PlaygroundOffersNextOnlyOnceAllThreeRidesWereVisited) {
    struct Case {
        bool qiu, muma, shadui, next;
    };
    // No ride, each pair of rides, then all three. The pairs show that a single missing ride,
    // whichever it is, keeps Next hidden.
    const Case cases[] = {{false, false, false, false},
                          {true, true, false, false},
                          {true, false, true, false},
                          {false, true, true, false},
                          {true, true, true, true}};
    LumoData* data = LumoData::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.qiu << c.muma << c.shadui);
        // The flags are set before the screen is entered, so that they are in place when the view
        // starts and Next is decided.
        data->setGameQiu(c.qiu);
        data->setGameMuMa(c.muma);
        data->setGameShaDui(c.shadui);
        ASSERT_NE(enter<PlaygroundView>(4), nullptr);
        EXPECT_EQ(LumoButtonLayer::getInstance()->getNextBtn()->isVisible(), c.next);
    }
}

TEST_F(MapScreens, RidesOpenTheirScreenAfterTheirPulseAndTapsBesideThemDoNothing) {
    struct Case {
        const char* ride;
        int screen;
    };
    const Case cases[] = {{"muma", 6}, {"haiyangqiu", 5}, {"shadui", 7}};
    std::vector<std::string> tableRides, caseRides;
    // A ridePulse below 0 marks a screen that is no ride; 0 is a valid value, hence the comparison
    // with >=.
    for (const LumoScreen& screen : screenTable())
        if (screen.ridePulse >= 0) tableRides.push_back(screen.name);
    for (const Case& c : cases)
        caseRides.push_back(c.ride);
    EXPECT_THAT(caseRides, testing::UnorderedElementsAreArray(tableRides)) << "a ride untested";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ride);
        PlaygroundView* playground = enter<PlaygroundView>(4);
        ASSERT_NE(playground, nullptr);
        frames(31);  // past the sound throttle's first half second
        // Sounds from entering the screen may already be in the record, so the tap beside the
        // rides is judged by an unchanged count.
        std::size_t soundsBefore = soundsPlayed().size();
        tap({512, 40});  // beside the rides
        // A full second, longer than an accepted tap needs to change the screen.
        frames(60);
        EXPECT_EQ(scene(), 4);
        EXPECT_EQ(soundsPlayed().size(), soundsBefore);
        eng::Node* ride = playground->getUINode()->getChildByName("gk")->getChildByName(c.ride);
        tap(centre(ride));
        EXPECT_THAT(soundsPlayed(), testing::Contains(testing::HasSubstr("anniuA.mp3")));
        frames(34);  // 0.57 s
        EXPECT_EQ(scene(), 4);
        // 38 frames, 0.63 s, after the tap; together with the check at 34 this brackets the end of
        // the pulse.
        frames(4);
        EXPECT_EQ(scene(), c.screen);
    }
}

// The pulse without the router: a view in a bare scene, so no one else draws random numbers.
using PlaygroundPulse = LumoTest;

// Predicts the draws with the same seed and the same expression, then lets the view draw them
// itself and compares second by second. It holds only while the view takes one random number per
// second and nothing else draws in between.
TEST_F(PlaygroundPulse, EachSecondOneDrawPicksTheRideThatPulses) {
    eng::Scene* scene = eng::Scene::create();
    director_->runWithScene(scene);
    constexpr long kSeed = 3;
    constexpr int kSeconds = 12;
    std::vector<long> draws;
    srand48(kSeed);
    for (int i = 0; i < kSeconds; ++i)
        draws.push_back(lrand48() % 10);
    // The rides are the table's: a new one is played here too, and the seed must cover it.
    std::vector<const LumoScreen*> rides;
    std::vector<long> rideDraws;
    for (const LumoScreen& screen : screenTable()) {
        if (screen.ridePulse < 0) continue;
        rides.push_back(&screen);
        rideDraws.push_back(screen.ridePulse);
        // Each ride's number must come up within the twelve draws, or the loop below would never
        // see that ride pulse. A ride added to the table may therefore need another seed.
        ASSERT_THAT(draws, testing::Contains(screen.ridePulse))
            << "seed does not cover " << screen.name;
    }
    ASSERT_THAT(rides, testing::SizeIs(testing::Ge(3u))) << "the carousel, ball pool, sand pile";
    // At least one draw must match no ride, so that a second in which nothing pulses is covered
    // too.
    ASSERT_THAT(draws, testing::Contains(testing::Not(testing::AnyOfArray(rideDraws))))
        << "seed never draws a quiet second";

    // Seeding again rewinds the sequence that was read above, so the view's first draw equals
    // draws[0].
    srand48(kSeed);
    PlaygroundView* playground = PlaygroundView::create();
    scene->addChild(playground);
    eng::Node* gk = playground->getUINode()->getChildByName("gk");
    // The nodes are then looked at 60 frames apart, each time in the middle of a pulse, where the
    // scale peaks at 1.2.
    frames(1 + 30);  // the first draw comes with the first frame; look in mid-pulse
    for (int second = 0; second < kSeconds; ++second) {
        for (const LumoScreen* ride : rides) {
            SCOPED_TRACE(testing::Message() << "second " << second << " " << ride->name);
            eng::Node* node = gk->getChildByName(ride->name);
            ASSERT_NE(node, nullptr);
            float scale = node->getScale();
            // Only the ride whose number was drawn may be enlarged; the others must be at exactly
            // their normal size.
            if (draws[second] == ride->ridePulse)
                EXPECT_NEAR(scale, 1.2f, 0.02f);
            else
                EXPECT_FLOAT_EQ(scale, 1.0f);
        }
        frames(60);
    }
}

// Every node the screens look up exists where a finger can reach it, and the animated layouts
// carry their timelines.
using MapLayouts = LumoTest;

TEST_F(MapLayouts, LookedUpNodesExistOnScreenAndAnimatedFilesHaveTimelines) {
    struct Case {
        const char* file;
        std::vector<std::string> paths;  // "name" or "name#tag", one level at a time
        bool timeline;
    };
    const Case cases[] = {
        {"ditu.csb",
         {"step/step#1", "step/step#2", "step/step#3", "step/step#4", "step/step#5", "jiangbei",
          "yun1", "yun2"},
         true},
        {"ditu_bj.csb", {}, true},
        {"1_xuanze.csb", {"gk/muma", "gk/haiyangqiu", "gk/shadui"}, false},
        {"1_xuanze_bj.csb", {}, false},
        {"youlechangaction.csb", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        eng::Node* root = eng::LayoutReader::load(c.file);
        EXPECT_GT(root->getChildrenCount(), 0u);
        // Checked both ways: a file listed without a timeline fails as well if it turns out to
        // have one.
        EXPECT_EQ(eng::LayoutReader::loadTimeline(c.file) != nullptr, c.timeline);
        for (const std::string& path : c.paths) {
            SCOPED_TRACE(path);
            eng::Node* node = root;
            std::size_t start = 0;
            // Walks the path one part at a time and stops early when a part is not found. For
            // "step/step#2", 11 characters long, the first round takes "step" and moves start to
            // 5; the second takes "step#2" and sets start to 12, which ends the loop.
            while (node && start <= path.size()) {
                std::size_t end = path.find('/', start);
                std::string step = path.substr(start, end - start);
                std::size_t hash = step.find('#');
                eng::Node* next = nullptr;
                // Children can share a name, as the steps do, so the search goes over all of them
                // and compares the tag too when the path gives one.
                for (eng::Node* child : node->getChildren())
                    if (child->getName() == step.substr(0, hash) &&
                        (hash == std::string::npos ||
                         child->getTag() == std::stoi(step.substr(hash + 1)))) {
                        next = child;
                        break;
                    }
                node = next;
                // find() returns npos for the last part; going one past the end then stops the
                // loop, as adding 1 to npos would wrap round to 0.
                start = end == std::string::npos ? path.size() + 1 : end + 1;
            }
            ASSERT_NE(node, nullptr);
            eng::Rect box = node->getBoundingBox();
            // The bounding box is in the parent's coordinates, so its corners are converted
            // through the parent and not through the node.
            eng::Vec2 low = node->getParent()->toWorldSpace(box.origin);
            eng::Vec2 high = node->getParent()->toWorldSpace(
                {box.origin.x + box.size.width, box.origin.y + box.size.height});
            EXPECT_GT(box.size.width, 0);
            EXPECT_GE(low.x, 0);
            EXPECT_GE(low.y, 0);
            EXPECT_LE(high.x, 1024);
            EXPECT_LE(high.y, 680);
        }
    }
}

TEST_F(MapLayouts, ScreensWithoutTheirNodesSayWhichAndRefuseTouches) {
    std::filesystem::path art = dir_ / "art";
    std::filesystem::create_directories(art);
    // The two layouts keep only their containers, "step" and "gk", so the lookups get past the
    // first level and fail at the nodes inside.
    std::ofstream(art / "ditu.layout.json") << R"({"nodes": [{"name": "step"}]})";
    std::ofstream(art / "1_xuanze.layout.json") << R"({"nodes": [{"name": "gk"}]})";
    eng::FileUtils& files = eng::FileUtils::getInstance();
    files.reset();
    // The folder with the two cut-down layouts comes first and the real assets are fallbacks, so
    // everything else still loads as usual.
    files.setResourceRoot(art.string());
    files.addFallbackRoot(LUMO_ASSETS_DIR);
    files.addFallbackRoot(LUMO_GENERATED_ASSETS_DIR);
    for (const char* path : {"common", "sound", "particle"})
        files.addSearchPath(path);
    std::vector<std::string> lines;
    eng::LogSink previous =
        eng::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    eng::Scene* scene = eng::Scene::create();
    director_->runWithScene(scene);
    MapView* map = MapView::create();
    ASSERT_NE(map, nullptr);
    scene->addChild(map);
    scene->addChild(PlaygroundView::create());
    frames(2);
    for (eng::Vec2 at : {eng::Vec2{512, 340}, eng::Vec2{270, 220}, eng::Vec2{560, 470}})
        tap(at);
    // One second is longer than an accepted tap takes to change the screen, so a choice made by
    // mistake would show in the checks.
    frames(60);
    eng::setLogSink(previous);
    EXPECT_EQ(map->getClickNode(), nullptr);
    // The game was not launched here, so the router has no screen yet and its number must still be
    // 0.
    EXPECT_EQ(LumoScreenManager::getInstance()->currentScene, 0);
    for (const char* missing : {"layout \"ditu.csb\": missing node \"jiangbei\"",
                                "layout \"ditu.csb\": missing node \"yun1\"",
                                "layout \"1_xuanze.csb\": missing node \"gk/muma\""})
        EXPECT_THAT(lines, testing::Contains(testing::HasSubstr(missing)));
}

}  // namespace
}  // namespace lumo::test
