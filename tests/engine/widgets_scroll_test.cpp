/*
 * Drives a scroll view with dispatched touches and stepped frames, then checks its content offset,
 * whether it is still moving, which touches it claims and how it clips its contents. Offsets are
 * zero or negative once the view has settled, because the contents hang below and to the left of
 * the view's origin. ScrollTest supplies the gestures; its drag leaves the finger down, so a test
 * decides for itself whether to lift at speed, hold still first or cancel. Clipping is checked
 * with a renderer that logs calls instead of drawing.
 */
#include <string>
#include <vector>

#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/render/Renderer.h"
#include "engine/widgets/ScrollView.h"
#include "engine_fixture.h"

namespace eng {
namespace {

using test::EngineTest;

// The touch id is 0 in each call, so a sequence of calls acts as a single finger.
void touch(TouchPhase phase, Vec2 at) {
    Director::getInstance()->getEventDispatcher()->dispatchTouch(phase, 0, at);
}

// Reads the offset back inside the callback, so `last` is what the view held when it reported. A
// report sent before the offset was updated would show up as a stale value.
struct ScrollCounter : ScrollViewDelegate {
    void scrollViewDidScroll(ScrollView* view) override {
        ++calls;
        last = view->getContentOffset();
    }
    int calls = 0;
    Vec2 last;
};

class ScrollTest : public EngineTest {
protected:
    // A 100 x 100 view at (50, 50) over 300 x 300 contents, offset in the middle of its range.
    ScrollView* makeView(ScrollDirection direction = ScrollDirection::Both) {
        // Contents of 300 in a view of 100 give a range of -200..0 on both axes, so a drag from
        // -100 has 100 points either way before it meets an end.
        ScrollView* view = ScrollView::create({100, 100});
        view->setContainerSize({300, 300});
        view->setPosition(50, 50);
        view->setDirection(direction);
        view->setContentOffset({-100, -100});
        // Set after the offset, so that placing the contents is not counted as a scroll; the tap
        // threshold test expects 0 calls.
        view->setDelegate(&counter_);
        scene_->addChild(view);
        return view;
    }
    // Down at `from`, then a move per frame in `steps` even steps to `to`.
    void drag(Vec2 from, Vec2 to, int steps) {
        touch(TouchPhase::Began, from);
        for (int i = 1; i <= steps; ++i) {
            // Each point is worked out from `from`, so the last one lands on `to` with a factor of
            // 1. Without the cast, i / steps would be an integer division and stay 0 until the
            // last step.
            touch(TouchPhase::Moved, from + (to - from) * (static_cast<float>(i) / steps));
            // One frame per move makes the step length the finger's speed per frame, which the
            // fling tests rely on.
            frames(1);
        }
    }
    // Frames until the view rests; false if it is still moving after 10 s.
    bool settle(ScrollView* view) {
        for (int i = 0; i < 600; ++i) {
            if (!view->isMoving()) return true;
            frames(1);
        }
        return false;
    }

