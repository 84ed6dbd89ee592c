/*
 * Checks the node tree: draw order, opacity, bounding boxes, coordinate conversion, lookup, and
 * entering and leaving the running scene. DrawProbe and LifeProbe override virtual methods of Node
 * to record what the engine calls and when. Geometry tests compare floats within 1e-3, since
 * points pass through several rotations and scales. Nodes live through their parent, and where a
 * test takes a node out and goes on using it, a RefPtr holds it meanwhile.
 */
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/scene/Node.h"
#include "engine_fixture.h"

namespace eng {
namespace {

using test::EngineTest;

// Records the order in which nodes are drawn and with which colour.
class DrawProbe : public Node {
public:
    // Shared by all probes and not owning: a test points it at a local vector and must set it back
    // to null before that vector goes. While it is null, drawing records no names.
    static std::vector<std::string>* log;
    static DrawProbe* make(const std::string& name) {
        auto* n = makeAutoreleased<DrawProbe>();
        n->setName(name);
        return n;
    }
    // The renderer is never touched, which is why these tests can call visit with a null one. The
    // colour passed in already includes what cascaded from the parents.
    void draw(Renderer*, const AffineTransform&, const DisplayedColor& c) override {
        if (log) log->push_back(getName());
        lastOpacity = c.opacity;
    }
    uint8_t lastOpacity = 0;
};
std::vector<std::string>* DrawProbe::log = nullptr;

class NodeTest : public EngineTest {};

void expectNear(Vec2 a, Vec2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.y, b.y, 1e-3);
}

TEST_F(NodeTest, VisitDrawsNegativeZThenSelfThenRestWithTiesInArrivalOrder) {
    std::vector<std::string> drawn;
    DrawProbe::log = &drawn;
    auto* root = DrawProbe::make("root");
    scene_->addChild(root);
    // The suffix of each name is its z-order, and the children are added out of z-order so that an
    // unsorted visit would fail.
    root->addChild(DrawProbe::make("b+1"), 1);
    root->addChild(DrawProbe::make("a0"), 0);
    root->addChild(DrawProbe::make("c-1"), -1);
    root->addChild(DrawProbe::make("d0"), 0);
    root->addChild(DrawProbe::make("e-2"), -2);
    auto* hidden = DrawProbe::make("hidden");
    // Hiding a node takes its whole subtree out of the visit, so the visible child below it must
    // not show up in the log either.
    hidden->setVisible(false);
    hidden->addChild(DrawProbe::make("under-hidden"));
    root->addChild(hidden, 0);

    scene_->visit(nullptr, AffineTransform::identity(), {});
    EXPECT_EQ(drawn, (std::vector<std::string>{"e-2", "c-1", "root", "a0", "d0", "b+1"}));

    // Changing a z-order re-sorts; equal z keeps arrival order, not the order of the change.
    drawn.clear();
    // This node was added before a0 and d0, so at z 0 it is drawn ahead of them, although its
    // z-order was changed last.
    root->getChildByName("b+1")->setLocalZOrder(0);
    scene_->visit(nullptr, AffineTransform::identity(), {});
    EXPECT_EQ(drawn, (std::vector<std::string>{"e-2", "c-1", "root", "b+1", "a0", "d0"}));
    // The vector is a local of this test, and a later draw would write through a dangling pointer.
    DrawProbe::log = nullptr;
}

TEST_F(NodeTest, OpacityCascadesOnlyWhereEnabled) {
    auto* parent = DrawProbe::make("p");
    auto* child = DrawProbe::make("c");
    parent->addChild(child);
    scene_->addChild(parent);
    parent->setOpacity(128);
    child->setOpacity(128);

    scene_->visit(nullptr, AffineTransform::identity(), {});
    // Cascading is off until it is enabled, so the child keeps its own 128 under a half
    // transparent parent.
    EXPECT_EQ(child->lastOpacity, 128);

    parent->setCascadeOpacityEnabled(true);
    scene_->visit(nullptr, AffineTransform::identity(), {});
    // 128 * 128 / 255 is 64.25, stored as 64.
    EXPECT_EQ(child->lastOpacity, 64);
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    // A parent at opacity 1 hides what cascades from it.
    parent->setOpacity(1);
    // 1 * 128 / 255 is about 0.5 and has to come out as 0, so the product is rounded down;
    // rounding to nearest would give 1. The value is also current without another visit.
    EXPECT_EQ(child->getDisplayedOpacity(), 0);
}

// One node setup with the box it should give; expected is in the parent's space, as origin and
// size.
struct BoxCase {
    const char* name;
    Vec2 position, anchor;
    Size size;
    float scaleX, scaleY, rotation;
    Rect expected;

    // GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes
    // of the struct.
    friend void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
};

class BoundingBoxTest : public NodeTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoundingBoxTest, IsContentRectThroughTransformAxisAligned) {
    const BoxCase& c = GetParam();
    Node* n = Node::create();
    n->setPosition(c.position);
    n->setAnchorPoint(c.anchor);
    n->setContentSize(c.size);
    n->setScale(c.scaleX, c.scaleY);
    n->setRotation(c.rotation);
    // The node has no parent here, and none is needed: the box depends on the node's own transform
    // alone.
    Rect box = n->getBoundingBox();
    EXPECT_NEAR(box.origin.x, c.expected.origin.x, 1e-3) << c.name;
    EXPECT_NEAR(box.origin.y, c.expected.origin.y, 1e-3) << c.name;
    EXPECT_NEAR(box.size.width, c.expected.size.width, 1e-3) << c.name;
    EXPECT_NEAR(box.size.height, c.expected.size.height, 1e-3) << c.name;
}

// The anchor is the fixed point of scale and rotation. With the centre anchor at (100, 100) a 40 x
// 20 box starts at 100 - 20 = 80 and 100 - 10 = 90. A 10 x 10 square turned by 45 degrees spans 10
// * sqrt(2) = 14.1421, half of it on either side of the anchor. A negative scale still gives a
// positive width, with the origin moved to -10, and zero scale shrinks the box to the position
// itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundingBoxTest,
    ::testing::Values(
        BoxCase{"plain", {10, 20}, {0, 0}, {100, 50}, 1, 1, 0, {10, 20, 100, 50}},
        BoxCase{"centre anchor", {100, 100}, {0.5f, 0.5f}, {40, 20}, 1, 1, 0, {80, 90, 40, 20}},
        BoxCase{"uneven scale", {0, 0}, {0.5f, 0.5f}, {40, 20}, 2, 3, 0, {-40, -30, 80, 60}},
        BoxCase{"negative scale flips", {0, 0}, {0, 0}, {10, 10}, -1, 1, 0, {-10, 0, 10, 10}},
        // 90 degrees clockwise: the width now runs downwards from the anchor.
        BoxCase{"quarter turn", {0, 0}, {0, 0}, {40, 20}, 1, 1, 90, {0, -40, 20, 40}},
        BoxCase{"eighth turn about centre",
                {0, 0},
                {0.5f, 0.5f},
                {10, 10},
                1,
                1,
                45,
                {-7.0711f, -7.0711f, 14.1421f, 14.1421f}},
        BoxCase{"zero scale", {5, 5}, {0.5f, 0.5f}, {10, 10}, 0, 0, 0, {5, 5, 0, 0}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so "uneven
        // scale" becomes "uneven_scale". The cast is needed because isalnum is undefined for
        // negative char values.
        std::string s = info.param.name;
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return s;
    });

TEST_F(NodeTest, WorldAndNodeConversionsAreInverseThroughNestedTransforms) {
    Node* outer = Node::create();
    // Rotation together with uneven scale skews the child's space, so a conversion that merely
    // added angles and multiplied scales would fail. No scale is zero, as the transform would then
    // have no inverse.
    outer->setPosition(200, 100);
    outer->setRotation(30);
    outer->setScale(2, 0.5f);
    outer->setContentSize({50, 50});
    outer->setAnchorPoint({0.5f, 0.5f});
    Node* inner = Node::create();
    inner->setPosition(10, -5);
    inner->setRotation(-75);
    inner->setScale(1.5f);
    inner->setContentSize({20, 10});
    inner->setAnchorPoint({0.25f, 1});
    outer->addChild(inner);
    scene_->addChild(outer);

    for (Vec2 p : {Vec2{0, 0}, Vec2{3, 4}, Vec2{-20, 7.5f}, Vec2{100, -100}}) {
        // Both round trips are checked, since each conversion has to undo the other.
        expectNear(inner->toNodeSpace(inner->toWorldSpace(p)), p);
        expectNear(inner->toWorldSpace(inner->toNodeSpace(p)), p);
    }
    // The anchor point of a node sits at its position in the parent.
    expectNear(outer->toWorldSpace(inner->getPosition()), inner->toWorldSpaceFromAnchor({0, 0}));
    expectNear(inner->getWorldPosition(), inner->toWorldSpaceFromAnchor({0, 0}));
    // Half of the 20 x 10 content size in the node's own space; position, rotation and scale play
    // no part.
    expectNear(inner->getContentCenter(), {10, 5});
    // Without a parent the world position is the position itself.
    RefPtr<Node> alone(Node::create());
    // The RefPtr keeps this node alive, as it never gets a parent to own it.
    alone->setPosition(3, 4);
    expectNear(alone->getWorldPosition(), {3, 4});
    // A point a quarter turn clockwise: +x in node space goes to -y in the parent.
    Node* turned = Node::create();
    turned->setRotation(90);
    scene_->addChild(turned);
    expectNear(turned->toWorldSpace({1, 0}), {0, -1});
    expectNear(turned->toNodeSpace({0, -1}), {1, 0});
}

