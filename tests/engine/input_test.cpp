/*
 * Sends touches and keys through the dispatcher of a fresh Director and checks who is called, in
 * what order and in which phase. Listeners append short strings to the test's log, so one expected
 * list shows both the order of service and who was left out. Negative fixed priorities come first,
 * then listeners on scene nodes from front to back, then positive priorities. For touches, the
 * answer to the began callback decides who receives the rest. Several tests step one frame before
 * dispatching, so that no leftover autorelease reference keeps a listener or node alive.
 */
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/input/Touch.h"
#include "engine/platform/Trace.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Node.h"
#include "engine_fixture.h"

namespace eng {
namespace {

using test::EngineTest;
using Log = std::vector<std::string>;

// Asks the Director each time, because the fixture destroys and rebuilds it for each test and a
// stored pointer would go stale.
EventDispatcher* dispatcher() {
    return Director::getInstance()->getEventDispatcher();
}

// Logs "name:phase" for every callback, and checks that the event agrees with the callback.
TouchListener* logging(Log& log, const std::string& name, bool claims = false,
                       bool swallows = false) {
    // The listener is returned unregistered; onNode and fixed add it to the dispatcher.
    auto* l = TouchListener::create();
    l->setSwallowTouches(swallows);
    // Each callback keeps its own copy of this lambda. The name is copied along, but the log is
    // held by reference and so must outlive the listener.
    auto record = [&log, name](const char* phase, TouchPhase expected, Event* e) {
        EXPECT_EQ(e->getType(), Event::Type::Touch);
        EXPECT_EQ(e->getTouchPhase(), expected) << name << ":" << phase;
        log.push_back(name + ":" + phase);
    };
    l->onTouchBegan = [record, claims](Touch*, Event* e) {
        record("began", TouchPhase::Began, e);
        // True claims the touch. A listener that returns false hears nothing of its later phases.
        return claims;
    };
    l->onTouchMoved = [record](Touch*, Event* e) { record("moved", TouchPhase::Moved, e); };
    l->onTouchEnded = [record](Touch*, Event* e) { record("ended", TouchPhase::Ended, e); };
    l->onTouchCancelled = [record](Touch*, Event* e) {
        record("cancelled", TouchPhase::Cancelled, e);
    };
    return l;
}

// The place in the order follows the node's place in the drawing order. Of two listeners on the
// same node, the one added later is served first.
TouchListener* onNode(Node* node, Log& log, const std::string& name, bool claims = false,
                      bool swallows = false) {
    TouchListener* l = logging(log, name, claims, swallows);
    dispatcher()->addListenerWithSceneGraphPriority(l, node);
    return l;
}

// Lower numbers are served first, and equal ones in the order they were added. The priority must
// not be 0.
TouchListener* fixed(int priority, Log& log, const std::string& name, bool claims = false,
                     bool swallows = false) {
    TouchListener* l = logging(log, name, claims, swallows);
    dispatcher()->addListenerWithFixedPriority(l, priority);
    return l;
}

// The parent keeps the node alive; the returned pointer is good only as long as it does.
Node* child(Node* parent, int z) {
    Node* n = Node::create();
    parent->addChild(n, z);
    return n;
}

// A whole touch without a move. It ends with the finger up, so the same id can be used again for
// the next tap.
void tap(int id = 0) {
    dispatcher()->dispatchTouch(TouchPhase::Began, id, {10, 10});
    dispatcher()->dispatchTouch(TouchPhase::Ended, id, {10, 10});
}

// Empties the log as it returns it, so the next comparison covers only what came afterwards.
Log take(Log& log) {
    return std::exchange(log, {});
}

class InputTest : public EngineTest {
protected:
    Log log_;
};

// ---- order of service ------------------------------------------------------------------------

// Fixed listeners, a tree with z-orders, a paused node, a disabled listener and a node outside the
// running scene. Drawing order: d, scene, a.neg, a, a.deep, b, e, c, p.
struct OrderTree {
    // Plain pointers, valid while the scene tree holds the nodes. The node outside the scene has
    // no parent to hold it and so needs the RefPtr below.
    Node *a, *aNeg, *mid, *b, *c, *d, *e, *p;
    RefPtr<Node> offScene;
    RefPtr<Node> kept;  // a node taken out of the scene, alive
    TouchListener *disabled, *cSecond;
};

// The fixed priorities are added unsorted (-2, -4, 5, -1, -3, -2, 1), so the expected order can't
// come from insertion alone. Two of them share -2, which shows how ties are kept.
OrderTree buildOrderTree(Scene* scene, Log& log) {
    OrderTree t{};
    fixed(-2, log, "f-2a");
    fixed(-4, log, "f-4");
    fixed(5, log, "f+5");
    fixed(-1, log, "f-1");
    fixed(-3, log, "f-3");
    fixed(-2, log, "f-2b");
    fixed(1, log, "f+1");
    onNode(scene, log, "scene");
    t.a = child(scene, 0);
    onNode(t.a, log, "a");
    // A child with a negative z-order is drawn before its parent, so it is served after it.
    t.aNeg = child(t.a, -1);
    onNode(t.aNeg, log, "a.neg");
    t.mid = child(t.a, 0);
    // Two levels below mid, and neither node in between has a listener, so the order has to come
    // from a walk of the whole tree.
    onNode(child(child(t.mid, 0), 0), log, "a.deep");
    t.b = child(scene, 0);
    onNode(t.b, log, "b");
    t.c = child(scene, 2);
    onNode(t.c, log, "c.first");
    t.cSecond = onNode(t.c, log, "c.second");
    t.d = child(scene, -1);
    onNode(t.d, log, "d");
    t.e = child(scene, 1);
    t.disabled = onNode(t.e, log, "disabled");
    // This listener, the one on the paused node and the one outside the scene are registered but
    // must be missing from the baseline.
    t.disabled->setEnabled(false);
    t.p = child(scene, 3);
    onNode(t.p, log, "paused");
    t.p->pause();
    t.offScene = Node::create();
    onNode(t.offScene.get(), log, "off-scene");
    return t;
}

// Takes the names by value and edits the copy: "a" becomes "a:began".
Log began(std::vector<std::string> names) {
    for (auto& n : names)
        n += ":began";
    return names;
}

// The drawing order read backwards, between the negative and the positive fixed priorities. Only
// began entries occur, since no listener of the tree claims the tap and its end therefore has no
// receiver.
const Log kBaseline = began({"f-4", "f-3", "f-2a", "f-2b", "f-1", "c.second", "c.first", "b",
                             "a.deep", "a", "a.neg", "scene", "d", "f+1", "f+5"});

struct OrderCase {
    const char* name;
    // Gets the log too, so that a change can add listeners that write to the same list.
    std::function<void(OrderTree&, Log&)> change;
    Log expected;
};

// Test names carry the case name; print only that.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class InputOrderTest : public InputTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(InputOrderTest, FollowsFixedPrioritiesAndDrawingOrderFrontToBack) {
    const OrderCase& c = GetParam();
    OrderTree tree = buildOrderTree(scene_, log_);
    frames(1);  // only the dispatcher and the tree keep the listeners now

