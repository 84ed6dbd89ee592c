#include <functional>
#include <string>
#include <vector>

#include "engine/actions/ActionManager.h"
#include "engine/actions/Actions.h"
#include "engine/scene/Node.h"
#include "engine_fixture.h"

namespace eng {
namespace {

using test::EngineTest;

// Sets a flag when destroyed, so a test can tell when a node really goes.
class TrackedNode : public Node {
public:
    // The flag must outlive the node, since the destructor writes through the pointer without a
    // null check. The node is autoreleased, so until the pool lets go, removing it from its parent
    // does not destroy it.
    static TrackedNode* make(bool* destroyed) {
        auto* n = makeAutoreleased<TrackedNode>();
        n->destroyed_ = destroyed;
        return n;
    }

protected:
    ~TrackedNode() override { *destroyed_ = true; }

private:
    bool* destroyed_ = nullptr;
};

// An interval action that counts its stops.
class StopProbe : public IntervalAction {
public:
    // The counter belongs to the caller and must live until the last stop.
    static StopProbe* create(float duration, int* stops) {
        return autoreleased(new StopProbe(duration, stops));
    }
    // A clone shares the counter of its source, so the stops of both add up in one place.
    StopProbe* clone() const override { return create(getDuration(), stops_); }
    IntervalAction* reverse() const override { return nullptr; }

private:
    StopProbe(float duration, int* stops) : IntervalAction(duration), stops_(stops) {}
    void onUpdate(float) override {}
    // A hook of the base action. Counting here rather than in the tests shows whether the engine
    // itself ends an action once, twice or not at all.
    void onStop(Node*) override { ++*stops_; }

    int* stops_;
};

class ActionManagerTest : public EngineTest {
protected:
    Node* addNode(const std::string& name = "") {
        Node* n = Node::create();
        n->setName(name);
        scene_->addChild(n);
        return n;
    }
};

TEST_F(ActionManagerTest, ServesTargetsInOrderOfTheirFirstActionAndActionsInOrderAdded) {
    std::vector<std::string> served;
    std::vector<Node*> nodes;
    for (int i = 0; i < 12; ++i)
        nodes.push_back(addNode(std::to_string(i)));
    auto log = [&served](const std::string& what) {
        // Instant actions, so a single step serves the whole list and leaves its complete order in
        // the log.
        return CallFunc::create([&served, what] { served.push_back(what); });
    };
    std::vector<std::string> expected;
    // A scrambled order of targets; one target comes back after the others.
    for (int i : {7, 2, 11, 0, 5, 9, 3, 10, 1, 8, 6, 4}) {
        nodes[i]->runAction(log(std::to_string(i)));
        expected.push_back(std::to_string(i));
    }
    nodes[7]->runAction(log("7b"));  // served with its target, not after the others
    // Node 7 was the first to get an action, so its second one belongs at index 1, before node
    // 2's.
    expected.insert(expected.begin() + 1, "7b");

    frames(1);
    EXPECT_EQ(served, expected);
}

TEST_F(ActionManagerTest, ATargetWhoseActionsAllWentComesBackAfterTheOthers) {
    std::vector<int> served;
    std::vector<Node*> nodes;
    for (int i = 0; i < 30; ++i)
        nodes.push_back(addNode());
    auto log = [&served](int i) {
        // The call comes before the delay, so a node logs itself in its first step and then stays
        // busy for 1 s. It therefore appears once in the single step this test runs.
        return RepeatForever::create(Sequence::create(
            {CallFunc::create([&served, i] { served.push_back(i); }), Delay::create(1)}));
    };
    for (int i = 0; i < 30; ++i)
        nodes[i]->runAction(log(i));
    std::vector<int> expected;
    // The nodes 0, 3, 6 up to 27 keep their actions and with them their original places.
    for (int i = 0; i < 30; i += 3)
        expected.push_back(i);
    for (int i = 0; i < 30; ++i)
        if (i % 3 != 0) nodes[i]->stopAllActions();
    // All three lost their actions above, so they rejoin at the end in the order they are given
    // new ones, not by index: the log ends in 27, 8, 1, 4.
    for (int i : {8, 1, 4}) {
        nodes[i]->runAction(log(i));
        expected.push_back(i);
    }
    frames(1);
    EXPECT_EQ(served, expected);
}

TEST_F(ActionManagerTest, ActionOnANodeOutsideTheRunningSceneWaitsUntilItEnters) {
    // No parent holds this node yet, so the test keeps its own reference.
    RefPtr<Node> node = Node::create();
    node->setPosition(10, 20);
    node->runAction(MoveBy::create(0.5f, {100, 0}));
    // As long as the whole move. If the action were stepped outside the scene, it would already be
    // finished here.
    frames(30);
    EXPECT_EQ(node->getPositionX(), 10);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);