TEST_F(NodeTest, HitTestPointConvertedIntoParentSpaceLandsInBoundingBox) {
    Node* parent = Node::create();
    parent->setPosition(300, 200);
    parent->setScale(2);
    parent->setRotation(90);
    scene_->addChild(parent);
    Node* button = Node::create();
    button->setContentSize({20, 10});
    button->setAnchorPoint({0.5f, 0.5f});
    // In the parent's space the button covers x 5..25 and y -5..5.
    button->setPosition(15, 0);
    parent->addChild(button);

    Vec2 centre = button->toWorldSpace({10, 5});
    EXPECT_TRUE(button->getBoundingBox().containsPoint(parent->toNodeSpace(centre)));
    // Lands at (30, 0) in the parent's space, 5 past the right edge of the box at 25. The parent's
    // own scale and rotation cancel out on the way back.
    Vec2 outside = button->toWorldSpace({25, 5});
    EXPECT_FALSE(button->getBoundingBox().containsPoint(parent->toNodeSpace(outside)));
    // The edge counts as inside.
    Vec2 edge = button->toWorldSpace({20, 10});
    Vec2 inParent = parent->toNodeSpace(edge);
    Rect box = button->getBoundingBox();
    EXPECT_NEAR(inParent.x, box.getMaxX(), 1e-3);
    // The trip through world space can leave the corner a rounding error outside, so the box is
    // widened by the same 1e-3 before the test.
    EXPECT_TRUE(Rect(box.origin, {box.size.width + 1e-3f, box.size.height + 1e-3f})
                    .containsPoint(inParent));
}

TEST_F(NodeTest, LookupByNameAndTagFindsFirstInChildOrder) {
    Node* parent = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    parent->addChild(a, 5, "yingzi");
    // b has the lower z-order but was added second, and the lookups below still return a: here the
    // order of adding decides, not z.
    parent->addChild(b, -5, "yingzi");
    a->setTag(3);
    b->setTag(3);
    EXPECT_EQ(parent->getChildByName("yingzi"), a);
    EXPECT_EQ(parent->getChildByTag(3), a);
    EXPECT_EQ(parent->getChildByName("missing"), nullptr);
    EXPECT_EQ(parent->getChildByTag(99), nullptr);
    // Only the first match goes, which leaves the second node of that name to be found.
    parent->removeChildByName("yingzi");
    EXPECT_EQ(parent->getChildByName("yingzi"), b);
}

// Counts enter/exit calls and can remove a sibling while exiting.
class LifeProbe : public Node {
public:
    int enters = 0, exits = 0;
    // Not owning; the test must make sure the sibling is still alive when this node exits.
    Node* removeOnExit = nullptr;
    void onEnter() override {
        ++enters;
        Node::onEnter();
    }
    void onExit() override {
        ++exits;
        // Done before the base call, so the sibling leaves while the parent may still be walking
        // its children.
        if (removeOnExit) removeOnExit->removeFromParent();
        Node::onExit();
    }
};

TEST_F(NodeTest, EnterAndExitFollowTheRunningScene) {
    auto* branch = makeAutoreleased<LifeProbe>();
    auto* leaf = makeAutoreleased<LifeProbe>();
    branch->addChild(leaf);
    // Being attached to a parent is not enough: the branch itself is not in the running scene yet.
    EXPECT_FALSE(leaf->isRunning());
    scene_->addChild(branch);
    EXPECT_TRUE(leaf->isRunning());
    EXPECT_EQ(leaf->enters, 1);

    // The scene's reference goes with the removal; this one keeps branch, and through it leaf,
    // valid for the checks.
    RefPtr<LifeProbe> keep(branch);
    branch->removeFromParent();
    EXPECT_FALSE(branch->isRunning());
    EXPECT_FALSE(leaf->isRunning());
    // Only branch was removed, so the exit must have travelled down to the leaf, and exactly once.
    EXPECT_EQ(leaf->exits, 1);
    EXPECT_EQ(branch->getParent(), nullptr);
}

TEST_F(NodeTest, ChildRemovingASiblingDuringExitIsSafe) {
    auto* parent = Node::create();
    auto* first = makeAutoreleased<LifeProbe>();
    auto* second = makeAutoreleased<LifeProbe>();
    parent->addChild(first);
    parent->addChild(second);
    // first exits ahead of second, so the child list shrinks during the walk and the next child is
    // the one just taken out.
    first->removeOnExit = second;
    scene_->addChild(parent);
    scene_->removeChild(parent);  // destroyed at the drain, after its children went
    frames(1);
    SUCCEED();  // ASan reports any use after free
}

TEST_F(NodeTest, CleanupStopsTimersAndRemovalWithoutCleanupOnlyPauses) {
    Node* n = Node::create();
    // Each removal below drops the scene's reference, and n is used again afterwards.
    RefPtr<Node> keep(n);
    int calls = 0;
    scene_->addChild(n);
    n->schedule([&](float) { ++calls; }, "tick");
    frames(2);
    EXPECT_EQ(calls, 2);

    // Without cleanup the timer stays registered but gets no time, so calls stands at 2 until the
    // node enters again and brings it to 3.
    n->removeFromParent(false);
    frames(2);
    EXPECT_EQ(calls, 2);  // paused while out of the scene
    scene_->addChild(n);
    frames(1);
    EXPECT_EQ(calls, 3);  // resumed on entering again

    n->removeFromParent(true);
    // Entering again resumes only timers that still exist, and the cleanup has deleted this one,
    // so calls stays at 3.
    scene_->addChild(n);
    frames(2);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(n->isScheduled("tick"));
}

}  // namespace
}  // namespace eng
