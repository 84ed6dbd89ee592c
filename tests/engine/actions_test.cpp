/*
 * Runs engine actions on nodes frame by frame and compares the nodes' state with values worked out
 * by hand or by the curve functions below. ActionValueTest steps an action and its clone through a
 * table row's samples; ActionEaseTest checks one frame of an eased move. The rows of both suites
 * carry factories, so the actions are built while a test is running. A separate plain test asks
 * actions that cannot be undone for their reverse and expects null.
 */
#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/scene/Node.h"
#include "engine_fixture.h"

namespace eng {
namespace {

using test::EngineTest;

// The standard easing curves, written out independently of the engine.
constexpr double kS = 1.70158;
constexpr double kPi = std::numbers::pi;
// Negative early on: t = 0.5 gives 0.25 * (1.35079 - 1.70158) = -0.0877, so an eased move first
// backs away from its target.
double backIn(double t) {
    return t * t * ((kS + 1) * t - kS);
}
double backOut(double t) {
    t -= 1;
    return t * t * ((kS + 1) * t + kS) + 1;
}
// The ends are returned as they are because the formula misses 0 at t = 0 by about 0.0005. The
// quarter period shift makes the sine -1 at t = 1, which the minus sign turns into 1.
double elasticIn(double t, double period) {
    if (t == 0 || t == 1) return t;
    double s = period / 4;
    t -= 1;
    return -std::pow(2, 10 * t) * std::sin((t - s) * 2 * kPi / period);
}
// Starts at the sine's low point, -1 + 1 = 0. At t = 1 the decaying wave is not quite gone: with
// period 0.3 it leaves 2^-10 * 0.5, about 0.0005, which the early return drops.
double elasticOut(double t, double period) {
    if (t == 0 || t == 1) return t;
    double s = period / 4;
    return std::pow(2, -10 * t) * std::sin((t - s) * 2 * kPi / period) + 1;
}

// ---- values over time ----------------------------------------------------------------------

using Reader = std::vector<float> (*)(const Node*);
std::vector<float> position(const Node* n) {
    return {n->getPositionX(), n->getPositionY()};
}
std::vector<float> scale(const Node* n) {
    return {n->getScaleX(), n->getScaleY()};
}
std::vector<float> rotation(const Node* n) {
    return {n->getRotation()};
}
std::vector<float> opacity(const Node* n) {
    return {static_cast<float>(n->getOpacity())};
}
std::vector<float> color(const Node* n) {
    Color3B c = n->getColor();
    return {float(c.r), float(c.g), float(c.b)};
}

using Prepare = std::function<void(Node*)>;
Prepare startAt(float x, float y) {
    return [x, y](Node* n) { n->setPosition(x, y); };
}
Prepare scaled(float s) {
    return [s](Node* n) { n->setScale(s); };
}
Prepare turned(float degrees) {
    return [degrees](Node* n) { n->setRotation(degrees); };
}
void transparent(Node* n) {
    n->setOpacity(0);
}

// Samples must be listed in ascending frame order, because the test advances by the difference
// between neighbours.
struct Sample {
    int frame;  // frames of 1/60 s since the action was run
    std::vector<float> expected;
};

// A node starts at (10, 20), scale 1, rotation 0, opacity 255, white, unless `prepare` says
// otherwise. The last sample is the end of the action and must be exact: an action lands on
// its target. Starts like 3.3 -> 0.3 are chosen because start + (end - start) misses in float.
struct ValueCase {
    std::string name;
    // A factory, so that filling the static tables creates no action; the test calls it once its
    // nodes are in the scene.
    std::function<Action*()> make;
    Reader read;
    std::vector<Sample> samples;
    // May stay empty; it runs after the default position is set, so it can override it.
    Prepare prepare = nullptr;
};
// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the struct's bytes.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class ActionValueTest : public EngineTest, public ::testing::WithParamInterface<ValueCase> {};

// The action and a clone of it, each on its own node: a clone must behave the same.
TEST_P(ActionValueTest, TakesTheExpectedValuesAndSoDoesItsClone) {
    const ValueCase& c = GetParam();
    Node* nodes[2] = {Node::create(), Node::create()};
    for (Node* n : nodes) {
        n->setPosition(10, 20);
        if (c.prepare) c.prepare(n);
        scene_->addChild(n);
    }
    Action* action = c.make();
    ASSERT_NE(action, nullptr);
    nodes[0]->runAction(action);
    // Cloned after the original has been started, so the clone also has to begin afresh on its own
    // node.
    nodes[1]->runAction(action->clone());

    int frame = 0;
    for (std::size_t s = 0; s < c.samples.size(); ++s) {
        const Sample& sample = c.samples[s];
        // Only the missing frames are run: samples at 15 and 60 advance 15 and then 45.
        frames(sample.frame - frame);
        frame = sample.frame;
        const bool last = s + 1 == c.samples.size();
        for (int i = 0; i < 2; ++i) {
            std::vector<float> got = c.read(nodes[i]);
            ASSERT_EQ(got.size(), sample.expected.size());
            for (std::size_t k = 0; k < got.size(); ++k) {
                // Values on the way may be off by rounding, hence the margin; the final one is
                // compared with plain equality.
                if (last)
                    EXPECT_EQ(got[k], sample.expected[k])
                        << (i ? "clone, " : "") << "frame " << frame << ", component " << k;
                else
                    EXPECT_NEAR(got[k], sample.expected[k], 1e-3)
                        << (i ? "clone, " : "") << "frame " << frame << ", component " << k;
            }
        }
    }
}

// From white, each channel is an even distance away (200, 100, 254), so the halfway sample is
// whole: 155, 205, 128.
constexpr Color3B kTint{55, 155, 1};

// Values on the way are start + (end - start) * t: MoveTo at frame 15 gives 3.3 - 3 * 0.25 = 2.55.
// A jump adds 4 * height * t * (1 - t) within each hop, so one hop of 40 is 30 up at a quarter.
// Relative ends such as 10 + 100.1f are written as float sums because the exact comparison needs
// the same rounding.
const ValueCase kTweens[] = {
    {"MoveTo",
     [] { return MoveTo::create(1, Vec2(0.3f, 0.05f)); },
     position,
     {{15, {2.55f, 0.8375f}}, {60, {0.3f, 0.05f}}},
     startAt(3.3f, 1.1f)},
    {"MoveBy",
     [] { return MoveBy::create(1, Vec2(100.1f, -40.3f)); },
     position,
     {{30, {60.05f, -0.15f}}, {60, {10 + 100.1f, 20 - 40.3f}}}},
    // Two hops: at a quarter the first is at its top, at half it touches down.
    {"JumpByTwoHops",
     [] { return JumpBy::create(1, Vec2(100, 0), 40, 2); },
     position,
     {{15, {35, 60}}, {30, {60, 20}}, {45, {85, 60}}, {60, {110, 20}}}},
    {"JumpByOneHop",
     [] { return JumpBy::create(1, Vec2(100, 0), 40, 1); },
     position,
     {{15, {35, 50}}, {30, {60, 60}}, {60, {110, 20}}}},
    {"JumpTo",
     [] { return JumpTo::create(1, Vec2(0.3f, 0.05f), 40, 1); },
     position,
     {{30, {1.8f, 40.575f}}, {60, {0.3f, 0.05f}}},
     startAt(3.3f, 1.1f)},
    {"ScaleTo", [] { return ScaleTo::create(1, 3); }, scale, {{15, {1.5f, 1.5f}}, {60, {3, 3}}}},
    {"ScaleToXY",
     [] { return ScaleTo::create(1, 0.3f, 0.7f); },
     scale,
     {{30, {1.8f, 2.0f}}, {60, {0.3f, 0.7f}}},
     scaled(3.3f)},
    {"ScaleBy",
     [] { return ScaleBy::create(1, 2); },
     scale,
     {{30, {2.25f, 2.25f}}, {60, {3, 3}}},
     scaled(1.5f)},
    {"ScaleByXY", [] { return ScaleBy::create(1, 2, 0.5f); }, scale, {{60, {2, 0.5f}}}},
    // 350 -> 10 is 20 degrees forward through 360, and ends at 10 itself.
    {"RotateToShortWayForward",
     [] { return RotateTo::create(1, 10); },
     rotation,
     {{30, {360}}, {60, {10}}},
     turned(350)},
    {"RotateToShortWayBack",
     [] { return RotateTo::create(1, 270); },
     rotation,
     {{30, {-45}}, {60, {270}}}},
    // Exactly half a turn either way: it goes clockwise (+180).
    {"RotateToHalfTurnGoesClockwise",
     [] { return RotateTo::create(1, -90); },
     rotation,
     {{30, {180}}, {60, {-90}}},
     turned(90)},
    {"RotateBy", [] { return RotateBy::create(1, 720); }, rotation, {{15, {180}}, {60, {720}}}},
    {"FadeTo", [] { return FadeTo::create(1, 55); }, opacity, {{30, {155}}, {60, {55}}}},
    // 63.75 rounds to 64.
    {"FadeIn", [] { return FadeIn::create(1); }, opacity, {{15, {64}}, {60, {255}}}, transparent},
    {"FadeOut", [] { return FadeOut::create(1); }, opacity, {{45, {64}}, {60, {0}}}},
    {"TintTo",
     [] { return TintTo::create(1, kTint); },
     color,
     {{30, {155, 205, 128}}, {60, {55, 155, 1}}}},
    {"Delay", [] { return Delay::create(1); }, position, {{30, {10, 20}}, {60, {10, 20}}}},
    {"RepeatRestartsFromTheNodesState",
     [] { return Repeat::create(MoveBy::create(0.25f, Vec2(10, 0)), 4); },
     position,
     {{15, {20, 20}}, {60, {50, 20}}}},
};
// The name becomes part of the test's name, so it must be unique within its table and hold only
// letters, digits and underscores. The prefix lets both tables have a MoveBy.
INSTANTIATE_TEST_SUITE_P(Tweens, ActionValueTest, ::testing::ValuesIn(kTweens),
                         [](const auto& info) { return info.param.name; });

// Reversed, this goes down first and then left: from (10, 20) to (10, -80) after half a second,
// and on to (-90, -80).
FiniteTimeAction* rightThenUp() {
    return Sequence::create({MoveBy::create(0.5f, {100, 0}), MoveBy::create(0.5f, {0, 100})});
}
// The turn takes half as long as the move. The reversed move must still fill its whole second, so
// x is 10 - 50 = -40 at frame 30.
FiniteTimeAction* rightWhileTurning() {
    return Spawn::create({MoveBy::create(1, {100, 0}), RotateBy::create(0.5f, 30)});
}

// A reversed action applies the opposite change from where the node stands; the forward one need
// not have run. MoveBy thus ends at 10 - 100 = -90. ReverseTime differs: it plays the same path
// from its far end, so at a quarter x is 10 + 75 = 85, and it finishes at the start.
const ValueCase kReverses[] = {
    {"MoveBy",
     [] { return MoveBy::create(1, Vec2(100, -40))->reverse(); },
     position,
     {{60, {-90, 60}}}},
    {"JumpByHopsOnTheWayBack",
     [] { return JumpBy::create(1, Vec2(100, 0), 40, 1)->reverse(); },
     position,
     {{30, {-40, 60}}, {60, {-90, 20}}}},
    {"ScaleBy", [] { return ScaleBy::create(1, 2, 4)->reverse(); }, scale, {{60, {0.5f, 0.25f}}}},
    {"RotateBy", [] { return RotateBy::create(1, 90)->reverse(); }, rotation, {{60, {-90}}}},
    {"FadeInIsFadeOut", [] { return FadeIn::create(1)->reverse(); }, opacity, {{60, {0}}}},
    {"FadeOutIsFadeIn",
     [] { return FadeOut::create(1)->reverse(); },
     opacity,
     {{60, {255}}},
     transparent},
    // Reversed order: the reverse of the second move comes first.
    {"Sequence",
     [] { return rightThenUp()->reverse(); },
     position,
     {{30, {10, -80}}, {60, {-90, -80}}}},
    {"Spawn",
     [] { return rightWhileTurning()->reverse(); },
     position,
     {{30, {-40, 20}}, {60, {-90, 20}}}},
    {"Repeat",
     [] { return Repeat::create(MoveBy::create(0.5f, Vec2(10, 0)), 2)->reverse(); },
     position,
     {{60, {-10, 20}}}},
    {"EaseBackInIsBackOut",
     [] { return EaseBackIn::create(MoveBy::create(1, Vec2(1000, 0)))->reverse(); },
     position,
     {{30, {float(10 - 1000 * backOut(0.5)), 20}}, {60, {-990, 20}}}},
    {"ReverseTimePlaysBackwards",
     [] { return ReverseTime::create(MoveBy::create(1, Vec2(100, 0))); },
     position,
     {{15, {85, 20}}, {60, {10, 20}}}},
    {"ReverseOfReverseTimePlaysForwards",
     [] { return ReverseTime::create(MoveBy::create(1, Vec2(100, 0)))->reverse(); },
     position,
     {{15, {35, 20}}, {60, {110, 20}}}},
};
INSTANTIATE_TEST_SUITE_P(Reverses, ActionValueTest, ::testing::ValuesIn(kReverses),
                         [](const auto& info) { return info.param.name; });

// An absolute target does not say where the node came from, and a scale by zero has no inverse
// factor. A container or an ease has to pass the null on when an inner action cannot be reversed.
TEST(ActionReverse, IsNullWhereThereIsNoWayBack) {
    struct Case {
        const char* name;
        Action* action;
    };
    const Case cases[] = {
        {"MoveTo", MoveTo::create(1, {1, 1})},
        {"JumpTo", JumpTo::create(1, {1, 1}, 5, 1)},
        {"ScaleTo", ScaleTo::create(1, 2)},
        {"ScaleByZero", ScaleBy::create(1, 0)},
        {"RotateTo", RotateTo::create(1, 90)},
        {"FadeTo", FadeTo::create(1, 9)},
        {"TintTo", TintTo::create(1, {1, 2, 3})},
        {"RemoveSelf", RemoveSelf::create()},
        {"SequenceWithMoveTo",
         Sequence::create({MoveBy::create(1, {1, 0}), MoveTo::create(1, {})})},
        {"SpawnWithFadeTo", Spawn::create({MoveBy::create(1, {1, 0}), FadeTo::create(1, 0)})},
        {"RepeatOfMoveTo", Repeat::create(MoveTo::create(1, {}), 2)},
        {"RepeatForeverOfMoveTo", RepeatForever::create(MoveTo::create(1, {}))},
        {"EaseOfMoveTo", EaseElasticOut::create(MoveTo::create(1, {}))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.action->reverse(), nullptr) << c.name;
    // Comes last because the table holds plain pointers that nothing here retains; the actions
    // must outlive the loop.
    AutoreleasePool::getInstance().clear();
}

// ---- easing ------------------------------------------------------------------------------

struct EaseCase {
    std::string name;
    std::function<IntervalAction*(IntervalAction*)> wrap;
    int frames;
    double expected;  // eased progress
    // In units of progress, so 5e-5 allows 0.05 points on the 1000 point move.
    double tolerance = 5e-5;
};
void PrintTo(const EaseCase& c, std::ostream* os) {
    *os << c.name;
}

class ActionEaseTest : public EngineTest, public ::testing::WithParamInterface<EaseCase> {};

// The eased move of 1000 points shows the curve's value at t = frames / 60, times 1000.
TEST_P(ActionEaseTest, FollowsTheCurve) {
    const EaseCase& c = GetParam();
    Node* node = Node::create();
    scene_->addChild(node);
    node->runAction(c.wrap(MoveBy::create(1, {1000, 0})));
    frames(c.frames);
    if (c.frames == 60)
        EXPECT_EQ(node->getPositionX(), 1000);
    else
        EXPECT_NEAR(node->getPositionX() / 1000, c.expected, c.tolerance);
}

// Crosses five curves with four frames and adds five fixed references, 25 cases in all. Dividing
// by 60.0 and not 60 keeps the fraction, so frame 15 samples the curve at 0.25.
std::vector<EaseCase> easeCases() {
    struct Curve {
        const char* name;
        std::function<IntervalAction*(IntervalAction*)> wrap;
        std::function<double(double)> f;
    };
    // EaseElasticIn and EaseElasticOut are created without a period but compared with 0.3, which
    // pins the engine's default; the 0.45 row checks that a given period is used.
    const Curve curves[] = {
        {"BackIn", [](IntervalAction* a) { return EaseBackIn::create(a); }, backIn},
        {"BackOut", [](IntervalAction* a) { return EaseBackOut::create(a); }, backOut},
        {"ElasticIn", [](IntervalAction* a) { return EaseElasticIn::create(a); },
         [](double t) { return elasticIn(t, 0.3); }},
        {"ElasticOut", [](IntervalAction* a) { return EaseElasticOut::create(a); },
         [](double t) { return elasticOut(t, 0.3); }},
        {"ElasticOutPeriod045", [](IntervalAction* a) { return EaseElasticOut::create(a, 0.45f); },
         [](double t) { return elasticOut(t, 0.45); }},
    };
    std::vector<EaseCase> cases;
    for (const Curve& c : curves)
        for (int frames : {15, 30, 45, 60})
            cases.push_back({std::string(c.name) + "At" + std::to_string(frames), c.wrap, frames,
                             c.f(frames / 60.0)});
    // Hand-computed values, so that a curve written wrong in both places still fails.
    auto backOutWrap = [](IntervalAction* a) -> IntervalAction* { return EaseBackOut::create(a); };
    auto backInWrap = [](IntervalAction* a) -> IntervalAction* { return EaseBackIn::create(a); };
    auto elasticOutWrap = [](IntervalAction* a) -> IntervalAction* {
        return EaseElasticOut::create(a);
    };
    auto elasticInWrap = [](IntervalAction* a) -> IntervalAction* {
        return EaseElasticIn::create(a);
    };
    cases.push_back({"BackOutReference", backOutWrap, 30, 1.0877, 1e-4});
    cases.push_back({"BackInReference", backInWrap, 30, -0.0877, 1e-4});
    // At t = 0.1 the sine's argument is pi/6 and 2^-1 scales it: 1 + 0.5 * 0.5.
    cases.push_back({"ElasticOutReferenceTenth", elasticOutWrap, 6, 1.25, 1e-4});
    // At t = 0.25 the argument is 7 pi / 6 (sine -1/2): 1 - 2^-2.5 / 2.
    cases.push_back({"ElasticOutReferenceQuarter", elasticOutWrap, 15, 0.91161, 1e-4});
    // Mirrors the case above: 1 - 0.91161 = 0.08839 at t = 0.75.
    cases.push_back({"ElasticInReference", elasticInWrap, 45, 0.08839, 1e-4});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Curves, ActionEaseTest, ::testing::ValuesIn(easeCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace eng