    tap();  // builds the cached order that the change must invalidate
    ASSERT_EQ(take(log_), kBaseline);
    // No frame is stepped between the change and the next tap, so the new order must hold at once.
    c.change(tree, log_);
    tap();
    EXPECT_EQ(take(log_), c.expected);
}

// Raising b to z 5 moves it in front of both c listeners. Raising a.neg to 1 puts it in front of a
// and a.deep but still behind b, because a z-order counts only among siblings. The off-scene node
// joins at z 0 after a and b, so it is drawn later and served before them. Pausing a silences a
// alone; its children a.deep and a.neg are still served, whereas removing a takes the whole
// subtree out.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputOrderTest,
    ::testing::Values(
        OrderCase{"as_built", [](OrderTree&, Log&) {}, kBaseline},
        OrderCase{"sibling_raised_over_all",
                  [](OrderTree& t, Log&) { t.b->setLocalZOrder(5); },
                  began({"f-4", "f-3", "f-2a", "f-2b", "f-1", "b", "c.second", "c.first",
                         "a.deep", "a", "a.neg", "scene", "d", "f+1", "f+5"})},
        OrderCase{"negative_child_raised_over_parent_and_sibling",
                  [](OrderTree& t, Log&) { t.aNeg->setLocalZOrder(1); },
                  began({"f-4", "f-3", "f-2a", "f-2b", "f-1", "c.second", "c.first", "b",
                         "a.neg", "a.deep", "a", "scene", "d", "f+1", "f+5"})},
        OrderCase{"node_added_between",
                  [](OrderTree& t, Log& log) { onNode(child(t.a, 1), log, "a.new"); },
                  began({"f-4", "f-3", "f-2a", "f-2b", "f-1", "c.second", "c.first", "b",
                         "a.new", "a.deep", "a", "a.neg", "scene", "d", "f+1", "f+5"})},
        OrderCase{"off_scene_node_joins_after_equal_z_siblings",
                  [](OrderTree& t, Log&) { t.a->getParent()->addChild(t.offScene.get(), 0); },
                  began({"f-4", "f-3", "f-2a", "f-2b", "f-1", "c.second", "c.first",
                         "off-scene", "b", "a.deep", "a", "a.neg", "scene", "d", "f+1",
                         "f+5"})},
        OrderCase{"paused_node_resumed", [](OrderTree& t, Log&) { t.p->resume(); },
                  began({"f-4", "f-3", "f-2a", "f-2b", "f-1", "paused", "c.second", "c.first",
                         "b", "a.deep", "a", "a.neg", "scene", "d", "f+1", "f+5"})},
        OrderCase{"listener_added_to_paused_node",
                  [](OrderTree& t, Log& log) { onNode(t.p, log, "paused.late"); }, kBaseline},
        OrderCase{"parent_paused_alone", [](OrderTree& t, Log&) { t.a->pause(); },
                  began({"f-4", "f-3", "f-2a", "f-2b", "f-1", "c.second", "c.first", "b",
                         "a.deep", "a.neg", "scene", "d", "f+1", "f+5"})},
        OrderCase{"subtree_removed", [](OrderTree& t, Log&) { t.a->removeFromParent(); },
                  began({"f-4", "f-3", "f-2a", "f-2b", "f-1", "c.second", "c.first", "b",
                         "scene", "d", "f+1", "f+5"})},
        OrderCase{"removed_without_cleanup",
                  [](OrderTree& t, Log&) {
                      // Taken before the removal, because the parent's reference goes with it. The
                      // node stays alive and was not cleaned up, so its listener is skipped for
                      // being outside the running scene, not for being destroyed.
                      t.kept = t.b;
                      t.b->removeFromParent(false);
                  },
                  began({"f-4", "f-3", "f-2a", "f-2b", "f-1", "c.second", "c.first", "a.deep",
                         "a", "a.neg", "scene", "d", "f+1", "f+5"})},
        OrderCase{"listener_enabled", [](OrderTree& t, Log&) { t.disabled->setEnabled(true); },
                  began({"f-4", "f-3", "f-2a", "f-2b", "f-1", "c.second", "c.first",
                         "disabled", "b", "a.deep", "a", "a.neg", "scene", "d", "f+1",
                         "f+5"})},
        OrderCase{"listener_removed",
                  [](OrderTree& t, Log&) { dispatcher()->removeListener(t.cSecond); },
                  began({"f-4", "f-3", "f-2a", "f-2b", "f-1", "c.first", "b", "a.deep", "a",
                         "a.neg", "scene", "d", "f+1", "f+5"})},
        OrderCase{"fixed_added_after_equal_priority",
                  [](OrderTree&, Log& log) { fixed(-2, log, "f-2c"); },
                  began({"f-4", "f-3", "f-2a", "f-2b", "f-2c", "f-1", "c.second", "c.first",
                         "b", "a.deep", "a", "a.neg", "scene", "d", "f+1", "f+5"})}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- claiming and swallowing -----------------------------------------------------------------

// What b and c do in a swallow case.
enum SwallowFlags : unsigned {
    // Single bits, so a case combines them with |.
    kBClaims = 1,
    kBSwallows = 2,
    kCClaims = 4,
    kCSwallows = 8,
    // Unlike the others, this one acts between began and moved, when the claims are already made.
    kBSwallowsAfterBegan = 16,
};

struct SwallowCase {
    const char* name;
    unsigned flags;
    Log expected;
};

void PrintTo(const SwallowCase& c, std::ostream* os) {
    *os << c.name;
}

class InputSwallowTest : public InputTest, public ::testing::WithParamInterface<SwallowCase> {};

// a (-3) and d (+1) decline; b (-2) and c (on a node) may claim.
TEST_P(InputSwallowTest, ClaimsRouteTheRestOfTheTouchAndSwallowingHidesIt) {
    const SwallowCase& s = GetParam();
    // Tests a single bit of the case's flags.
    auto has = [&s](unsigned flag) { return (s.flags & flag) != 0; };
    fixed(-3, log_, "a");
    TouchListener* b = fixed(-2, log_, "b", has(kBClaims), has(kBSwallows));
    // Served after b and before d, so it shows whether b's swallowing hides the touch from scene
    // nodes.
    onNode(child(scene_, 0), log_, "c", has(kCClaims), has(kCSwallows));
    fixed(1, log_, "d");

    dispatcher()->dispatchTouch(TouchPhase::Began, 0, {1, 1});
    // Began has reached c and d by now, and c has claimed. From here on b hides the rest, so c
    // gets neither the move nor the end.
    if (has(kBSwallowsAfterBegan)) b->setSwallowTouches(true);
    dispatcher()->dispatchTouch(TouchPhase::Moved, 0, {2, 2});
    dispatcher()->dispatchTouch(TouchPhase::Ended, 0, {3, 3});
    dispatcher()->dispatchTouch(TouchPhase::Moved, 0, {4, 4});  // the finger is up: no one
    EXPECT_EQ(log_, s.expected);
}

// Since a is served before b and c, it hears began in all cases. Swallowing counts only together
// with a claim: with both, b keeps c and d from hearing even began; without the claim the touch
// goes on and c can still take it.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputSwallowTest,
    ::testing::Values(
        SwallowCase{"swallowing_claimer_hides_the_touch",
                    kBClaims | kBSwallows | kCClaims,
                    {"a:began", "b:began", "b:moved", "b:ended"}},
        SwallowCase{"claimer_that_does_not_swallow_lets_it_go_on",
                    kBClaims | kCClaims,
                    {"a:began", "b:began", "c:began", "d:began", "b:moved", "c:moved", "b:ended",
                     "c:ended"}},
        SwallowCase{"swallowing_without_claiming_hides_nothing",
                    kBSwallows | kCClaims,
                    {"a:began", "b:began", "c:began", "d:began", "c:moved", "c:ended"}},
        SwallowCase{"scene_graph_claimer_hides_it_from_positive_priorities",
                    kCClaims | kCSwallows,
                    {"a:began", "b:began", "c:began", "c:moved", "c:ended"}},
        SwallowCase{"claimer_swallowing_later_stops_later_claimers",
                    kBClaims | kCClaims | kBSwallowsAfterBegan,
                    {"a:began", "b:began", "c:began", "d:began", "b:moved", "b:ended"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, EachFingerGoesToItsOwnClaimersWithItsOwnTouch) {
    // Collects the Touch pointers seen for finger 0: one began each from x and y, then two moves
    // from x, which makes the four expected below.
    std::vector<const Touch*> seen0;
    auto* x = TouchListener::create();  // claims finger 0
    auto* y = TouchListener::create();  // claims finger 1
    auto setUp = [this, &seen0](TouchListener* l, std::string name, int mine) {
        l->onTouchBegan = [this, name, mine, &seen0](Touch* t, Event*) {
            log_.push_back(name + ":began:" + std::to_string(t->getId()));
            if (t->getId() == 0) seen0.push_back(t);
            // Both listeners hear both fingers go down, but each claims just its own, so later
            // phases go to one of them.
            return t->getId() == mine;
        };
        l->onTouchMoved = [this, name, &seen0](Touch* t, Event*) {
            log_.push_back(name + ":moved:" + std::to_string(t->getId()));
            if (t->getId() == 0) seen0.push_back(t);
        };
        l->onTouchEnded = [this, name](Touch* t, Event*) {
            log_.push_back(name + ":ended:" + std::to_string(t->getId()));
            // The numbers fit finger 0, the one finger that ends here; finger 1 is cancelled
            // instead.
            EXPECT_EQ(t->getLocation(), Vec2(21, 36));
            EXPECT_EQ(t->getPreviousLocation(), Vec2(20, 35));
        };
        l->onTouchCancelled = [this, name](Touch* t, Event*) {
            log_.push_back(name + ":cancelled:" + std::to_string(t->getId()));
        };
    };
    setUp(x, "x", 0);
    setUp(y, "y", 1);
    dispatcher()->addListenerWithFixedPriority(x, -1);
    dispatcher()->addListenerWithFixedPriority(y, 1);
    frames(1);

    dispatcher()->dispatchTouch(TouchPhase::Began, 0, {10, 20});
    dispatcher()->dispatchTouch(TouchPhase::Began, 1, {100, 100});
    dispatcher()->dispatchTouch(TouchPhase::Moved, 0, {15, 25});
    dispatcher()->dispatchTouch(TouchPhase::Moved, 1, {90, 110});
    dispatcher()->dispatchTouch(TouchPhase::Moved, 0, {20, 35});

    // Checked before the finger goes up, while its Touch is still in use.
    ASSERT_EQ(seen0.size(), 4u);
    const Touch* t = seen0.back();
    EXPECT_EQ(seen0.front(), t) << "one Touch object per finger for its whole life";
    EXPECT_EQ(t->getId(), 0);
    EXPECT_EQ(t->getLocation(), Vec2(20, 35));
    EXPECT_EQ(t->getPreviousLocation(), Vec2(15, 25));
    EXPECT_EQ(t->getStartLocation(), Vec2(10, 20));
    // Measured from the previous position, not the start: (20, 35) - (15, 25) = (5, 10).
    EXPECT_EQ(t->getDelta(), Vec2(5, 10));

    dispatcher()->dispatchTouch(TouchPhase::Ended, 0, {21, 36});
    dispatcher()->dispatchTouch(TouchPhase::Cancelled, 1, {90, 110});
    EXPECT_EQ(log_, (Log{"x:began:0", "y:began:0", "x:began:1", "y:began:1", "x:moved:0",
                         "y:moved:1", "x:moved:0", "x:ended:0", "y:cancelled:1"}));
}

TEST_F(InputTest, ClaimerPausedOrRemovedMidTouchGetsNothingMoreAndLosesItsClaimAtTheEnd) {
    Node* n = child(scene_, 0);
    int beganCount = 0;
    auto* paused = TouchListener::create();
    // Claims the first touch (the count becomes 1) and declines the second (2).
    paused->onTouchBegan = [&](Touch*, Event*) { return ++beganCount == 1; };
    paused->onTouchMoved = [this](Touch*, Event*) { log_.push_back("paused:moved"); };
    paused->onTouchEnded = [this](Touch*, Event*) { log_.push_back("paused:ended"); };
    dispatcher()->addListenerWithSceneGraphPriority(paused, n);
    // The handle keeps the listener alive after its removal, so that isRegistered can still be
    // asked at the end.
    RefPtr<TouchListener> removed = fixed(-1, log_, "removed", true);

    dispatcher()->dispatchTouch(TouchPhase::Began, 0, {1, 1});
    // Both listeners hold a claim on finger 0 at this point. The move and the end that follow must
    // reach neither of them.
    n->pause();
    dispatcher()->removeListener(removed.get());
    dispatcher()->dispatchTouch(TouchPhase::Moved, 0, {2, 2});
    dispatcher()->dispatchTouch(TouchPhase::Ended, 0, {2, 2});
    n->resume();
    // Same finger id, declined this time: a claim left over from the last touch would show.
    dispatcher()->dispatchTouch(TouchPhase::Began, 0, {1, 1});
    // If the first claim had survived the pause, "paused:moved" would be logged here, since the
    // listener is served again.
    dispatcher()->dispatchTouch(TouchPhase::Moved, 0, {2, 2});
    dispatcher()->dispatchTouch(TouchPhase::Ended, 0, {2, 2});
    EXPECT_EQ(beganCount, 2);
    EXPECT_EQ(log_, (Log{"removed:began"}));
    EXPECT_FALSE(removed->isRegistered());
}

TEST_F(InputTest, HostGlitchesNeitherStrandClaimsNorReachAnyone) {
    fixed(-1, log_, "x", true);
    // A finger that is not down has no claimers, so its move and end go nowhere.
    dispatcher()->dispatchTouch(TouchPhase::Moved, 7, {1, 1});  // never went down
    dispatcher()->dispatchTouch(TouchPhase::Ended, 7, {1, 1});
    dispatcher()->dispatchTouch(TouchPhase::Began, 0, {1, 1});
    // The old touch is cancelled for its claimer before the new one begins, so the log reads
    // began, cancelled, began, ended.
    dispatcher()->dispatchTouch(TouchPhase::Began, 0, {5, 5});  // its end was lost
    dispatcher()->dispatchTouch(TouchPhase::Ended, 0, {5, 5});
    EXPECT_EQ(log_, (Log{"x:began", "x:cancelled", "x:began", "x:ended"}));
}

// ---- changes from inside callbacks -----------------------------------------------------------

TEST_F(InputTest, ListenersRemovedDuringDispatchAreNotCalledAfterwards) {
    // Declared ahead because the callbacks capture them by reference; they are filled in before
    // the first dispatch.
    TouchListener* z = nullptr;
    TouchListener* claimer = nullptr;
    auto* x = TouchListener::create();
    x->onTouchBegan = [&](Touch*, Event*) {
        log_.push_back("x:began");
        // Removes the listener whose callback is running. After the frame step below, the
        // dispatcher is what keeps it alive, and it has to do so until this returns.
        dispatcher()->removeListener(x);
        // z would be next but one in this same round; it must be skipped although the round has
        // already begun.
        dispatcher()->removeListener(z);
        return false;
    };
    dispatcher()->addListenerWithFixedPriority(x, -3);
    claimer = fixed(-2, log_, "y", true);
    z = fixed(-1, log_, "z", true);
    TouchListener* w = fixed(1, log_, "w", true);
    // The first claimer drops a later one while the touch moves.
    claimer->onTouchMoved = [&](Touch*, Event*) {
        log_.push_back("y:moved");
        // w claimed the touch and was due for this move after y. It gets neither the move nor the
        // end.
        dispatcher()->removeListener(w);
    };
    frames(1);

    dispatcher()->dispatchTouch(TouchPhase::Began, 0, {1, 1});
    dispatcher()->dispatchTouch(TouchPhase::Moved, 0, {2, 2});
    dispatcher()->dispatchTouch(TouchPhase::Ended, 0, {2, 2});
    tap();
    EXPECT_EQ(log_,
              (Log{"x:began", "y:began", "w:began", "y:moved", "y:ended", "y:began", "y:ended"}));
}

TEST_F(InputTest, ListenerAddedDuringDispatchIsFirstServedByTheNextTouch) {
    auto* x = TouchListener::create();
    bool added = false;
    x->onTouchBegan = [&](Touch*, Event*) {
        log_.push_back("x:began");
        // exchange returns the old value, so the listeners are added during the first touch only.
        if (!std::exchange(added, true)) {
            fixed(1, log_, "late-fixed", true);
            onNode(child(scene_, 9), log_, "late-node");
        }
        return false;
    };
    dispatcher()->addListenerWithFixedPriority(x, -1);

    dispatcher()->dispatchTouch(TouchPhase::Began, 0, {1, 1});
    dispatcher()->dispatchTouch(TouchPhase::Ended, 0, {1, 1});  // no late claim to end
    EXPECT_EQ(take(log_), (Log{"x:began"}));
    tap();
    // In the second touch the node comes before the positive priority. late-node declines and so
    // gets no end, while late-fixed claims and does.
    EXPECT_EQ(take(log_),
              (Log{"x:began", "late-node:began", "late-fixed:began", "late-fixed:ended"}));
}

class DyingNode : public Node {
public:
    // Must be set before the node dies, since the destructor writes through it, and the flag must
    // outlive the node.
    bool* destroyed = nullptr;

protected:
    ~DyingNode() override { *destroyed = true; }
};

TEST_F(InputTest, NodeDestroyedInsideItsOwnCallbackIsNotTouchedAfterwards) {
    bool destroyed = false;
    auto* n = makeAutoreleased<DyingNode>();
    n->destroyed = &destroyed;
    scene_->addChild(n, 0);
    onNode(n, log_, "n.earlier", true);  // served after the later one, on the same node
    auto* dooming = TouchListener::create();
    dooming->onTouchBegan = [this, n](Touch*, Event*) {
        log_.push_back("n.later:began");
        // Takes away the last reference, so the node is destroyed by the time the dispatch
        // returns. "n.earlier", still waiting on the same node, must not be called.
        n->removeFromParent();
        // Claims the touch for a listener that goes away with its node; the move and the end below
        // must not try to reach it.
        return true;
    };
    dispatcher()->addListenerWithSceneGraphPriority(dooming, n);
    onNode(child(scene_, -1), log_, "below");
    frames(1);  // the parent now holds the node's last reference

    dispatcher()->dispatchTouch(TouchPhase::Began, 0, {1, 1});
    EXPECT_TRUE(destroyed);
    dispatcher()->dispatchTouch(TouchPhase::Moved, 0, {2, 2});
    dispatcher()->dispatchTouch(TouchPhase::Ended, 0, {2, 2});
    tap();
    // "below" declines both touches, hence two began entries and nothing else. The first shows
    // that the round went on after the node was gone.
    EXPECT_EQ(log_, (Log{"n.later:began", "below:began", "below:began"}));
}

// ---- Layer -----------------------------------------------------------------------------------

class ProbeLayer : public Layer {
public:
    // Must be set before the first touch, as the handlers use it without a check.
    Log* log = nullptr;
    bool claims = true;

    bool onTouchBegan(Touch*, Event* e) override {
        // The event names the node whose listener is being served, here the layer itself.
        EXPECT_EQ(e->getCurrentTarget(), this);
        log->push_back("layer:began");
        return claims;
    }
    void onTouchMoved(Touch*, Event*) override { log->push_back("layer:moved"); }
    void onTouchEnded(Touch*, Event*) override { log->push_back("layer:ended"); }
    void onTouchCancelled(Touch*, Event*) override { log->push_back("layer:cancelled"); }
};

TEST_F(InputTest, LayerTakesTouchesThroughItsHandlersWhileTouchIsEnabled) {
    // Set before the layers are made, because the layer's content size is checked against it
    // below.
    director_->setWinSize({800, 600});
    auto* layer = makeAutoreleased<ProbeLayer>();
    layer->log = &log_;
    scene_->addChild(layer);
    Layer* plain = Layer::create();  // drawn on top; declines by default
    scene_->addChild(plain, 1);
    plain->setTouchEnabled(true);
    // Served after all nodes, so its entries show whether a layer let the touch go on.
    fixed(1, log_, "after", true);
    frames(1);

    EXPECT_STREQ(layer->getTypeName(), "Layer");
    EXPECT_EQ(layer->getContentSize(), Size(800, 600));
    EXPECT_EQ(layer->getAnchorPoint(), Vec2(0, 0));
    EXPECT_FALSE(layer->isTouchEnabled());
    EXPECT_TRUE(layer->isSwallowsTouches());

    // The probe layer is not enabled yet, and the plain one declines, so the touch passes both.
    tap();
    EXPECT_EQ(take(log_), (Log{"after:began", "after:ended"}));

    layer->setTouchEnabled(true);
    EXPECT_TRUE(layer->isTouchEnabled());
    // The layer claims and swallows, so "after" is missing from the log up to the next change.
    dispatcher()->dispatchTouch(TouchPhase::Began, 0, {1, 1});
    dispatcher()->dispatchTouch(TouchPhase::Moved, 0, {2, 2});
    dispatcher()->dispatchTouch(TouchPhase::Cancelled, 0, {2, 2});
    tap();
    EXPECT_EQ(take(log_),
              (Log{"layer:began", "layer:moved", "layer:cancelled", "layer:began", "layer:ended"}));

    // Acts on the layer while its touches are enabled: the very next tap reaches "after" too.
    layer->setSwallowsTouches(false);
    tap();
    EXPECT_EQ(take(log_), (Log{"layer:began", "after:began", "layer:ended", "after:ended"}));

    layer->setTouchEnabled(false);
    EXPECT_FALSE(layer->isTouchEnabled());
    tap();
    EXPECT_EQ(take(log_), (Log{"after:began", "after:ended"}));

    layer->setTouchEnabled(true);
    // The extra reference lets the layer be asked about its state after the parent has let go of
    // it; the release below balances it.
    layer->retain();
    layer->removeFromParent();  // cleanup unregisters the listener
    EXPECT_FALSE(layer->isTouchEnabled());
    layer->release();
}

// ---- keys ------------------------------------------------------------------------------------

TEST_F(InputTest, KeysReachEveryServableListenerInOrderWithoutSwallowing) {
    auto key = [this](const std::string& name) {
        auto* k = KeyListener::create();
        // Returns nothing, unlike the began callback of a touch, so a key listener can't claim or
        // decline.
        k->onKeyPressed = [this, name](int code, Event* e) {
            EXPECT_EQ(e->getType(), Event::Type::Key);
            EXPECT_TRUE(e->isKeyPressed());
            EXPECT_EQ(e->getKeyCode(), code);
            log_.push_back(name + ":down:" + std::to_string(code));
        };
        k->onKeyReleased = [this, name](int code, Event* e) {
            EXPECT_FALSE(e->isKeyPressed());
            log_.push_back(name + ":up:" + std::to_string(code));
        };
        return k;
    };
    dispatcher()->addListenerWithFixedPriority(key("k+2"), 2);
    dispatcher()->addListenerWithSceneGraphPriority(key("bottom"), child(scene_, 0));
    dispatcher()->addListenerWithSceneGraphPriority(key("top"), child(scene_, 1));
    dispatcher()->addListenerWithFixedPriority(key("k-1"), -1);
    Node* paused = child(scene_, 2);
    dispatcher()->addListenerWithSceneGraphPriority(key("paused"), paused);
    paused->pause();
    // Held by a handle so that its registration can be checked after all listeners are removed.
    RefPtr<KeyListener> disabled = key("disabled");
    disabled->setEnabled(false);
    dispatcher()->addListenerWithFixedPriority(disabled.get(), -5);
    // Comes first by priority but listens for touches, so no key may reach it.
    fixed(-9, log_, "touch-only");
    frames(1);

    // The result is true when a listener handled the key, and false once none is left, as the last
    // check shows.
    EXPECT_TRUE(dispatcher()->dispatchKey(kKeyBack, true));
    EXPECT_TRUE(dispatcher()->dispatchKey(kKeyBack, false));
    // Order is -1, then z 1 before z 0, then +2, for the press and again for the release. The
    // paused and the disabled listener are absent.
    EXPECT_EQ(log_, (Log{"k-1:down:6", "top:down:6", "bottom:down:6", "k+2:down:6", "k-1:up:6",
                         "top:up:6", "bottom:up:6", "k+2:up:6"}));

    dispatcher()->removeAllListeners();
    EXPECT_FALSE(disabled->isRegistered());
    EXPECT_FALSE(dispatcher()->dispatchKey(kKeyBack, true)) << "nobody handled it";
}

// ---- errors ----------------------------------------------------------------------------------

TEST_F(InputTest, TouchesAreTracedWithPhaseAndWorldPosition) {
    std::string path = ::testing::TempDir() + "input_trace.jsonl";
    ASSERT_TRUE(Trace::getInstance().open(path));
    EventDispatcher* dispatcher = director_->getEventDispatcher();
    // No listener is registered, so the trace does not depend on anyone receiving the touch.
    dispatcher->dispatchTouch(TouchPhase::Began, 0, {10, 20});
    dispatcher->dispatchTouch(TouchPhase::Moved, 0, {11.5f, 20});
    dispatcher->dispatchTouch(TouchPhase::Ended, 0, {12, 21});
    // Closed before reading, so that all three records are in the file.
    Trace::getInstance().close();

    std::ifstream in(path);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    std::remove(path.c_str());
    // Ends the test if a record is absent, because the lines below index up to 2.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["ev"], "touch");
    EXPECT_EQ(lines[0]["phase"], "began");
    EXPECT_EQ(lines[1]["phase"], "moved");
    EXPECT_FLOAT_EQ(lines[1]["x"].get<float>(), 11.5f);
    EXPECT_EQ(lines[2]["phase"], "ended");
    EXPECT_FLOAT_EQ(lines[2]["y"].get<float>(), 21);
}

// googletest runs suites whose names end in DeathTest before the others.
class InputDeathTest : public InputTest {};

TEST_F(InputDeathTest, FixedPriorityZeroIsRefused) {
    TouchListener* l = TouchListener::create();
    // In a debug build this runs in a child process that must die with the given message. With
    // NDEBUG it runs right here and must return.
    EXPECT_DEBUG_DEATH(dispatcher()->addListenerWithFixedPriority(l, 0), "fixed priority 0");
    // With NDEBUG this shows that the listener was refused. In a debug build it holds because the
    // call happened in the child process.
    EXPECT_FALSE(l->isRegistered());
}

}  // namespace
}  // namespace eng
