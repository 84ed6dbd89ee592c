// The stage show: the ranking table, the winner's moves and our faces, how far the tens may go
// with and without a special outfit, the boards settling units first, and the girl that flips
// on a tap but not on a drag.
#include <gmock/gmock.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/ParticleSystem.h"
#include "extras/TrophyManager.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"
#include "scenes/ShowView.h"
#include "tests/engine/log_capture.h"

namespace lumo::test {
namespace {

// Builds the path of a digit picture, so digit(7) is "mn_5/mn_shiyong/mn_shuzi7.png". The number
// goes in unchecked, so callers keep to 0 to 9.
std::string digit(int d) {
    return "mn_5/mn_shiyong/mn_shuzi" + std::to_string(d) + ".png";
}

// Fixture whose SetUp launches the game but does not open the show. A test calls enter() or
// enterStill() first, because node() and the helpers built on it look things up through view_.
// Both may be called several times in one test, and each call points view_ at the new screen.
class Show : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        launch();
        // The show's trophy counts as won already: a newly won one would hold up the next screen
        // change, and the tests enter the show again and again.
        for (TrophyRecord& trophy : TrophyManager::getInstance()->getTrophyList())
            if (trophy.id == 5) trophy.open = true;
    }
    void enter() {
        LumoScreenManager::getInstance()->changeScene(SCENE_SHOW, false);
        // The cast gives null if another screen is up, so the assertion also proves that the
        // change took effect at once, without a frame in between.
        view_ = dynamic_cast<ShowView*>(LumoMainLayer::getInstance()->getUINode());
        ASSERT_NE(view_, nullptr);
    }
    /// The screen with its score stopped, so a test sets the digits itself.
    void enterStill() {
        enter();
        // The root and the board group are stopped separately, and before any frame has run, so
        // neither gets to change a digit or settle a score behind the test's back.
        view_->getUINode()->stopAllActions();
        node("shuzi")->stopAllActions();
    }

    // Paths start at the screen's root. Plain "mm" and "bb" are our pair, while "1/mm" and "3/mm"
    // belong to the first and third pairs.
    eng::Node* node(std::string_view path) const {
        return LumoReaderManager::getNode(view_->getUINode(), path);
    }
    // A missing node and a node that is no sprite both give an empty string. Compared with a path
    // from digit(), that fails as a mismatch instead of crashing.
    std::string image(std::string_view path) const {
        auto* sprite = dynamic_cast<eng::Sprite*>(node(path));
        return sprite ? sprite->getImageFile() : "";
    }
    // Place is "shi" for the tens or "ge" for the units, so boardImage(2, "ge") reads
    // "shuzi/shuzi2/ge". Boards count from 1.
    std::string boardImage(int board, const char* place) const {
        return image("shuzi/shuzi" + std::to_string(board) + "/" + place);
    }

    // Set by enter(). Nodes fetched through an earlier view must be fetched again after the next
    // enter().
    ShowView* view_ = nullptr;
};