    ScrollCounter counter_;
};

// An axis ends at view size minus contents size, but not above 0: 100 - 300 is -200, while 100 -
// 50 would be +50 and counts as 0. The views are in no scene, so the bounds must not depend on
// entering one.
TEST_F(ScrollTest, OffsetBoundsKeepTheContentsOverTheView) {
    struct Case {
        Size view, contents;
        Vec2 min;
    } cases[] = {
        {{100, 100}, {300, 250}, {-200, -150}},
        {{100, 100}, {50, 80}, {0, 0}},      // smaller than the view: no room at all
        {{200, 50}, {200, 50}, {0, 0}},      // exactly the view
        {{100, 100}, {50, 400}, {0, -300}},  // one axis only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.contents.width << "x" << c.contents.height);
        ScrollView* view = ScrollView::create(c.view);
        view->setContainerSize(c.contents);
        EXPECT_EQ(view->minContainerOffset(), c.min);
        EXPECT_EQ(view->maxContainerOffset(), (Vec2{0, 0}));
    }
}

// The finger travels (-20, -30), which is added to the starting offset of (-100, -100); a view
// with one axis drops the other component. At scale 2 the travel is (-10, -15), which gives (-110,
// -115).
TEST_F(ScrollTest, DragMovesTheContentsWithTheFingerAlongTheViewsAxes) {
    struct Case {
        ScrollDirection direction;
        float scale;
        Vec2 expected;
    } cases[] = {
        {ScrollDirection::Both, 1, {-120, -130}},
        {ScrollDirection::Horizontal, 1, {-120, -100}},
        {ScrollDirection::Vertical, 1, {-100, -130}},
        // The finger's world movement is halved in the view's own space.
        {ScrollDirection::Both, 2, {-110, -115}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "direction " << static_cast<int>(c.direction) << " scale " << c.scale);
        ScrollView* view = makeView(c.direction);
        view->setScale(c.scale);
        // Forgets the previous case, so `last` can match only if this drag was reported.
        counter_ = {};
        drag({70, 70}, {50, 40}, 4);
        EXPECT_TRUE(view->isDragging());
        EXPECT_EQ(view->getContentOffset(), c.expected);
        EXPECT_EQ(counter_.last, c.expected);
        // Ends the touch while the view is still there, as the next case begins a new one with the
        // same id.
        touch(TouchPhase::Cancelled, {50, 40});
        view->removeFromParent();
    }
}

// The first move is 5.7 points from the start and does nothing, the second is 8 points from it and
// scrolls. The step between the two is again only 5.7 points, so the distance has to be taken from
// where the finger went down.
TEST_F(ScrollTest, MovesWithinTheTapThresholdDoNotScroll) {
    ScrollView* view = makeView();
    touch(TouchPhase::Began, {70, 70});
    touch(TouchPhase::Moved, {74, 74});  // 5.7 points
    EXPECT_FALSE(view->isDragging());
    EXPECT_EQ(view->getContentOffset(), (Vec2{-100, -100}));
    EXPECT_EQ(counter_.calls, 0);
    // Past it, the contents catch up with the whole movement since the finger went down.
    touch(TouchPhase::Moved, {70, 78});
    EXPECT_TRUE(view->isDragging());
    EXPECT_EQ(view->getContentOffset(), (Vec2{-100, -92}));
}

TEST_F(ScrollTest, ClaimsOnlyTouchesThatBeginInsideAShownEnabledView) {
    struct Case {
        const char* name;
        Vec2 at;
        bool hideParent, touchOff;
        bool claimed;
    } cases[] = {
        {"inside", {100, 100}, false, false, true},
        {"outside", {160, 100}, false, false, false},
        {"hidden parent", {100, 100}, true, false, false},
        {"touch off", {100, 100}, false, true, false},
    };
    int below = 0;
    TouchListener* fallback = TouchListener::create();
    // Comes after the view in the dispatch order, so a touch the view claims does not get here:
    // `below` stays 0 then, and is 1 for a touch the view let pass.
    fallback->onTouchBegan = [&below](Touch*, Event*) {
        ++below;
        return true;
    };
    director_->getEventDispatcher()->addListenerWithFixedPriority(fallback, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* parent = Node::create();
        scene_->addChild(parent);
        ScrollView* view = ScrollView::create({100, 100});
        view->setPosition(50, 50);
        parent->addChild(view);
        // The view's own visible flag stays on, so it has to look at its ancestors to know that it
        // is hidden.
        parent->setVisible(!c.hideParent);
        view->setTouchEnabled(!c.touchOff);
        below = 0;
        touch(TouchPhase::Began, c.at);
        touch(TouchPhase::Ended, c.at);
        EXPECT_EQ(below, c.claimed ? 0 : 1);
        parent->removeFromParent();
    }
}

TEST_F(ScrollTest, ListenerAndFramesComeBackAfterACleanUp) {
    // The reference keeps the view alive while it has no parent.
    RefPtr<ScrollView> view = makeView();
    view->removeFromParent();  // with clean-up: listener and per-frame update gone
    scene_->addChild(view.get());
    // The drag tests the listener: 20 points down take y from -100 to -120. The animated change
    // after it tests the per-frame update, without which it would not arrive.
    drag({70, 70}, {70, 50}, 2);
    touch(TouchPhase::Ended, {70, 50});
    EXPECT_EQ(view->getContentOffset().y, -120);
    view->setContentOffset({-150, -150}, true);
    EXPECT_TRUE(settle(view.get()));
    EXPECT_EQ(view->getContentOffset(), (Vec2{-150, -150}));
}

// The range is -240..0. Upwards the drag starts at -60 in steps of 20: three steps reach 0, and
// the last two count 10 each and end at 20. Downwards it goes from -180 to -240 and on to -260. A
// view that does not bounce stops at the bound.
TEST_F(ScrollTest, PastAnEndItBouncesAndSettlesExactlyOnTheBound) {
    struct Case {
        const char* name;
        bool bounceable;
        Vec2 fingerTo;  // from (100, 100)
        bool fling;     // lift at speed, else hold still a frame first
        float duringDrag, bound;
    } cases[] = {
        // The first 60 points reach the end from -60, the next 40 go at half rate.
        {"pull past max, hold, lift", true, {100, 200}, false, 20, 0},
        {"pull past max, fling", true, {100, 200}, true, 20, 0},
        {"push past min, fling", true, {100, 0}, true, -260, -240},
        {"stiff past max, fling", false, {100, 200}, true, 0, 0},
        {"stiff past min, hold", false, {100, 0}, false, -240, -240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView* view = ScrollView::create({100, 100});
        view->setContainerSize({100, 340});
        view->setPosition(50, 50);
        view->setDirection(ScrollDirection::Vertical);
        view->setBounceable(c.bounceable);
        view->setContentOffset({0, c.fingerTo.y > 100 ? -60.0f : -180.0f});
        scene_->addChild(view);

        // The finger ends at y 200 or 0, outside the view's 50..150; a drag that began inside goes
        // on following it.
        drag({100, 100}, c.fingerTo, 5);
        EXPECT_EQ(view->getContentOffset().y, c.duringDrag);
        // The drag has already run a frame after its last move, so this one passes without
        // movement and takes away the speed.
        if (!c.fling) frames(1);
        touch(TouchPhase::Ended, c.fingerTo);
        if (c.fling) {
            // Checked for the stiff view too, although its offset already sits on the bound.
            EXPECT_TRUE(view->isMoving());
        }
        ASSERT_TRUE(settle(view));
        EXPECT_EQ(view->getContentOffset().y, c.bound);
        view->removeFromParent();
    }
}

// The range is -2900..0 and the finger lets go at -2000 + 80 = -1920, far from both ends, so no
// bounce gets mixed into the slowdown.
TEST_F(ScrollTest, AFlingSlowsDownEveryFrameAndStopsInsideTheBounds) {
    ScrollView* view = ScrollView::create({100, 100});
    view->setContainerSize({100, 3000});
    view->setPosition(50, 50);
    view->setDirection(ScrollDirection::Vertical);
    view->setContentOffset({0, -2000});
    scene_->addChild(view);

    drag({100, 60}, {100, 140}, 4);  // 20 points a frame
    touch(TouchPhase::Ended, {100, 140});
    float released = view->getContentOffset().y;
    float last = released;
    // Large enough for the first step to pass the comparison with the one before.
    float lastStep = 1e9f;
    int frameCount = 0;
    // The frame limit keeps a view that never rests from hanging the test; isMoving() is then
    // still true and the check after the loop fails.
    while (view->isMoving() && frameCount++ < 600) {
        frames(1);
        float y = view->getContentOffset().y;
        float step = y - last;
        // The steps may shrink to 0, but a negative one would mean the contents ran backwards.
        EXPECT_GE(step, 0);
        EXPECT_LE(step, lastStep);
        last = y, lastStep = step;
    }
    EXPECT_FALSE(view->isMoving());
    EXPECT_GT(last, released + 100);  // it carried on well beyond the finger
    EXPECT_LE(last, 0);
    EXPECT_GE(last, view->minContainerOffset().y);

    // A finger on moving contents stops them.
    drag({100, 60}, {100, 140}, 4);
    touch(TouchPhase::Ended, {100, 140});
    frames(3);
    touch(TouchPhase::Began, {100, 100});
    float caught = view->getContentOffset().y;
    frames(10);
    EXPECT_EQ(view->getContentOffset().y, caught);
    EXPECT_FALSE(view->isMoving());
}

// At 60 frames a second 0.5 s is 30 frames, and the default animation is expected to take 9, or
// 0.15 s. The offset has to have left its start after one frame, be short of the target one frame
// before the end and equal it on the last.
TEST_F(ScrollTest, AnimatedOffsetChangesLandExactlyOnTime) {
    struct Case {
        const char* name;
        float seconds;  // < 0: setContentOffset(..., true)
        int frames;
    } cases[] = {{"animated", -1, 9}, {"in 0.5 s", 0.5f, 30}, {"in 0 s", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView* view = makeView();
        // Halves and quarters are exact in binary, so the target can be compared for equality.
        Vec2 target{-37.5f, -190.25f};
        if (c.seconds < 0)
            view->setContentOffset(target, true);
        else
            view->setContentOffsetInDuration(target, c.seconds);
        // With 0 seconds the offset has to be in place before a frame has run.
        if (c.frames > 0) {
            frames(1);
            Vec2 early = view->getContentOffset();
            EXPECT_NE(early, (Vec2{-100, -100}));
            EXPECT_NE(early, target);
            frames(c.frames - 2);
            EXPECT_NE(view->getContentOffset(), target);
            frames(1);
        }
        EXPECT_EQ(view->getContentOffset(), target);
        EXPECT_EQ(counter_.last, target);
        EXPECT_FALSE(view->isMoving());
        view->removeFromParent();
    }
}

// Logs clip pushes and pops, and the drawing of probes, in order.
class ClipRecorder : public Renderer {
public:
    void beginFrame() override {}
    void endFrame() override {}
    Size getTargetSize() const override { return {1024, 680}; }
    // Kept out of the log, so other drawing cannot disturb the expected order.
    void drawTriangles(Texture*, const Vertex*, int, const int*, int, BlendMode) override {}
    void pushClip(const Rect& r) override {
        log.push_back("push");
        clips.push_back(r);
    }
    void popClip() override { log.push_back("pop"); }

    std::vector<std::string> log;
    std::vector<Rect> clips;
};

// The cast holds only while the scene is visited with a ClipRecorder.
class DrawProbe : public Node {
public:
    void draw(Renderer* r, const AffineTransform&, const DisplayedColor&) override {
        static_cast<ClipRecorder*>(r)->log.push_back("draw");
    }
};

// The clip has to include the parent's shift and the view's scale: x is 100 + 10, y is 0 + 20, and
// 100 x 50 doubles to 200 x 100.
TEST_F(ScrollTest, ContentsAreDrawnClippedToTheViewInWorldSpace) {
    Node* parent = Node::create();
    parent->setPosition(100, 0);
    scene_->addChild(parent);
    ScrollView* view = ScrollView::create({100, 50});
    view->setPosition(10, 20);
    view->setScale(2);
    parent->addChild(view);
    view->getContainer()->addChild(makeAutoreleased<DrawProbe>());
    parent->addChild(makeAutoreleased<DrawProbe>());  // a sibling after the view: unclipped

    ClipRecorder renderer;
    scene_->visit(&renderer, AffineTransform::identity(), {});
    EXPECT_EQ(renderer.log, (std::vector<std::string>{"push", "draw", "pop", "draw"}));
    ASSERT_EQ(renderer.clips.size(), 1u);
    EXPECT_EQ(renderer.clips[0], (Rect{110, 20, 200, 100}));

    renderer.log.clear();
    view->setClippingToBounds(false);
    scene_->visit(&renderer, AffineTransform::identity(), {});
    EXPECT_EQ(renderer.log, (std::vector<std::string>{"draw", "draw"}));
}

}  // namespace
}  // namespace eng
