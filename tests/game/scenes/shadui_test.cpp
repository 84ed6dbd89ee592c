// The sand pile as the child plays it: the shovel to the baby, the piles in their order, the
// toys under them, the hints from stage to stage and the Next button, on the real router, HUD
// and effect layer in a 1024 x 680 window.
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Menu.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"
#include "scenes/ShaDuiView.h"

namespace lumo::test {
namespace {

// How far the child has played when a case starts.
enum Stage { kFresh, kShovelGiven, kPile1Gone, kPile2Gone, kPile3Gone };

constexpr int kWalk = 31;         // frames of the 0.5 s walk, with one to spare
constexpr int kDig = 5 * 60 + 3;  // five strokes of 1 s
constexpr int kRide = 258 + 2;    // 4.3 s
// 11 s at 60 frames a second, with two frames to spare.
constexpr int kToy2 = 11 * 60 + 2;

// Plays on the launched game instead of a bare view. A case gets a new screen with enter(), is
// brought to its starting point with playTo(), and is then read through the nodes of the layout
// and the effect layer.
class ShaDui : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        // Set before launch() so that complaints made while the screen loads are kept as well.
        eng::setLogSink([this](std::string_view line) { logs_.emplace_back(line); });
        // A fixed seed makes whatever draws from drand48() and its relatives take the same values
        // on every run.
        srand48(11);
        launch();
        enter();
    }

    void TearDown() override {
        // The sink holds a pointer to this fixture, so it must be gone before the fixture is.
        eng::setLogSink({});
        LumoTest::TearDown();
    }

    /// A fresh sand pile, past its first second (the shovel has arrived, sounds may play).
    void enter() {
        // Replaces the view even when the sand pile is already open. Nodes fetched before this
        // call belong to the old view and must be looked up again.
        LumoScreenManager::getInstance()->changeScene(SCENE_SHADUI, false);
        frames(1);
        view_ = dynamic_cast<ShaDuiView*>(LumoMainLayer::getInstance()->getUINode());
        ASSERT_NE(view_, nullptr);
        frames(70);
    }

    eng::Node* ui(std::string_view path) const {
        return LumoReaderManager::getNode(view_->getUINode(), path);
    }
    eng::Node* pile(int tag) const { return ui("shadui")->getChildByTag(tag); }
    eng::Node* toy(int tag) const { return ui("wanju")->getChildByTag(tag); }
    // The shovel in the baby's hand, a different node from ui("chanzi") on the ground. It is there
    // from the start at opacity 1 and goes to 255 when the shovel is given.
    eng::Node* handShovel() const { return ui("bb/chanzi/chanzi"); }
    // Null when there is no such node, which is how the tests tell that a hint or a dragged copy
    // is gone.
    static eng::Node* effect(const char* name) {
        return LumoEffectLayer::getInstance()->getChildByName(name);
    }

    // Plays up to the stage from a screen that enter() has just made. It counts on the order of
    // the enumerators: kPile2Gone is 3 and kShovelGiven 1, so tags 1 and 2 pass the test 3 >= 1 +
    // tag and tag 3 does not.
    void playTo(Stage stage) {
        if (stage >= kShovelGiven) drag(ui("chanzi"), centre(handShovel()));
        for (int tag = 1; tag <= 3 && stage >= kShovelGiven + tag; ++tag) {
            tap(pile(tag));
            // Waits for a walk before every pile, although the baby digs pile 1 where it stands;
            // there the extra frames just pass.
            frames(kWalk + kDig);
            ASSERT_EQ(pile(tag)->getOpacity(), 0) << "pile " << tag << " was not dug away";
        }
    }

