/*
 * Compares the screen table with the running game, with its own checker and with the docs. Each
 * row is opened through the router in a launched game, and its ads, HUD, Next, Last and trophy
 * rule are read from call counts and traces. Those counts run on through the whole loop, so they
 * are taken before a step and compared as differences. checkScreenTable() is also run on small
 * tables broken one way each. For the docs, between() cuts out the text between two markers and
 * the tests build the text that has to be there.
 */
#include <gmock/gmock.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoRecords.h"
#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "app/LumoScreenTable.h"
#include "engine/scene/Node.h"
#include "extras/TrophyManager.h"
#include "framework/LumoButtonLayer.h"
#include "lumo_fixture.h"
#include "scenes/ScreenTable.h"

namespace lumo::test {
namespace {

// Every row of the screen table is held to what it says: adding a screen adds its row here.
class ScreenTable : public LumoTest {
protected:
    // For None this is the total of both kinds, not zero. A difference of 0 in it therefore means
    // that no interstitial of either kind was shown.
    long interstitials(LumoInterstitial ad) const {
        switch (ad) {
            case LumoInterstitial::AdMob:
                return calls("showAdmobInterstitialAdJNI");
            case LumoInterstitial::Chartboost:
                return calls("showChartBoostJNI");
            case LumoInterstitial::None:
                break;
        }
        return calls("showAdmobInterstitialAdJNI") + calls("showChartBoostJNI");
    }
    static int current() { return LumoScreenManager::getInstance()->currentScene; }
    // Ends the step with the HUD's Next (or Last): the screens asked for as the step-end
    // balloons end, 2.5 s on (the logo asks for Home before that, on its own).
    std::vector<int> endStep(bool next) {
        LumoButtonLayer* hud = LumoButtonLayer::getInstance();
        next ? hud->onNext(nullptr) : hud->onLast(nullptr);
        // 148 frames are 2.47 s and the four after them reach 2.53 s, so the requests returned are
        // those made around the 2.5 s mark. What was traced earlier, such as the logo's own
        // change, lies before the index taken here.
        frames(148);
        const std::size_t before = traced("scene").size();
        frames(4);
        std::vector<int> asked;
        for (std::size_t i = before; i < traced("scene").size(); ++i)
            asked.push_back(traced("scene")[i]["id"]);
        return asked;
    }
};

TEST_F(ScreenTable, TheGamesTableIsSoundAndIsTheRoutersOwn) {
    EXPECT_THAT(checkScreenTable(screenTable()), testing::IsEmpty());
    // Compares addresses, not contents: the router has to use this very table and not an equal
    // copy.
    EXPECT_EQ(lumoScreens().data(), screenTable().data());
    EXPECT_EQ(lumoScreens().size(), screenTable().size());
}

TEST_F(ScreenTable, EveryRowOpensWithItsAdsAndHudAndItsNextAndLastLeadWhereItSays) {
    launch();
    for (const LumoScreen& row : screenTable()) {
        SCOPED_TRACE(row.name);
        const long banners = calls("showAdmobJNI");
        // Indexed below with int(shown), so the order here must follow the values of the
        // enumerators.
        long ads[] = {interstitials(LumoInterstitial::None), interstitials(LumoInterstitial::AdMob),
                      interstitials(LumoInterstitial::Chartboost)};
        const std::size_t screensBuilt = traced("screen").size();
        // As on the run's first visit (the logo's row has been to Home on its own).
        if (row.welcome) LumoData::getInstance()->setFirstHome(false);
        LumoScreenManager::getInstance()->changeScene(row.number, false);
        frames(1);
        ASSERT_NE(LumoMainLayer::getInstance()->getUINode(), nullptr) << "no view";
        ASSERT_EQ(traced("screen").size(), screensBuilt + 1);
        EXPECT_EQ(traced("screen").back()["id"], row.number);
        EXPECT_EQ(LumoButtonLayer::getInstance()->isVisible(), row.hud);
        EXPECT_EQ(calls("showAdmobJNI") - banners, row.banner ? 1 : 0);
        // A welcome row's first visit starts the music instead of its interstitial.
        const LumoInterstitial shown = row.welcome ? LumoInterstitial::None : row.interstitial;
        // The total says whether one ad was shown; the check after it says that it was the right
        // kind. Together they rule out the other kind.
        EXPECT_EQ(interstitials(LumoInterstitial::None) - ads[0],
                  shown == LumoInterstitial::None ? 0 : 1);
        if (shown != LumoInterstitial::None) {
            EXPECT_EQ(interstitials(shown) - ads[int(shown)], 1);
        }
        if (row.welcome) {
            EXPECT_EQ(audio_->getMusicState(), eng::SilentAudio::MusicState::kPlaying);
            LumoScreenManager::getInstance()->changeScene(row.number, false);
            // Still measured from before the first visit, which added nothing, so the second visit
            // alone makes the difference 1.
            EXPECT_EQ(interstitials(row.interstitial) - ads[int(row.interstitial)], 1)
                << "a later visit shows the interstitial";
        }

        EXPECT_THAT(endStep(true), testing::ElementsAre(row.next)) << "Next";
        // Next has led away from the screen, so it is opened again before Last is tried.
        LumoScreenManager::getInstance()->changeScene(row.number, false);
        // A last of 0 means that the row has none, and then no screen may be asked for.
        EXPECT_EQ(endStep(false), row.last ? std::vector<int>{row.last} : std::vector<int>{})
            << "Last";

        // Starts from the map so that the outcome shows in the current screen: a row with
        // trophyPopup leaves the map current while a trophy waits, another row opens.
        LumoScreenManager::getInstance()->changeScene(SCENE_MAP, false);
        TrophyManager::setNewOpenTrophyHookForTest([] { return true; });
        LumoScreenManager::getInstance()->changeScene(row.number, false);
        EXPECT_EQ(current(), row.trophyPopup ? SCENE_MAP : row.number) << "waiting trophy";
        // Without this reset the trophy would still be waiting when the next row is opened.
        TrophyManager::setNewOpenTrophyHookForTest({});
    }
}

// A small table of two sound rows, broken one way per case.
TEST_F(ScreenTable, EachFaultIsOneLineNamingItsRow) {
    // Returns no node, yet the unbroken table passes: the checker looks at whether create is set,
    // not at what it returns.
    auto view = []() -> eng::Node* { return nullptr; };
    struct Case {
        void (*breakIt)(std::vector<LumoScreen>&);
        const char* line;
    };
    // The first case breaks nothing and expects no line. Row 1 has no last and is sound, while a
    // next of 0 is a fault, so Next is required and Last is optional.
    const Case cases[] = {
        {[](std::vector<LumoScreen>&) {}, nullptr},
        {[](std::vector<LumoScreen>& t) { t[1].number = 1; },
         "screen table: row 2 (1 \"b\"): number 1 is also row 1's"},
        {[](std::vector<LumoScreen>& t) { t[1].name = "a"; },
         "screen table: row 2 (2 \"a\"): name \"a\" is also row 1's"},
        {[](std::vector<LumoScreen>& t) { t[0].create = nullptr; },
         "screen table: row 1 (1 \"a\"): no view"},
        {[](std::vector<LumoScreen>& t) { t[1].next = 7; },
         "screen table: row 2 (2 \"b\"): Next leads to 7, which is no screen"},
        {[](std::vector<LumoScreen>& t) { t[0].next = 0; },
         "screen table: row 1 (1 \"a\"): Next leads to 0, which is no screen"},
        {[](std::vector<LumoScreen>& t) { t[0].last = 3; },
         "screen table: row 1 (1 \"a\"): Last leads to 3, which is no screen"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so the faults do not add up.
        std::vector<LumoScreen> table(2);
        table[0] = {.number = 1, .name = "a", .create = view, .next = 1};
        table[1] = {.number = 2, .name = "b", .create = view, .next = 1, .last = 1};
        c.breakIt(table);
        SCOPED_TRACE(c.line ? c.line : "sound");
        if (c.line)
            EXPECT_THAT(checkScreenTable(table), testing::ElementsAre(c.line));
        else
            EXPECT_THAT(checkScreenTable(table), testing::IsEmpty());
    }
}

// The docs list the screens and state the counts; they are held to the table and the constants.
// On a mismatch the message is the block to paste.
std::string between(const std::string& file, const std::string& open, const std::string& close) {
    std::ifstream in(std::string(LUMO_SOURCE_DIR) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // A file that cannot be read gives an empty text and so ends in the same message as a missing
    // marker. The closing marker is searched for after the opening one, and an earlier one does
    // not count.
    std::size_t from = all.find(open);
    if (from == std::string::npos) return "(no " + open + " in " + file + ")";
    from += open.size();
    std::size_t to = all.find(close, from);
    return to == std::string::npos ? "(no " + close + ")" : all.substr(from, to - from);
}

std::string screenList() {
    // Starts and ends with a line break because the markers stand on lines of their own. A row 1
    // named "a" with a HUD and Next to "b" becomes | 1 | `a` | yes | b |.
    std::string list = "\n| id | name | HUD | Next leads to |\n|---|---|---|---|\n";
    for (const LumoScreen& row : screenTable()) {
        const LumoScreen* next = findScreen(screenTable(), row.next);
        list += "| " + std::to_string(row.number) + " | `" + row.name + "` | " +
                (row.hud ? "yes" : "no") + " | " + (next ? next->name : "?") + " |\n";
    }
    return list;
}

TEST(ScreenDocs, TheRunnersPageListsEveryScreenOfTheTable) {
    EXPECT_EQ(between("docs/runner.md", "<!-- screens -->", "<!-- /screens -->"), screenList());
}

TEST(ScreenDocs, TheReadmeStatesTheCountsDeclaredInTheCode) {
    struct Case {
        const char* key;
        int value;
    };
    const Case cases[] = {
        {"trophies", kTrophyCount}, {"cards", kCardCount}, {"saved-values", kSavedValueCount}};
    for (const Case& c : cases) {
        const std::string key = c.key;
        // The number must stand directly between its markers, as a space would make the texts
        // differ.
        EXPECT_EQ(between("README.md", "<!-- " + key + " -->", "<!-- /" + key + " -->"),
                  std::to_string(c.value))
            << key;
    }
}

}  // namespace
}  // namespace lumo::test
