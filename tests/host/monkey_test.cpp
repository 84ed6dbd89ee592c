/*
 * Plays seeded random input against a small scene and checks what the player reports: a clean run,
 * a run repeated from the same seed, the nodes it may tap, and invariants broken on purpose. The
 * fixture builds the game from the hooks, one button and the settings store, so a tap flows from
 * the dispatcher through the button's listener to changeScene and then to a save. The fault tests
 * reuse that game, damage it from a table row before the player is built, and look for the row's
 * invariant in the summary and the report.
 */
#include "host/runner/Monkey.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/io/SettingsStore.h"
#include "engine/scene/Node.h"
#include "tests/host/host_fixture.h"

namespace eng::host {
namespace {

// A fake game of twelve screens: a "next" button on the main layer that a tap moves to the
// following screen and that saves a counter, so random play wanders the screens and saves now
// and then.
class MonkeyTest : public test::HostTest {
protected:
    static constexpr int kScreens = 12;

    // Also called by hand in the middle of a test, so it has to rebuild everything: the base SetUp
    // assigns hooks_ afresh, which keeps the screens from being added twice, and taps_ goes back
    // to 0.
    void SetUp() override {
        HostTest::SetUp();
        SettingsStore::resetInstance(::testing::TempDir() + "monkey_test.db");
        for (int id = 1; id <= kScreens; ++id)
            hooks_.screens.push_back({id, "s" + std::to_string(id), id > 2});
        hooks_.changeScene(1);
        taps_ = 0;
        Node* next = add(main_, "next", Node::kInvalidTag, 100, 100, 200, 200);
        auto* listener = TouchListener::create();
        listener->onTouchBegan = [next](Touch* t, Event*) {
            return worldHit(*next, t->getLocation());
        };
        // Ids start at 1, so the remainder is taken before adding: 1 % 12 + 1 = 2, and 12 % 12 + 1
        // = 1 wraps from the last screen to the first.
        listener->onTouchEnded = [this](Touch*, Event*) {
            hooks_.changeScene(hooks_.currentScene() % kScreens + 1);
            SettingsStore::getInstance().setInt("taps", ++taps_);
        };
        // Tied to the button's node, which lets a test silence the button by pausing that one
        // target.
        director_->getEventDispatcher()->addListenerWithSceneGraphPriority(listener, next);
    }
    void TearDown() override {
        SettingsStore::resetInstance();
        HostTest::TearDown();
    }

    // Works in the node's own space, so the point is compared with the unscaled content size.
    // Edges count as hits: on the 200 wide button, local x 0 and 200 are both inside.
    static bool worldHit(const Node& node, Vec2 p) {
        Vec2 local = node.toNodeSpace(p);
        Size s = node.getContentSize();
        return local.x >= 0 && local.y >= 0 && local.x <= s.width && local.y <= s.height;
    }