    scene_->addChild(node.get());
    // One step short of 0.5 s counted from entering the scene, which shows that none of the
    // waiting time was made up.
    frames(29);
    EXPECT_LT(node->getPositionX(), 110);
    frames(1);
    EXPECT_EQ(node->getPositionX(), 110);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionManagerTest, ANodeThatOutlivesItsDirectorRunsActionsAndTimersUnderTheNextOne) {
    // Outside the scene, so that the director's end does not clean it up: its work waits.
    RefPtr<Node> node = Node::create();
    int ticks = 0;
    node->runAction(MoveBy::create(1, {100, 0}));
    node->schedule([&ticks](float) { ++ticks; }, "tick", 0);
    frames(1);
    Director::destroyInstance();  // its action and timer go with the director, the node stays

    director_ = Director::getInstance();
    scene_ = Scene::create();
    director_->runWithScene(scene_);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(node->isScheduled("tick"));
    scene_->addChild(node.get());
    node->setPosition(0, 0);
    node->runAction(MoveBy::create(0.5f, {30, 0}));
    node->schedule([&ticks](float) { ++ticks; }, "tick", 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    frames(30);
    EXPECT_EQ(node->getPositionX(), 30);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(ticks, 30);
}

TEST_F(ActionManagerTest, RemovalWithCleanupStopsActionsAndWithoutPausesThem) {
    // Both references keep the nodes readable after the scene has dropped them.
    RefPtr<Node> cleaned = addNode();
    RefPtr<Node> parked = addNode();
    // 60 points in 1 s is 1 point per step, so a position reads directly as the number of steps
    // received.
    cleaned->runAction(MoveBy::create(1, {60, 0}));
    parked->runAction(MoveBy::create(1, {60, 0}));
    frames(30);
    scene_->removeChild(cleaned.get(), true);
    scene_->removeChild(parked.get(), false);
    EXPECT_EQ(cleaned->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(parked->getNumberOfRunningActions(), 1u);

    // The parked node gets no time while it is out of the scene: it is still at 30 and needs 30
    // more steps to reach 60 once it is back.
    frames(30);
    EXPECT_NEAR(parked->getPositionX(), 30, 1e-3);
    scene_->addChild(parked.get());
    frames(30);
    EXPECT_EQ(parked->getPositionX(), 60);
    EXPECT_NEAR(cleaned->getPositionX(), 30, 1e-3);
}

// Every way of ending an action calls its stop() once, except the destruction of its node:
// then the action must not touch the node at all.
TEST_F(ActionManagerTest, EndingAnActionStopsItOnceButDestroyingTheNodeDoesNot) {
    struct Case {
        const char* name;
        std::function<void(Node*, Action*)> end;
        int expectedStops;
    };
    const Case cases[] = {
        {"finished", [this](Node*, Action*) { frames(30); }, 1},
        {"stopAction", [](Node* n, Action* a) { n->stopAction(a); }, 1},
        {"stopActionByTag", [](Node* n, Action*) { n->stopActionByTag(5); }, 1},
        {"stopAllActions", [](Node* n, Action*) { n->stopAllActions(); }, 1},
        {"removeWithCleanup", [](Node* n, Action*) { n->removeFromParent(true); }, 1},
        {"destroyed", [](Node* n, Action*) { n->removeFromParent(false); }, 0},
    };
    for (const Case& c : cases) {
        int stops = 0;
        bool destroyed = false;
        Node* node = TrackedNode::make(&destroyed);
        scene_->addChild(node);
        // Held by the test so that its state can still be read after the node, and the node's hold
        // on the action, are gone.
        RefPtr<Action> action = StopProbe::create(0.5f, &stops);
        action->setTag(5);
        node->runAction(action.get());
        // This step starts the action and also lets the autorelease pool drop the node, so the
        // scene's reference is the last one. Without it the removal in the last case would not
        // destroy the node.
        frames(1);
        c.end(node, action.get());
        // One more step, so that a second, late stop would show up in the count.
        frames(1);
        EXPECT_EQ(stops, c.expectedStops) << c.name;
        EXPECT_FALSE(action->isRunning()) << c.name;
        EXPECT_EQ(action->getTarget(), nullptr) << c.name;
        // The pointer is raw and dangles once the flag is set, as after a removal from the parent,
        // so only a surviving node may be touched.
        if (!destroyed) node->removeFromParent();
    }
}

TEST_F(ActionManagerTest, TagLookupAndCountSeeOnlyLiveActions) {
    Node* node = addNode();
    // The references let the test set tags later and stop an action directly, without going
    // through the node.
    RefPtr<Action> first = node->runAction(MoveBy::create(1, {1, 0}));
    RefPtr<Action> second = node->runAction(RotateBy::create(1, 10));
    node->runAction(Delay::create(0.1f));
    first->setTag(7);
    second->setTag(7);
    EXPECT_EQ(node->getNumberOfRunningActions(), 3u);
    EXPECT_EQ(node->getActionByTag(7), first.get());

    node->stopActionByTag(7);  // the first one with the tag only
    EXPECT_EQ(node->getActionByTag(7), second.get());
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);

    // 6 steps are the 0.1 s of the delay, which leaves only the rotation.
    frames(6);  // the delay ends
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    // Stopped directly, not through the node: no longer counted, even before the next frame.
    second->stop();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
}

TEST_F(ActionManagerTest, AnActionStoppedDirectlyAndRunAgainStepsOncePerFrame) {
    Node* node = addNode();
    RefPtr<Action> move = node->runAction(MoveBy::create(1, {60, 0}));
    frames(1);
    // The action is stopped without telling the node and added again before the next step, so a
    // stale entry for it could still be around.
    move->stop();
    node->runAction(move.get());
    frames(1);
    // 1 point before the stop and 1 after it. An action listed twice would have been stepped twice
    // and reached 3.
    EXPECT_NEAR(node->getPositionX(), 2, 1e-4);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionManagerTest, ActionsAddedDuringAnUpdateFirstAdvanceInTheNext) {
    Node* a = addNode();
    Node* b = addNode();
    // Covers three places a new action can land during a step: the node being served, another node
    // already in the scene, and a node created on the spot.
    a->runAction(CallFunc::create([a, b] {
        a->runAction(MoveBy::create(1, {60, 0}));
        b->runAction(MoveBy::create(1, {60, 0}));
        Node* c = Node::create();
        c->setName("late");
        a->getParent()->addChild(c);
        c->runAction(MoveBy::create(1, {60, 0}));
    }));
    frames(1);
    Node* c = scene_->getChildByName("late");
    ASSERT_NE(c, nullptr);
    for (Node* n : {a, b, c})
        EXPECT_EQ(n->getPositionX(), 0);
    // Now each of the three gets its first step, 60 points/s x 1/60 s = 1 point, with none ahead
    // of the others.
    frames(1);
    for (Node* n : {a, b, c})
        EXPECT_NEAR(n->getPositionX(), 1, 1e-4);
}

// A callback stopping its own node's actions ends every composite around it at once: nothing
// after it runs, not even within the same step.
TEST_F(ActionManagerTest, StopAllActionsFromInsideTheNodesOwnCompositeEndsItAtOnce) {
    struct Case {
        const char* name;
        std::function<Action*(CallFunc* stopAll, CallFunc* after)> make;
    };
    const Case cases[] = {
        {"Sequence",
         [](CallFunc* s, CallFunc* a) {
             return Sequence::create({s, a, MoveBy::create(1, {100, 0})});
         }},
        {"Spawn",
         [](CallFunc* s, CallFunc* a) {
             // The children of a spawn start together, so here the stop must also keep the
             // siblings listed after it from running in that step.
             return Spawn::create({s, MoveBy::create(1, {100, 0}), a});
         }},
        {"RepeatOfSequence",
         [](CallFunc* s, CallFunc* a) {
             // Stopping the inner sequence must not look like a finished round, or the repeat
             // would start the next one.
             return Repeat::create(Sequence::create({s, a, MoveBy::create(1, {100, 0})}), 3);
         }},
        {"RepeatForeverOfSequence",
         [](CallFunc* s, CallFunc* a) {
             return RepeatForever::create(Sequence::create({s, a, MoveBy::create(1, {100, 0})}));
         }},
        {"EasedSequence",
         [](CallFunc* s, CallFunc* a) {
             return EaseBackOut::create(Sequence::create({s, a, MoveBy::create(1, {100, 0})}));
         }},
    };
    for (const Case& c : cases) {
        Node* node = addNode();
        bool afterRan = false;
        auto* stopAll = CallFunc::create([node] { node->stopAllActions(); });
        auto* after = CallFunc::create([&afterRan] { afterRan = true; });
        node->runAction(c.make(stopAll, after));
        // It moves along y while the cases move along x, so a position of exactly (0, 0) rules out
        // both.
        node->runAction(MoveBy::create(1, {0, 100}));  // a later action of the same node
        // More than one step, so that a composite which survived the stop would get the chance to
        // go on or begin a new round.
        frames(3);
        EXPECT_FALSE(afterRan) << c.name;
        EXPECT_EQ(node->getPosition(), (Vec2{0, 0})) << c.name;
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u) << c.name;
        node->removeFromParent();
    }
}

TEST_F(ActionManagerTest, ACallbackMayStopAndRestartItsOwnSequence) {
    Node* node = addNode();
    int calls = 0;
    // Declared before the callback, which captures it by reference, and filled in afterwards,
    // because the sequence contains that same callback. The reference also keeps the sequence
    // alive when the callback stops it from inside.
    RefPtr<Sequence> loop;
    auto* restart = CallFunc::create([&] {
        ++calls;
        node->stopAllActions();
        node->runAction(loop.get());
    });
    loop = Sequence::create({restart, MoveBy::create(1, {100, 0})});
    node->runAction(loop.get());
    frames(3);
    // The restarted sequence waits for the next step, so 3 steps give 3 calls. Starting over
    // within the same step would never end.
    EXPECT_EQ(calls, 3);
    // The callback stops the sequence each time before its move is reached, so the node stays
    // where it was.
    EXPECT_EQ(node->getPositionX(), 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    // The loop would otherwise stay on the node, with callbacks that refer to local variables of
    // this test.
    node->stopAllActions();
}

// The manager holds the node it is stepping, so a callback may go on using its own node after
// removing it; the node goes at the end of the step (ASan watches).
TEST_F(ActionManagerTest, ANodeRemovedByItsOwnActionLivesToTheEndOfTheStep) {
    bool destroyed[2] = {};
    Node* bySelf = TrackedNode::make(&destroyed[0]);
    Node* byCall = TrackedNode::make(&destroyed[1]);
    scene_->addChild(bySelf);
    scene_->addChild(byCall);
    frames(1);  // the autorelease pool lets go: the scene holds the only references
    std::vector<std::string> log;
    bySelf->runAction(
        Sequence::create({CallFunc::create([&] { log.push_back("before"); }), RemoveSelf::create(),
                          CallFunc::create([&] { log.push_back("after"); })}));
    byCall->runAction(CallFunc::create([&] {
        // This drops the scene's reference, the last one outside the manager. The next two
        // statements still use the node and its flag.
        byCall->removeFromParent();
        byCall->setVisible(false);
        log.push_back(destroyed[1] ? "gone" : "alive");
    }));
    frames(1);
    EXPECT_TRUE(destroyed[0] && destroyed[1]);
    EXPECT_EQ(scene_->getChildrenCount(), 0u);
    // After RemoveSelf the node's actions are stopped: the rest of the sequence does not run.
    EXPECT_EQ(log, (std::vector<std::string>{"before", "alive"}));
}

// A callback on one node removes and destroys others, served before and after it in the same
// step, with and without cleanup. Their actions must never run again (ASan watches for use
// after free).
TEST_F(ActionManagerTest, ACallbackMayDestroyOtherNodesInTheSameStep) {
    bool destroyed[3] = {};
    Node* earlier = TrackedNode::make(&destroyed[0]);
    Node* killer = addNode("killer");
    Node* later = TrackedNode::make(&destroyed[1]);
    Node* laterUncleaned = TrackedNode::make(&destroyed[2]);
    std::vector<std::string> log;
    // The move lasts exactly one step, so the node writes its name once per step for as long as
    // its action is served.
    auto logEveryFrame = [&log](const std::string& who) {
        return RepeatForever::create(
            Sequence::create({MoveBy::create(kFrame, {1, 0}),
                              CallFunc::create([&log, who] { log.push_back(who); })}));
    };
    for (Node* n : {earlier, later, laterUncleaned})
        scene_->addChild(n);
    // The order of these four calls fixes the order of service: earlier, killer, later,
    // laterUncleaned. The killer has to sit between its victims to cover both sides.
    earlier->runAction(logEveryFrame("earlier"));
    // 1.5 steps is not yet reached in the first step and is passed in the second, so the removal
    // happens in step 2.
    killer->runAction(Sequence::create({Delay::create(1.5f * kFrame), CallFunc::create([&] {
                                            scene_->removeChild(earlier, true);
                                            scene_->removeChild(later, true);
                                            scene_->removeChild(laterUncleaned, false);
                                            bool gone =
                                                destroyed[0] && destroyed[1] && destroyed[2];
                                            log.push_back(gone ? "gone" : "alive");
                                        })}));
    later->runAction(logEveryFrame("later"));
    laterUncleaned->runAction(logEveryFrame("laterUncleaned"));

    // The first step also empties the autorelease pool, so that the removals in the next one
    // really destroy the nodes. What it logged is of no interest and is cleared.
    frames(1);
    log.clear();
    frames(1);
    // Destroyed inside the callback, before the rest of the step served their targets.
    EXPECT_EQ(log, (std::vector<std::string>{"earlier", "gone"}));
    // Further steps must add nothing to the two entries, which shows that no action of a destroyed
    // node is still listed.
    frames(3);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(scene_->getChildrenCount(), 1u);
}

}  // namespace
}  // namespace eng