    long played(const std::string& file) const {
        long n = 0;
        for (const std::string& played : soundsPlayed())
            n += played == file;
        return n;
    }
    // Starts or stops of this one sound loop since the test began. The defaults in value() let
    // events without these fields through as no match.
    long loops(const std::string& action) const {
        long n = 0;
        for (const nlohmann::json& event : traced("loop"))
            n += event.value("file", "") == "qiesheng.mp3" && event.value("action", "") == action;
        return n;
    }
    // Counts the nodes themselves, because getXiaoCheAction() gives one pointer and would not show
    // a second ride beside it.
    int rides() const {
        int n = 0;
        for (eng::Node* child : view_->getChildren())
            n += child->getName() == "shadui_xiaoche";
        return n;
    }
    static void expectNear(eng::Vec2 got, eng::Vec2 want, const std::string& what) {
        EXPECT_NEAR(got.x, want.x, 0.5f) << what;
        EXPECT_NEAR(got.y, want.y, 0.5f) << what;
    }

    /// Log lines about this screen's files: a missing node, layout, image or particle file.
    std::vector<std::string> complaints() const {
        std::vector<std::string> found;
        for (const std::string& line : logs_)
            for (const char* file : {"shadui", "1_bj", "haiyangqiu"})
                if (line.find(file) != std::string::npos) {
                    // One line may name several of the files; the break keeps it from being listed
                    // twice.
                    found.push_back(line);
                    break;
                }
        return found;
    }

    // Not owned: the main layer holds the view, and enter() sets this to the new one.
    ShaDuiView* view_ = nullptr;
    std::vector<std::string> logs_;
};

TEST_F(ShaDui, StartsWithAnUnhappyBabyAnEmptyHandAndTheShovelArriving) {
    EXPECT_FALSE(ui("bb/face/kaixin")->isVisible());
    EXPECT_TRUE(ui("bb/face/bukaixin")->isVisible());
    EXPECT_FALSE(ui("bb/Particle_2")->isVisible());
    // What the hands do not hold yet is faint at opacity 1, not invisible, so the tests compare
    // opacity here and isVisible() elsewhere.
    EXPECT_EQ(handShovel()->getOpacity(), 1);
    EXPECT_EQ(ui("bb/nawanju")->getOpacity(), 1);
    EXPECT_FALSE(ui("bb/chanzi/chanzi/lizhi")->isVisible());
    EXPECT_FALSE(toy(2)->getChildByName("Particle_1")->isVisible());
    EXPECT_FALSE(toy(2)->getChildByName("Particle_2")->isVisible());
    ASSERT_NE(dynamic_cast<eng::Sprite*>(toy(3)), nullptr)
        << "toy 3 is dragged as a copy of itself";
    EXPECT_EQ(toy(3)->getName(), "wanju");
    for (int tag = 1; tag <= 3; ++tag) {
        EXPECT_EQ(pile(tag)->getName(), "shadui");
        EXPECT_EQ(pile(tag)->getOpacity(), 255);
    }
    eng::Node* shovel = ui("chanzi");
    // The middle of the 1024 wide window, where the shovel has come to rest.
    EXPECT_NEAR(shovel->getPositionX(), 512, 0.01f);
    frames(15);
    EXPECT_NE(shovel->getRotation(), 0) << "the shovel on the ground wobbles";
    eng::Node* eye = view_->getCurrentEye();
    // The current eye may be either of the two at this moment, so both are accepted.
    EXPECT_TRUE(eye == ui("mm/face/biyan") || eye == ui("bb/face/biyan"));
    EXPECT_FALSE(LumoData::getInstance()->getGameShaDui()) << "entering is not playing";
    // Compared with an empty list instead of a count, so that a failure prints the lines.
    EXPECT_EQ(complaints(), std::vector<std::string>{});
}