    int taps_ = 0;
};

TEST_F(MonkeyTest, PlaysTheScreensAndFindsNothingInAHealthyGame) {
    Monkey monkey(hooks_, 7);
    EXPECT_EQ(monkey.run(300), Monkey::kOk) << monkey.report();
    const Monkey::Summary& s = monkey.getSummary();
    EXPECT_EQ(s.events, 300);
    EXPECT_GE(s.screens.size(), 5u) << monkey.report();
    EXPECT_GT(taps_, 0);  // the hittable button was found, not only forced changes
    EXPECT_TRUE(s.failures.empty());
    EXPECT_NE(monkey.report().find("invariant failures: none"), std::string::npos);
}

TEST_F(MonkeyTest, SameSeedPlaysTheSameGame) {
    Monkey first(hooks_, 3);
    first.run(200);
    // Copied now because SetUp zeroes taps_ before the second game.
    int firstTaps = taps_;
    // Rebuilds scene, hooks and store so both players start from the same state; the framework's
    // final TearDown then pairs with this second SetUp.
    TearDown();
    SetUp();
    Monkey second(hooks_, 3);
    second.run(200);
    EXPECT_EQ(first.getSummary().frames, second.getSummary().frames);
    EXPECT_EQ(first.getSummary().screens, second.getSummary().screens);
    EXPECT_EQ(firstTaps, taps_);
}

TEST_F(MonkeyTest, HittableNodesAreShownSizedAndInsideTheWindow) {
    // The rejected nodes fail one condition apiece: own visibility, a hidden parent, zero width,
    // lying left of the window (x from -500 to -480), zero opacity, zero vertical scale. `button`
    // has the position and size of `clear`, so opacity alone separates those two.
    Node* hidden = add(main_, "hidden", Node::kInvalidTag, 10, 10, 20, 20);
    hidden->setVisible(false);
    add(hidden, "under_hidden", Node::kInvalidTag, 10, 10, 20, 20);
    add(main_, "empty", Node::kInvalidTag, 10, 10, 0, 20);
    add(main_, "outside", Node::kInvalidTag, -500, 10, 20, 20);
    add(main_, "clear", Node::kInvalidTag, 10, 10, 20, 20)->setOpacity(0);
    add(main_, "flat", Node::kInvalidTag, 10, 10, 20, 20)->setScaleY(0);
    add(scene_->getChildByName("hud"), "button", Node::kInvalidTag, 10, 10, 20, 20);
    std::string names;
    for (Node* n : Monkey(hooks_, 1).hittableNodes())
        names += n->getName() + " ";
    EXPECT_EQ(names, "next button ");
}

// Each fault breaks one invariant: the run reports it by name and fails.
struct Fault {
    const char* name;  // of the case
    const char* invariant;
    // A plain function pointer, so the table's lambdas cannot capture; they reach the game through
    // the two arguments.
    void (*breakIt)(Node* scene, GameHooks& hooks);
    bool ownCheck = false;  // a check of the caller's, added under the name, that always fails
};

// What ctest shows of a case: plain words, the same in every build.
void PrintTo(const Fault& f, std::ostream* os) {
    *os << f.name;
}

class MonkeyFaultTest : public MonkeyTest, public ::testing::WithParamInterface<Fault> {};

Node* child(Node* parent, const char* name) {
    Node* n = Node::create();
    n->setName(name);
    parent->addChild(n);
    return n;
}

const Fault kFaults[] = {
    {"NegativeCoins", "coins", [](Node*, GameHooks& h) { h.setCoins(-1); }},
    {"SceneAfterTheLast", "scene",
     [](Node*, GameHooks& h) {
         // One past the last id, 12 + 1 = 13, copied into the inner lambda because that outlives
         // this call inside the hook.
         const int past = h.screens.back().id + 1;
         h.currentScene = [past] { return past; };
     }},
    {"SceneZero", "scene", [](Node*, GameHooks& h) { h.currentScene = [] { return 0; }; }},
    {"TwoMoveHeads", "heads",
     [](Node* scene, GameHooks&) {
         child(scene->getChildByName("effect"), "move_head");
         child(scene->getChildByName("effect"), "move_head");
     }},
    {"TwoClickHeads", "heads",
     [](Node* scene, GameHooks&) {
         child(scene->getChildByName("effect"), "click_head");
         child(scene->getChildByName("effect"), "click_head");
     }},
    {"NaNPosition", "finite",
     [](Node* scene, GameHooks&) {
         child(scene->getChildByName("main"), "deep")
             ->setPosition(std::numeric_limits<float>::quiet_NaN(), 0);
     }},
    {"InfiniteScale", "finite",
     [](Node* scene, GameHooks&) {
         // Two levels below the layer, so a check that looked only at a layer's direct children
         // would miss it.
         child(child(scene->getChildByName("ui"), "a"), "b")
             ->setScaleY(std::numeric_limits<float>::infinity());
     }},
    {"CallersOwnCheck", "mine", [](Node*, GameHooks&) {}, true},
};

TEST_P(MonkeyFaultTest, IsReportedAndFailsTheRun) {
    const std::string name = GetParam().invariant;
    GetParam().breakIt(scene_, hooks_);
    Monkey monkey(hooks_, 1);
    // A non-empty string is a failure's text, so this check fails whenever it is asked. It has to
    // be added before run.
    if (GetParam().ownCheck) monkey.addInvariant(name, [] { return std::string("x"); });
    EXPECT_EQ(monkey.run(5), Monkey::kFailed);
    EXPECT_EQ(monkey.getSummary().failures.count(name), 1u) << monkey.report();
    EXPECT_NE(monkey.report().find(" " + name + ": "), std::string::npos) << monkey.report();
}

// The row's name becomes part of the gtest test name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Invariants, MonkeyFaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return std::string(info.param.name);
                         });

// The store is compared with memory only right after a save: a mismatch between saves is the
// game's business, one after a save is a lost write.
TEST_F(MonkeyTest, SavedStateIsComparedAfterSaves) {
    // Claims a mismatch at all times, so the outcome depends only on whether a save took place.
    hooks_.savedStateMismatch = [] { return std::string("coin: memory 3, store 2"); };
    EventDispatcher* input = director_->getEventDispatcher();
    input->pauseEventListenersForTarget(main_->getChildByName("next"));  // nothing saves
    Monkey quiet(hooks_, 1);
    EXPECT_EQ(quiet.run(100), Monkey::kOk) << quiet.report();

    input->resumeEventListenersForTarget(main_->getChildByName("next"));
    Monkey saving(hooks_, 1);
    EXPECT_EQ(saving.run(300), Monkey::kFailed);
    EXPECT_NE(saving.report().find("saved: coin: memory 3, store 2"), std::string::npos)
        << saving.report();
}

}  // namespace
}  // namespace eng::host