TEST_F(Show, LayoutsHoldEveryNodeTheScreenUsesAndItStartsWaiting) {
    {
        // The capture has to exist before enter(), so that messages logged while the layouts load
        // are caught too.
        eng::test::LogCapture log;
        enter();
        EXPECT_EQ(log.lines, std::vector<std::string>{});
    }
    // A multiset keeps duplicates, so two lights sharing tag 3 fail the comparison, where a plain
    // set would hide the second one.
    std::multiset<int> lights;
    for (eng::Node* child : node("wutai")->getChildren())
        if (child->getName() == "deng") lights.insert(child->getTag());
    EXPECT_EQ(lights, (std::multiset<int>{1, 2, 3, 4, 5, 6}));
    // With no points the loop below would pass without checking anything, and the winner test
    // takes the first of these children.
    ASSERT_FALSE(node("lihua")->getChildren().empty());
    for (eng::Node* point : node("lihua")->getChildren()) {
        // A point's tag selects its firework, so tag 3 needs lihua3.plist to exist and to parse.
        const std::string file = "lihua" + std::to_string(point->getTag()) + ".plist";
        EXPECT_TRUE(eng::ParticleSystem::loadConfig(file).has_value()) << file;
    }
    for (int d = 0; d <= 9; ++d)
        EXPECT_TRUE(eng::FileUtils::getInstance().isFileExist(digit(d))) << digit(d);
    EXPECT_EQ(node("mm/toufa")->getChildrenCount(), 1u) << "our pair wears the saved look";
    EXPECT_EQ(node("bb/yifu")->getChildrenCount(), 1u);

    // The photo frame hangs on the view itself and not in the loaded layout, so it is reached
    // through a getter instead of node().
    ASSERT_NE(view_->getPhotoFrame(), nullptr);
    EXPECT_EQ(view_->getPhotoFrame()->getParent(), view_);
    EXPECT_FALSE(view_->getPhotoFrame()->isVisible());
    EXPECT_FALSE(node("paizhao")->isVisible());
    EXPECT_FALSE(node("caidai")->isVisible());
    EXPECT_FALSE(node("mm/face/bukaixin")->isVisible());
    EXPECT_FALSE(node("bb/face/bukaixin")->isVisible());
    EXPECT_TRUE(node("mm/face/zhengchang")->isVisible());
    EXPECT_TRUE(node("bb/face/kaixin")->isVisible());
    // The camera waits at the mirrored x of its home: a home at 300 means a start at -300. The
    // next check keeps home above 0, otherwise start and home could coincide and the slide would
    // prove nothing.
    EXPECT_EQ(node("xiangji")->getPositionX(), -view_->getCameraHome().x);
    EXPECT_GT(view_->getCameraHome().x, 0);
    // The score sound is heard although the throttle refuses everything this early.
    ASSERT_FALSE(soundsPlayed().empty());
    EXPECT_EQ(soundsPlayed().front(), "defen.mp3");
}

TEST_F(Show, RankingPicksTheWinnerAndTheBoardHeight) {
    constexpr float kHigh = 584.91f, kLow = 194.13f;
    // The arrays run in board order: first, ours, third. A boardY of 0 goes with the results where
    // the boards do not move.
    struct Case {
        int shi[3], ge[3];
        int winner;
        float boardY;
    };
    // Tens decide first, and units count only between pairs level on the best tens. If the units
    // are level too, the later board wins: 4 and 4 tens with 7 and 7 units goes to ours over the
    // first, and 56 against 56 goes to the third over ours. Three equal tens give nobody, whatever
    // the units. The low height belongs to first and ours level on tens with the third different.
    const Case cases[] = {
        {{5, 3, 2}, {1, 9, 9}, SHOW_FIRST, kHigh},  // first has the best tens
        {{4, 2, 4}, {7, 1, 3}, SHOW_FIRST, kHigh},  // first and third level, first's units
        {{4, 2, 4}, {3, 1, 7}, SHOW_THIRD, kHigh},  //   ... third's units
        {{4, 2, 4}, {5, 9, 5}, SHOW_THIRD, kHigh},  //   ... equal units: the third
        {{3, 2, 5}, {9, 9, 1}, SHOW_THIRD, kHigh},  // above ours, below the third
        {{2, 5, 3}, {9, 1, 9}, SHOW_OURS, 0},       // ours has the best tens
        {{2, 5, 5}, {1, 7, 3}, SHOW_OURS, kHigh},   // ours and third level, our units
        {{2, 5, 5}, {1, 6, 6}, SHOW_THIRD, kHigh},  //   ... equal units: the third
        {{2, 5, 5}, {1, 2, 8}, SHOW_THIRD, kHigh},  //   ... third's units
        {{1, 3, 5}, {9, 9, 1}, SHOW_THIRD, kHigh},  // ours above first, third above ours
        {{4, 4, 2}, {8, 3, 1}, SHOW_FIRST, kLow},   // first and ours level, first's units
        {{4, 4, 2}, {7, 7, 1}, SHOW_OURS, kLow},    //   ... equal units: ours
        {{4, 4, 2}, {2, 6, 9}, SHOW_OURS, kLow},    //   ... our units
        {{3, 3, 5}, {9, 9, 1}, SHOW_THIRD, kLow},   // first and ours level, third above
        {{3, 3, 3}, {9, 5, 1}, SHOW_NOBODY, 0},     // all level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tens " << c.shi[0] << c.shi[1] << c.shi[2] << " units "
                                        << c.ge[0] << c.ge[1] << c.ge[2]);
        // The ranking is a static function of the two arrays, so this test needs no show on
        // screen.
        const ShowRanking ranking = ShowView::getRanking(c.shi, c.ge);
        EXPECT_EQ(ranking.winner, c.winner);
        EXPECT_FLOAT_EQ(ranking.boardY, c.boardY);
    }
}