TEST_F(ShaDui, ShovelOnTheHandMakesTheBabyHappyAnywhereElseItFliesHome) {
    struct Case {
        const char* what;
        bool onHand;
    };
    for (const Case& c : {Case{"on the hand", true}, Case{"on the sky", false}}) {
        SCOPED_TRACE(c.what);
        enter();
        eng::Node* shovel = ui("chanzi");
        // The second point is up in the sky, away from the hand.
        drag(shovel, c.onHand ? centre(handShovel()) : eng::Vec2{512, 560});
        // About 0.4 s, enough for a dropped shovel to fly home and its dragged copy to be gone.
        frames(25);
        EXPECT_EQ(handShovel()->getOpacity(), c.onHand ? 255 : 1);
        EXPECT_EQ(ui("bb/face/kaixin")->isVisible(), c.onHand);
        EXPECT_EQ(ui("bb/face/bukaixin")->isVisible(), !c.onHand);
        EXPECT_EQ(shovel->isVisible(), !c.onHand);
        EXPECT_EQ(effect("drop_view"), nullptr);
        EXPECT_EQ(view_->getDropNode(), nullptr);
        // The hint that appears is the one for pile 1, the next thing to tap.
        EXPECT_EQ(effect("click_head") != nullptr, c.onHand);
    }
}

