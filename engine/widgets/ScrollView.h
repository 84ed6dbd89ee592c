// A window onto contents larger than itself, moved by a finger: dragging, bounce at the ends and
// deceleration after a fling. Owned by its parent like any node; it owns its container. Main
// thread only, like the whole scene graph.
#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/input/EventListener.h"
#include "engine/input/Touch.h"
#include "engine/scene/Node.h"

namespace eng {

class ScrollView;

/// Which axes a finger may move the contents along.
enum class ScrollDirection { Horizontal, Vertical, Both };

/// Told whenever the contents move. Main thread only.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    /// The content offset of `view` changed (by a finger, an animation or code).
    virtual void scrollViewDidScroll(ScrollView* view) = 0;
};

/// The view is the rectangle (0, 0, view size) of the node's own space (anchored at its
/// lower-left corner); the container sits inside it with its lower-left corner at the content
/// offset. Contents are added to the container and drawn clipped to the view.
class ScrollView : public Node {
public:
    /// A view of `viewSize` points over `container` (retained; null makes an empty node, whose
    /// size is then the view size). Touch is on. Returns an autoreleased view.
    static ScrollView* create(Size viewSize, Node* container = nullptr);
    /// What create() runs; false if the node cannot be set up.
    bool init(Size viewSize, Node* container);
    const char* getTypeName() const override { return "ScrollView"; }

    // ---- geometry --------------------------------------------------------------------------
    /// The visible window, in the node's own space: also its content size.
    Size getViewSize() const { return getContentSize(); }
    void setViewSize(Size size) { setContentSize(size); }
    /// The node holding the contents; its position is the content offset. Owned by the view.
    Node* getContainer() const { return container_.get(); }
    /// The size of the contents: the container's content size. The offset is left as it is.
    Size getContainerSize() const;
    void setContainerSize(Size size);
    /// Which axes a finger scrolls. Both by default.
    ScrollDirection getDirection() const { return direction_; }
    virtual void setDirection(ScrollDirection direction) { direction_ = direction; }

    // ---- offsets ---------------------------------------------------------------------------
    /// Where the container's lower-left corner sits in the view's space.
    Vec2 getContentOffset() const;
    /// Moves the contents to `offset`, taken as given (min/max tell the ends). Stops any fling
    /// or animation. Animated, the move eases out over 0.15 s, driven by the frames, and lands
    /// exactly on `offset`.
    void setContentOffset(Vec2 offset, bool animated = false);
    /// As the animated form, over `seconds` (0 or less: at once).
    void setContentOffsetInDuration(Vec2 offset, float seconds);
    /// The lowest offset that shows no empty space: view size - container size on each axis,
    /// never above 0.
    Vec2 minContainerOffset() const;
    /// The highest such offset: (0, 0), the container's lower-left corner on the view's.
    Vec2 maxContainerOffset() const;
    /// True while a fling, a bounce back or an animated offset change is under way.
    bool isMoving() const { return decelerating_ || animating_; }
    /// True while a finger is scrolling the contents (it moved past the tap threshold).
    bool isDragging() const { return dragging_; }

    // ---- behaviour -------------------------------------------------------------------------
    /// Whether a finger may pull the contents past an end (at half rate; they settle back on
    /// release). On by default; off, the contents stop at the ends.
    bool isBounceable() const { return bounceable_; }
    void setBounceable(bool on) { bounceable_ = on; }
    /// Whether the contents are drawn clipped to the view. On by default.
    bool isClippingToBounds() const { return clipping_; }
    void setClippingToBounds(bool on) { clipping_ = on; }
    /// Not owned: the delegate must outlive the view or be cleared. Null for none.
    ScrollViewDelegate* getDelegate() const { return delegate_; }
    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }

    // ---- touches ---------------------------------------------------------------------------
    /// Registers (true) or removes (false) a swallowing touch listener that follows this node in
    /// the drawing order and calls the handlers below. On by default; it is registered again
    /// when the view re-enters the scene after a clean-up.
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }

    /// The handlers, also for an owner that takes touches itself and passes them on (touch
    /// enabled or not). Began claims a touch (returns true) that starts inside the view while
    /// the view and its ancestors are visible and no other finger is being followed; it stops
    /// any fling. The others act only on the claimed touch: a move scrolls once the finger has
    /// gone 7 points (view space) from where it went down; end and cancel let go, which flings
    /// or settles.
    virtual bool touchBegan(Touch* touch, Event* event);
    virtual void touchMoved(Touch* touch, Event* event);
    virtual void touchEnded(Touch* touch, Event* event);
    virtual void touchCancelled(Touch* touch, Event* event);

    // ---- life ------------------------------------------------------------------------------
    void onEnter() override;
    void onExit() override;
    /// Steps flings and animations. Subclasses that override it call the base.
    void update(float dt) override;
    /// Draws the contents clipped to the view's world rectangle.
    void visit(Renderer* renderer, const AffineTransform& parentToWorld,
               const DisplayedColor& parentColor) override;

protected:
    ~ScrollView() override;

    /// Called after every change of the content offset; the default tells the delegate.
    /// Overrides call the base.
    virtual void onContentOffsetChanged();
    /// True when `touch` is the one being followed.
    bool isTracking(const Touch* touch) const { return touch && tracked_.get() == touch; }

private:
    void syncListener();
    /// Moves the container without stopping motion; tells of a change.
    void applyOffset(Vec2 offset);
    Vec2 clampOffset(Vec2 offset) const;
    Vec2 maskToDirection(Vec2 v) const;
    void startAnimation(Vec2 target, float seconds);
    void stepAnimation(float dt);
    void stepDeceleration(float dt);
    /// Moves the contents back inside the bounds if they are past an end.
    void settle();
    /// The followed finger is gone; with `fling` the contents keep its speed.
    void letGo(bool fling);
    void stopMotion();

    RefPtr<Node> container_;
    ScrollDirection direction_ = ScrollDirection::Both;
    bool bounceable_ = true;
    bool clipping_ = true;
    ScrollViewDelegate* delegate_ = nullptr;  // not owned

    bool touchEnabled_ = true;
    RefPtr<TouchListener> listener_;

    RefPtr<Touch> tracked_;  // the finger being followed, from began to end or cancel
    Vec2 touchStart_;        // view space
    Vec2 lastPoint_;         // view space: where the contents last followed the finger
    bool dragging_ = false;
    Vec2 moveSinceFrame_;  // what the finger scrolled since the last update
    Vec2 velocity_;        // points per second, view space

    bool decelerating_ = false;
    bool animating_ = false;
    Vec2 animFrom_;
    Vec2 animTo_;
    double animElapsed_ = 0;
    double animDuration_ = 0;
};

}  // namespace eng