TEST_F(Show, WinnerTakesTheMiddleThenCelebrationAndCamera) {
    // These nine nodes are compared in each case, so one that a case does not list under moved
    // must still be where it started.
    const char* const moving[] = {"1/mm", "1/bb",         "3/mm",         "3/bb",        "mm",
                                  "bb",   "shuzi/shuzi1", "shuzi/shuzi2", "shuzi/shuzi3"};
    // In the table a scale of 0 means that the node keeps the scale it had.
    struct Place {
        float x, y, scale;
    };
    struct Case {
        const char* name;
        int shi[3], ge[3];
        std::map<std::string, Place> moved;  // the rest stays where it was
        std::vector<bool> faces;             // our faces after the moves, as faceShown() reads
    };
    // Mother unhappy, baby happy: a mix no winner leaves, so "nothing changed" shows.
    const std::vector<bool> before = {true, false, false, true};
    const std::vector<bool> unhappy = {true, true, false, false};
    const std::vector<bool> happy = {false, false, true, true};
    // The order here is the order of the flags in before, unhappy and happy: mother unhappy, baby
    // unhappy, mother normal, baby happy.
    const char* const faces[] = {"mm/face/bukaixin", "bb/face/bukaixin", "mm/face/zhengchang",
                                 "bb/face/kaixin"};
    auto faceShown = [&] {
        std::vector<bool> shown;
        for (const char* face : faces)
            shown.push_back(node(face)->isVisible());
        return shown;
    };
    // A winning side pair grows to 1.2 in the middle, its board goes to x 514.79 and our board
    // takes the side it left, 162.18 or 867.41. The tens 3, 3, 5 give the low height. When ours
    // wins the boards stay and just our pair moves.
    const Case cases[] = {
        {"first wins",
         {5, 3, 2},
         {1, 1, 1},
         {{"1/mm", {550.2f, 317.89f, 1.2f}},
          {"1/bb", {474.87f, 198.27f, 1.2f}},
          {"shuzi/shuzi1", {514.79f, 584.91f, 1}},
          {"shuzi/shuzi2", {162.18f, 584.91f, 1}},
          {"mm", {189.96f, 312.32f, 0}},
          {"bb", {105.15f, 247.25f, 0}}},
         unhappy},
        {"third wins, boards low",
         {3, 3, 5},
         {1, 1, 1},
         {{"3/mm", {581.04f, 315.49f, 1.2f}},
          {"3/bb", {459.46f, 206.09f, 1.2f}},
          {"shuzi/shuzi3", {514.79f, 194.13f, 1}},
          {"shuzi/shuzi2", {867.41f, 194.13f, 1}},
          {"mm", {890.71f, 312.32f, 0}},
          {"bb", {769.14f, 248.75f, 0}}},
         unhappy},
        {"ours wins",
         {2, 5, 3},
         {1, 1, 1},
         {{"mm", {587.27f, 272.88f, 0.85f}}, {"bb", {455.07f, 208.0f, 0.85f}}},
         happy},
        {"all level", {3, 3, 3}, {9, 5, 1}, {}, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entering again for each case gives fresh starting places, which are read just below.
        enterStill();
        std::map<std::string, Place> expected;
        for (const char* path : moving)
            expected[path] = {node(path)->getPositionX(), node(path)->getPositionY(),
                              node(path)->getScaleX()};
        // Overwrites the start places with the listed ones. A listed scale of 0 takes the start
        // scale from the entry before that entry is replaced.
        for (const auto& [path, place] : c.moved)
            expected[path] = {place.x, place.y,
                              place.scale != 0 ? place.scale : expected[path].scale};
        for (std::size_t i = 0; i < before.size(); ++i)
            node(faces[i])->setVisible(before[i]);
        // Boards count from 1 and the arrays from 0, hence the minus one.
        for (int board = 1; board <= 3; ++board)
            view_->setScore(board, c.shi[board - 1], c.ge[board - 1]);

        // Called by hand, since enterStill() stopped the score's own actions. The scores and faces
        // must be set before it.
        view_->onShuZi();
        // At 60 frames a second this is one frame more than half a second, enough for the moves to
        // finish.
        frames(31);
        for (const auto& [path, place] : expected) {
            SCOPED_TRACE(path);
            EXPECT_NEAR(node(path)->getPositionX(), place.x, 0.01f);
            EXPECT_NEAR(node(path)->getPositionY(), place.y, 0.01f);
            EXPECT_NEAR(node(path)->getScaleX(), place.scale, 0.01f);
        }
        EXPECT_EQ(faceShown(), c.faces);

        // Whoever won: ribbons and the first firework 1 s after the tens, the camera 1 s later.
        EXPECT_FALSE(node("caidai")->isVisible());
        frames(30);
        EXPECT_TRUE(node("caidai")->isVisible());
        eng::Node* firstPoint = node("lihua")->getChildren().front();
        EXPECT_EQ(firstPoint->getChildrenCount(), 0u);
        // The first firework waits 0.2 s, or 12 frames, per tag number. Tag 3 means 36 frames,
        // plus one so that it has surely started.
        frames(static_cast<int>(firstPoint->getTag()) * 12 + 1);
        EXPECT_EQ(firstPoint->getChildrenCount(), 1u) << "its firework";
        // Brings the wait back to 61 frames whatever the tag is: for tag 3, 37 and then 24. The
        // tag must not exceed 5, or the count turns negative.
        frames(60 - firstPoint->getTag() * 12);
        for (eng::Node* board : node("shuzi")->getChildren())
            EXPECT_FALSE(board->isVisible());
        // Half a second and one frame more for the camera to reach its home.
        frames(31);
        EXPECT_EQ(node("xiangji")->getPosition(), view_->getCameraHome());
    }
}

TEST_F(Show, BoardsSettleUnitsAtTwoSecondsAndTensAtFour) {
    enter();
    auto images = [&](const char* place) {
        std::vector<std::string> seen;
        for (int board = 1; board <= 3; ++board)
            seen.push_back(boardImage(board, place));
        return seen;
    };
    // Takes the getter as a member pointer, so that one helper turns either units or tens into the
    // pictures the boards should show.
    auto settled = [&](int (ShowView::*get)(int) const) {
        std::vector<std::string> shown;
        for (int board = 1; board <= 3; ++board)
            shown.push_back(digit((view_->*get)(board)));
        return shown;
    };
    // 116 frames are about 1.93 s, just short of the moment the units settle. The two pictures
    // taken two frames apart must differ, while getGe() still gives 0 for "not settled".
    frames(116);
    const std::vector<std::string> rolling = images("ge");
    frames(2);
    EXPECT_NE(images("ge"), rolling) << "the units still roll";
    EXPECT_EQ(view_->getGe(1), 0);
    frames(4);  // past 2 s
    // The score is drawn at random, so the test can only hold it to the range 1 to 9 and then
    // compare the pictures with the getters.
    for (int board = 1; board <= 3; ++board)
        EXPECT_THAT(view_->getGe(board), testing::AllOf(testing::Ge(1), testing::Le(9)));
    EXPECT_EQ(images("ge"), settled(&ShowView::getGe));
    const std::vector<std::string> tens = images("shi");
    frames(2);
    EXPECT_NE(images("shi"), tens) << "the tens roll";
    EXPECT_EQ(view_->getShi(1), 0);
    frames(118);  // past 4 s
    EXPECT_NE(view_->getShi(1), 0);
    EXPECT_EQ(images("shi"), settled(&ShowView::getShi));
    // The units are compared again because settling the tens must leave them alone.
    EXPECT_EQ(images("ge"), settled(&ShowView::getGe));
    // Six frames are three times the gap in which rolling digits were seen to change.
    frames(6);
    EXPECT_EQ(images("shi"), settled(&ShowView::getShi)) << "nothing rolls any more";
}

TEST_F(Show, OurTensReachNineOnlyWithASpecialOutfit) {
    struct Case {
        int yifu;
        bool special;
    };
    // Outfits 4, 5, 6 and 12 are special. Their neighbours 3, 7, 11 and 13 are listed to pin the
    // edges.
    const Case cases[] = {{0, false}, {1, false}, {3, false},  {4, true},  {5, true},
                          {6, true},  {7, false}, {11, false}, {12, true}, {13, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("outfit " + std::to_string(c.yifu));
        // The outfit has to be set before the show is entered, so that the new view starts with
        // it.
        LumoData::getInstance()->setYiFu(c.yifu);
        enterStill();
        EXPECT_EQ(view_->getIsSpecial(), c.special);
        // A fixed seed for each case makes draws from this generator repeat, whatever ran earlier.
        srand48(7);
        // The starting values lie outside the expected range, so the first draw replaces both: a 3
        // makes low and high 3.
        int low[3] = {INT_MAX, INT_MAX, INT_MAX}, high[3] = {0, 0, 0};
        // If the draws are even, the chance that 200 of them miss one value out of nine is below
        // one in a billion. That is why the exact ends can be expected below.
        for (int draw = 0; draw < 200; ++draw) {
            view_->onShiStop();
            for (int board = 1; board <= 3; ++board) {
                low[board - 1] = std::min(low[board - 1], view_->getShi(board));
                high[board - 1] = std::max(high[board - 1], view_->getShi(board));
            }
        }
        EXPECT_EQ(low[0], 1);
        EXPECT_EQ(high[0], 5);
        EXPECT_EQ(low[1], 1);
        EXPECT_EQ(high[1], c.special ? 9 : 5);
        EXPECT_EQ(low[2], 1);
        EXPECT_EQ(high[2], 5);
    }
}

TEST_F(Show, GirlFlipsOnATapAndStaysWhereADragDropsHer) {
    // The offsets start, moves and end are measured from the girl's centre as it was before the
    // touch.
    struct Case {
        const char* name;
        eng::Vec2 start;  // from the girl's centre
        std::vector<eng::Vec2> moves;
        eng::Vec2 end;
        eng::Vec2 moved;  // of the girl
        bool flips;
    };
    // Each axis is held against 11 on its own: 10.9 both ways is over 15 in a straight line and
    // still flips her. Only the distance between start and end counts, so going 80 away and ending
    // 5 off is a tap, though she stays moved by 5.
    const Case cases[] = {
        {"tap", {0, 0}, {}, {0, 0}, {0, 0}, true},
        {"tap off centre", {20, -30}, {}, {20, -30}, {0, 0}, true},
        {"wobble under 11", {0, 0}, {{10.9f, -10.9f}}, {10.9f, -10.9f}, {10.9f, -10.9f}, true},
        {"11 to the right", {0, 0}, {{11, 0}}, {11, 0}, {11, 0}, false},
        {"11 down", {0, 0}, {{0, -11}}, {0, -11}, {0, -11}, false},
        {"drag in steps", {0, 0}, {{30, 0}, {60, 20}}, {60, 20}, {60, 20}, false},
        {"away and back", {0, 0}, {{80, 40}, {5, 5}}, {5, 5}, {5, 5}, true},
        {"beside her", {200, 0}, {{250, 0}}, {250, 0}, {0, 0}, false},
    };
    // One screen serves all the cases, so her place and direction carry over and are read again in
    // each round.
    enterStill();
    eng::Node* girl = node("girl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const eng::Vec2 before = girl->getPosition();
        const float scaleX = girl->getScaleX();
        // The centre is fixed before the touch, because she follows the finger and a later reading
        // would shift the path.
        const eng::Vec2 at = centre(girl);
        touch(eng::TouchPhase::Began, at + c.start);
        for (eng::Vec2 move : c.moves)
            touch(eng::TouchPhase::Moved, at + move);
        touch(eng::TouchPhase::Ended, at + c.end);
        EXPECT_NEAR(girl->getPositionX() - before.x, c.moved.x, 0.01f);
        EXPECT_NEAR(girl->getPositionY() - before.y, c.moved.y, 0.01f);
        // The flip is relative to the last state: the first tap turns scale 1 to -1 and the second
        // turns it back.
        EXPECT_EQ(girl->getScaleX(), c.flips ? -scaleX : scaleX);
        EXPECT_EQ(view_->getClickNode(), nullptr);
    }
}

}  // namespace
}  // namespace lumo::test