TEST_F(ShaDui, PilesTappedOutOfOrderDoNothing) {
    struct Case {
        const char* what;
        Stage stage;
        int tapped;
    };
    // Each case taps a pile whose turn has not come, from the last stage at which it is still out
    // of order or from an earlier one.
    const Case cases[] = {
        {"pile 1 before the shovel", kFresh, 1},
        {"pile 2 before pile 1", kShovelGiven, 2},
        {"pile 3 before piles 1 and 2", kShovelGiven, 3},
        {"pile 3 before pile 2", kPile1Gone, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter();
        playTo(c.stage);
        eng::Node* bb = ui("bb");
        const eng::Vec2 at = bb->getPosition();
        // Some stages already have a hint, such as the one on pile 1 after the shovel is given. A
        // wrong tap must neither add nor remove it, so the state before is what counts.
        const bool hinted = effect("click_head") != nullptr;
        tap(pile(c.tapped));
        // 1.5 s, the time of a walk and one stroke, so digging begun by mistake would have moved
        // the baby or blocked getCanDig().
        frames(90);
        EXPECT_EQ(pile(c.tapped)->getOpacity(), 255);
        EXPECT_TRUE(view_->getCanDig());
        expectNear(bb->getPosition(), at, "the baby stays");
        EXPECT_GT(bb->getScaleX(), 0);
        EXPECT_EQ(effect("click_head") != nullptr, hinted) << "the hint stays as it was";
    }
}

TEST_F(ShaDui, ToysUnderAStandingPileDoNotReact) {
    // Without the shovel the piles let taps through to the toys below them.
    for (int tag = 1; tag <= 3; ++tag) {
        SCOPED_TRACE("toy " + std::to_string(tag));
        // The touch is checked between Began and Ended because a dragged copy would exist just
        // while the finger is down.
        touch(eng::TouchPhase::Began, centre(toy(tag)));
        EXPECT_EQ(effect("drop_view"), nullptr);
        touch(eng::TouchPhase::Ended, centre(toy(tag)));
        EXPECT_TRUE(toy(tag)->isVisible());
    }
    // These are the reactions of toys 1 and 2: the car ride, the particles and the sound loop.
    EXPECT_EQ(view_->getXiaoCheAction(), nullptr);
    EXPECT_FALSE(toy(2)->getChildByName("Particle_1")->isVisible());
    EXPECT_EQ(loops("start"), 0);
}

TEST_F(ShaDui, PilesGoInOrderInFiveStrokesWithTheBabyWalkingToPiles2And3) {
    struct Case {
        int tag;
        bool walks;
        eng::Vec2 spot;
        bool mirrored;
    };
    // Pile 1 is dug from where the baby stands, so its spot is not read. For pile 3 the baby turns
    // round, which shows as a negative horizontal scale.
    const Case cases[] = {
        {1, false, {}, false},
        {2, true, {513, 247.53f}, false},
        {3, true, {692.13f, 247.53f}, true},
    };
    playTo(kShovelGiven);
    eng::Node* bb = ui("bb");
    eng::Node* dust = ui("bb/Particle_2");
    eng::Node* spray = ui("bb/chanzi/chanzi/lizhi");
    for (const Case& c : cases) {
        SCOPED_TRACE("pile " + std::to_string(c.tag));
        const eng::Vec2 start = bb->getPosition();
        const long strokesBefore = played("washazi.mp3");
        tap(pile(c.tag));
        EXPECT_FALSE(view_->getCanDig());
        if (c.walks) {
            // Halfway through the 30 frames of the walk, while the dust is still up.
            frames(15);
            EXPECT_TRUE(dust->isVisible()) << "dust while walking";
            frames(kWalk - 15);
            expectNear(bb->getPosition(), c.spot, "at the digging spot");
            EXPECT_FALSE(dust->isVisible());
        } else {
            frames(1);
            expectNear(bb->getPosition(), start, "digs where it stands");
        }
        EXPECT_EQ(bb->getScaleX() < 0, c.mirrored);
        for (int stroke = 1; stroke <= 5; ++stroke) {
            frames(60);
            // Each stroke takes 51 off the opacity: 204, 153, 102, 51 and exactly 0 after the
            // fifth.
            EXPECT_EQ(pile(c.tag)->getOpacity(), 255 - 51 * stroke) << "after stroke " << stroke;
            // The fifth stroke ends the digging, and whether the spray is already gone at that
            // frame is left open; it is checked three frames later.
            if (stroke < 5) {
                EXPECT_TRUE(spray->isVisible());
            }
        }
        frames(3);
        EXPECT_EQ(played("washazi.mp3") - strokesBefore, 5);
        EXPECT_FALSE(spray->isVisible());
        EXPECT_TRUE(view_->getCanDig());
    }
}

TEST_F(ShaDui, WhileAPileIsDugPilesIgnoreTapsButUncoveredToysPlay) {
    playTo(kPile1Gone);
    tap(pile(2));
    frames(120);
    // In the middle of the digging. The two waits add up to kWalk + kDig, so had this tap started
    // the five strokes again, pile 2 would not be gone at the end.
    tap(pile(2));
    tap(toy(1));
    EXPECT_NE(view_->getXiaoCheAction(), nullptr) << "toy 1 rides while pile 2 is dug";
    frames(kWalk + kDig - 120);
    EXPECT_EQ(pile(2)->getOpacity(), 0);
    EXPECT_TRUE(view_->getCanDig()) << "a second tap restarted the digging";
    // Toy 2 lies under pile 2 and becomes ready when that pile is gone.
    EXPECT_TRUE(view_->getWanJu2Ready());
}

TEST_F(ShaDui, HintsLeadFromStageToStage) {
    // Anchored at a corner, the hint must still land on the middle of each box.
    for (int tag = 1; tag <= 3; ++tag) {
        // Moves the anchor away from the middle, so that a hint placed at a node's position
        // instead of the middle of its box would miss by half the box.
        pile(tag)->setAnchorPoint({0, 0});
        toy(tag)->setAnchorPoint({0, 0});
    }
    EXPECT_EQ(effect("click_head"), nullptr);
    EXPECT_EQ(effect("move_head"), nullptr);
    struct Step {
        const char* what;
        std::function<void()> act;
        // A function and not a node, so that the target is looked up after the step has been
        // played.
        std::function<eng::Node*()> hinted;  // null: no tapping hint
    };
    // One continuous game: each step goes on from where the one before stopped, so they cannot be
    // reordered or left out. Digging takes the hint away, and the end of each stage brings one for
    // the next.
    const Step steps[] = {
        {"shovel given", [&] { playTo(kShovelGiven); }, [&] { return pile(1); }},
        {"pile 1 tapped",
         [&] {
             tap(pile(1));
             frames(60);
         },
         nullptr},
        {"pile 1 gone", [&] { frames(kDig - 60); }, [&] { return toy(1); }},
        {"car ride over",
         [&] {
             tap(toy(1));
             frames(kRide);
         },
         [&] { return pile(2); }},
        {"pile 2 gone",
         [&] {
             tap(pile(2));
             frames(kWalk + kDig);
         },
         [&] { return toy(2); }},
        {"toy 2 played",
         [&] {
             tap(toy(2));
             frames(kToy2);
         },
         [&] { return pile(3); }},
        {"pile 3 gone",
         [&] {
             tap(pile(3));
             frames(kWalk + kDig);
         },
         nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        eng::Node* head = effect("click_head");
        if (!step.hinted) {
            EXPECT_EQ(head, nullptr);
            continue;
        }
        ASSERT_NE(head, nullptr);
        expectNear(head->getPosition(), centre(step.hinted()), "hint on the middle of the box");
    }
    eng::Node* hand = effect("move_head");
    ASSERT_NE(hand, nullptr) << "a moving hand from toy 3 to the baby";
    // The moving hand goes between the world positions of the two nodes, not between the middles
    // of their boxes as the tapping hint does.
    const eng::Vec2 from = toy(3)->getWorldPosition();
    const eng::Vec2 to = ui("bb/st")->getWorldPosition();
    // The hand has been on its way for a frame or two since pile 3 went.
    const eng::Vec2 now = hand->getPosition();
    // The share of the way already covered, taken from x. After two frames of the 1 s way it is
    // 2/60 = 0.03, well inside the limit of 0.1, and the check below holds y to the same share.
    const float along = (now.x - from.x) / (to.x - from.x);
    EXPECT_GE(along, 0.0f);
    EXPECT_LT(along, 0.1f);
    expectNear(now, from + (to - from) * along, "on the way from toy 3 to the baby");
    // Half of the second, so half of the whole way. Measuring from the earlier point leaves out
    // the start, which is not known to the frame.
    frames(30);
    expectNear(hand->getPosition() - now, (to - from) * 0.5f, "the whole way takes 1 s");
}

TEST_F(ShaDui, CarRideRunsOnceAtATimeAndHintsAtPile2OnlyWhilePile2IsFull) {
    struct Case {
        const char* what;
        bool digPile2;
    };
    for (const Case& c : {Case{"pile 2 full", false}, Case{"pile 2 being dug", true}}) {
        SCOPED_TRACE(c.what);
        enter();
        playTo(kPile1Gone);
        tap(toy(1));
        EXPECT_FALSE(toy(1)->isVisible());
        eng::Node* ride = view_->getXiaoCheAction();
        ASSERT_NE(ride, nullptr);
        EXPECT_EQ(ride->getParent(), view_);
        EXPECT_NE(ride->getChildByName("xiaoche"), nullptr);
        EXPECT_EQ(complaints(), std::vector<std::string>{});
        EXPECT_EQ(effect("click_head"), nullptr);
        // Calls the handler directly, since toy 1 is hidden during its ride and a tap would not
        // reach it.
        view_->onAddXiaoQiCheAction(toy(1));
        EXPECT_EQ(view_->getXiaoCheAction(), ride) << "a second ride started";
        EXPECT_EQ(rides(), 1) << "a second ride started";
        // The ride takes 4.3 s and walking and digging 5.5 s, so pile 2 is partly dug when the
        // ride ends and needs no hint any more.
        if (c.digPile2) tap(pile(2));
        frames(kRide);
        EXPECT_EQ(view_->getXiaoCheAction(), nullptr);
        EXPECT_EQ(rides(), 0) << "the ride removed itself";
        EXPECT_TRUE(toy(1)->isVisible());
        EXPECT_EQ(effect("click_head") != nullptr, !c.digPile2);
    }
}

TEST_F(ShaDui, Toy2PlaysFor11SecondsAndCanPlayAgain) {
    struct Case {
        const char* what;
        Stage stage;
        bool hintOnPile3;
    };
    const Case cases[] = {{"pile 3 still full", kPile2Gone, true},
                          {"pile 3 gone", kPile3Gone, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter();
        playTo(c.stage);
        // Serves for the stops as well: the toy is idle here, so as many loops have been stopped
        // as started.
        const long started = loops("start");
        eng::Node* toy2 = toy(2);
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            tap(toy2);
            EXPECT_FALSE(view_->getWanJu2Ready());
            EXPECT_TRUE(toy2->getChildByName("Particle_1")->isVisible());
            EXPECT_TRUE(toy2->getChildByName("Particle_2")->isVisible());
            EXPECT_EQ(effect("click_head"), nullptr);
            // Just over 10 s of the 11, so the next tap comes while the toy is still playing.
            frames(kToy2 - 60);
            tap(toy2);  // still playing: not restarted
            EXPECT_EQ(loops("start") - started, round);
            EXPECT_EQ(loops("stop") - started, round - 1);
            // Completes the 11 s counted from the first tap. If the second tap had restarted the
            // toy, its loop would still be running here.
            frames(60);
            EXPECT_EQ(loops("stop") - started, round);
            EXPECT_TRUE(view_->getWanJu2Ready());
            EXPECT_FALSE(toy2->getChildByName("Particle_1")->isVisible());
            EXPECT_FALSE(toy2->getChildByName("Particle_2")->isVisible());
            eng::Node* head = effect("click_head");
            // The end of playing leads on to pile 3 as long as that pile is there to be dug;
            // afterwards there is nothing to point at.
            EXPECT_EQ(head != nullptr, c.hintOnPile3);
            if (head) expectNear(head->getPosition(), centre(pile(3)), "hint on pile 3");
        }
    }
}

TEST_F(ShaDui, Toy3InTheArmsShowsNextOnceAndMarksTheRide) {
    struct Case {
        const char* what;
        bool onBaby;
        bool nextBefore;
        bool marked;
    };
    // Giving the toy marks the game as played when it is also what brings up Next. With Next
    // already shown the toy is still taken, but the mark stays off.
    const Case cases[] = {
        {"given", true, false, true},
        {"given with Next already shown", true, true, false},
        {"dropped beside the baby", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // LumoData lives on from case to case, unlike the screen, so the mark of the case before
        // is taken back here.
        LumoData::getInstance()->setGameShaDui(false);
        enter();
        playTo(kPile3Gone);
        LumoButtonLayer* hud = LumoButtonLayer::getInstance();
        // Has to come after enter(): the last case expects Next hidden although this one showed
        // it, so opening the screen hides it again.
        if (c.nextBefore) hud->onNextVisible(true);
        eng::Node* body = ui("bb/st");
        drag(toy(3), c.onBaby ? centre(body) : eng::Vec2{500, 560});
        frames(25);
        // The two arms change places: the one with the toy goes from 1 to 255 and the one with the
        // shovel from 255 to 1. A toy dropped elsewhere leaves both as they were, and the moving
        // hand stays to show the way.
        EXPECT_EQ(ui("bb/nawanju")->getOpacity(), c.onBaby ? 255 : 1);
        EXPECT_EQ(ui("bb/chanzi")->getOpacity(), c.onBaby ? 1 : 255);
        EXPECT_EQ(toy(3)->isVisible(), !c.onBaby);
        EXPECT_EQ(effect("move_head") != nullptr, !c.onBaby);
        EXPECT_EQ(effect("drop_view"), nullptr);
        EXPECT_EQ(view_->getDropNode(), nullptr);
        EXPECT_EQ(hud->getNextBtn()->isVisible(), c.onBaby || c.nextBefore);
        EXPECT_EQ(LumoData::getInstance()->getGameShaDui(), c.marked);
        // A few frames into the swing, so that the arm is away from its resting angle.
        frames(5);
        eng::Node* arm = ui("bb/nawanju/gebo");
        EXPECT_EQ(arm->getRotation() != 0, c.onBaby) << "the baby swings the toy";
    }
}

}  // namespace
}  // namespace lumo::test
