#include "engine/widgets/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/input/Touch.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"

namespace eng {

namespace {
// A finger wobbles a few points during a tap; only a move beyond this (view space, so it grows
// with the view's scale as the game's own thresholds do) is a scroll.
constexpr float kTapSlop = 7;
// Past an end the contents follow the finger at this fraction of its movement.
constexpr float kBounceRate = 0.5f;
// Fling speed kept per 1/60 s, inside the bounds and (additionally) beyond an end.
constexpr float kDecayPerFrame = 0.95f;
constexpr float kDecayBeyondEnd = 0.6f;
// Below this speed (points per second) a fling is over.
constexpr float kStopSpeed = 30;
constexpr float kAnimatedSeconds = 0.15f;
constexpr float kSettleSeconds = 0.15f;
// Frames of 1/60 s sum to a hair off round durations.
constexpr double kTimeSlack = 1e-6;

// Maps a finger position along one axis to an offset: one to one inside [lo, hi], at
// kBounceRate beyond. Dragging goes through finger space, so that a finger coming back retraces
// the same offsets it went out through.
float offsetFromFinger(float u, float lo, float hi) {
    if (u > hi) return hi + (u - hi) * kBounceRate;
    if (u < lo) return lo + (u - lo) * kBounceRate;
    return u;
}
float fingerFromOffset(float v, float lo, float hi) {
    if (v > hi) return hi + (v - hi) / kBounceRate;
    if (v < lo) return lo + (v - lo) / kBounceRate;
    return v;
}
}  // namespace

ScrollView* ScrollView::create(Size viewSize, Node* container) {
    return makeAutoreleased<ScrollView>(viewSize, container);
}

ScrollView::~ScrollView() = default;

bool ScrollView::init(Size viewSize, Node* container) {
    if (!Node::init()) return false;
    setAnchorPoint({0, 0});
    container_ = container ? container : Node::create();
    if (!container) container_->setContentSize(viewSize);
    // The offset is the container's lower-left corner, whatever anchor it came with.
    container_->setAnchorPoint({0, 0});
    container_->setPosition(0, 0);
    addChild(container_.get());
    setContentSize(viewSize);

    listener_ = TouchListener::create();
    listener_->setSwallowTouches(true);
    // Capturing this is safe: the node's destructor unregisters the listener, and the dispatcher
    // never calls an unregistered one.
    listener_->onTouchBegan = [this](Touch* t, Event* e) { return touchBegan(t, e); };
    listener_->onTouchMoved = [this](Touch* t, Event* e) { touchMoved(t, e); };
    listener_->onTouchEnded = [this](Touch* t, Event* e) { touchEnded(t, e); };
    listener_->onTouchCancelled = [this](Touch* t, Event* e) { touchCancelled(t, e); };
    syncListener();
    return true;
}

// ---- geometry --------------------------------------------------------------------------------

Size ScrollView::getContainerSize() const {
    return container_->getContentSize();
}

void ScrollView::setContainerSize(Size size) {
    container_->setContentSize(size);
}

// ---- offsets ---------------------------------------------------------------------------------

Vec2 ScrollView::getContentOffset() const {
    return container_->getPosition();
}

void ScrollView::setContentOffset(Vec2 offset, bool animated) {
    if (animated) {
        startAnimation(offset, kAnimatedSeconds);
        return;
    }
    stopMotion();
    applyOffset(offset);
}

void ScrollView::setContentOffsetInDuration(Vec2 offset, float seconds) {
    startAnimation(offset, seconds);
}

Vec2 ScrollView::minContainerOffset() const {
    Size view = getViewSize();
    Size contents = getContainerSize();
    return {std::min(0.0f, view.width - contents.width * container_->getScaleX()),
            std::min(0.0f, view.height - contents.height * container_->getScaleY())};
}

Vec2 ScrollView::maxContainerOffset() const {
    return {0, 0};
}

Vec2 ScrollView::clampOffset(Vec2 offset) const {
    Vec2 lo = minContainerOffset();
    Vec2 hi = maxContainerOffset();
    // Only the axes a finger moves: code may keep the other where it likes.
    if (direction_ != ScrollDirection::Vertical) offset.x = std::clamp(offset.x, lo.x, hi.x);
    if (direction_ != ScrollDirection::Horizontal) offset.y = std::clamp(offset.y, lo.y, hi.y);
    return offset;
}

Vec2 ScrollView::maskToDirection(Vec2 v) const {
    if (direction_ == ScrollDirection::Horizontal) v.y = 0;
    if (direction_ == ScrollDirection::Vertical) v.x = 0;
    return v;
}

void ScrollView::applyOffset(Vec2 offset) {
    if (offset == getContentOffset()) return;
    container_->setPosition(offset);
    onContentOffsetChanged();
}

void ScrollView::onContentOffsetChanged() {
    if (!delegate_) return;
    // The delegate may drop the last reference to this view; callers still use it afterwards.
    retain();
    autorelease();
    delegate_->scrollViewDidScroll(this);
}

// ---- motion ----------------------------------------------------------------------------------

void ScrollView::stopMotion() {
    decelerating_ = false;
    animating_ = false;
    velocity_ = {};
}

void ScrollView::startAnimation(Vec2 target, float seconds) {
    stopMotion();
    if (seconds <= 0) {
        applyOffset(target);
        return;
    }
    animating_ = true;
    animFrom_ = getContentOffset();
    animTo_ = target;
    animElapsed_ = 0;
    animDuration_ = seconds;
}

void ScrollView::stepAnimation(float dt) {
    animElapsed_ += dt;
    if (animElapsed_ >= animDuration_ - kTimeSlack) {
        animating_ = false;
        applyOffset(animTo_);
        return;
    }
    auto t = static_cast<float>(animElapsed_ / animDuration_);
    float eased = 1 - (1 - t) * (1 - t);
    applyOffset(animFrom_ + (animTo_ - animFrom_) * eased);
}

void ScrollView::stepDeceleration(float dt) {
    Vec2 lo = minContainerOffset();
    Vec2 hi = maxContainerOffset();
    Vec2 next = getContentOffset() + maskToDirection(velocity_ * dt);
    float frames = dt * 60;
    float beyondDecay = std::pow(kDecayBeyondEnd, frames);
    auto axis = [&](float& v, float& speed, float l, float h) {
        if (v >= l && v <= h) return;
        if (!bounceable_) {
            v = std::clamp(v, l, h);
            speed = 0;
        } else {
            speed *= beyondDecay;
        }
    };
    axis(next.x, velocity_.x, lo.x, hi.x);
    axis(next.y, velocity_.y, lo.y, hi.y);
    velocity_ = velocity_ * std::pow(kDecayPerFrame, frames);
    bool done = velocity_.length() < kStopSpeed;
    if (done) stopMotion();
    applyOffset(next);
    if (done && !animating_ && !decelerating_) settle();
}

void ScrollView::settle() {
    Vec2 offset = getContentOffset();
    Vec2 target = clampOffset(offset);
    if (target != offset) startAnimation(target, kSettleSeconds);
}

void ScrollView::letGo(bool fling) {
    bool wasDragging = dragging_;
    tracked_.reset();
    dragging_ = false;
    // Moves since the last frame are the freshest sample of the finger's speed.
    if (fling && moveSinceFrame_ != Vec2{}) {
        double interval = Director::getInstance()->getAnimationInterval();
        velocity_ = moveSinceFrame_ / static_cast<float>(interval);
    }
    moveSinceFrame_ = {};
    if (fling && wasDragging && velocity_.length() >= kStopSpeed) {
        animating_ = false;
        decelerating_ = true;
        return;
    }
    velocity_ = {};
    // Also after a tap: a finger that caught a bounce half-way leaves the contents past an end.
    if (!animating_) settle();
}

void ScrollView::update(float dt) {
    if (tracked_) {
        if (dragging_ && dt > 0) velocity_ = moveSinceFrame_ / dt;
        moveSinceFrame_ = {};
    }
    if (animating_) {
        stepAnimation(dt);
    } else if (decelerating_ && !tracked_) {
        stepDeceleration(dt);
    }
}

// ---- touches ---------------------------------------------------------------------------------

void ScrollView::setTouchEnabled(bool enabled) {
    touchEnabled_ = enabled;
    syncListener();
}

void ScrollView::syncListener() {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (touchEnabled_ && !listener_->isRegistered())
        dispatcher->addListenerWithSceneGraphPriority(listener_.get(), this);
    else if (!touchEnabled_ && listener_->isRegistered())
        dispatcher->removeListener(listener_.get());
}

bool ScrollView::touchBegan(Touch* touch, Event*) {
    if (!touch || tracked_) return false;
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    Vec2 p = toNodeSpace(touch->getLocation());
    Size view = getViewSize();
    if (!Rect{0, 0, view.width, view.height}.containsPoint(p)) return false;
    // A finger on moving contents catches them.
    decelerating_ = false;
    velocity_ = {};
    tracked_ = touch;
    touchStart_ = lastPoint_ = p;
    dragging_ = false;
    moveSinceFrame_ = {};
    return true;
}

void ScrollView::touchMoved(Touch* touch, Event*) {
    if (!isTracking(touch)) return;
    Vec2 p = toNodeSpace(touch->getLocation());
    if (!dragging_) {
        if ((p - touchStart_).length() < kTapSlop) return;
        // From here on the contents follow the finger from where it went down.
        dragging_ = true;
        animating_ = false;
    }
    Vec2 delta = maskToDirection(p - lastPoint_);
    lastPoint_ = p;
    moveSinceFrame_ += delta;
    Vec2 offset = getContentOffset();
    Vec2 lo = minContainerOffset();
    Vec2 hi = maxContainerOffset();
    auto axis = [this](float v, float d, float l, float h) {
        if (!bounceable_) return std::clamp(v + d, l, h);
        return offsetFromFinger(fingerFromOffset(v, l, h) + d, l, h);
    };
    Vec2 next = offset;
    if (delta.x != 0) next.x = axis(offset.x, delta.x, lo.x, hi.x);
    if (delta.y != 0) next.y = axis(offset.y, delta.y, lo.y, hi.y);
    applyOffset(next);
}

void ScrollView::touchEnded(Touch* touch, Event*) {
    if (isTracking(touch)) letGo(true);
}

void ScrollView::touchCancelled(Touch* touch, Event*) {
    if (isTracking(touch)) letGo(false);
}

// ---- life ------------------------------------------------------------------------------------

void ScrollView::onEnter() {
    Node::onEnter();
    // A clean-up on the way out dropped both.
    syncListener();
    scheduleUpdate();
}

void ScrollView::onExit() {
    // The dispatcher serves no node outside the scene: the finger's end will never come.
    if (tracked_) letGo(false);
    Node::onExit();
}

void ScrollView::visit(Renderer* renderer, const AffineTransform& parentToWorld,
                       const DisplayedColor& parentColor) {
    if (!isVisible()) return;
    if (!clipping_ || !renderer) {
        Node::visit(renderer, parentToWorld, parentColor);
        return;
    }
    Size view = getViewSize();
    AffineTransform toWorld = parentToWorld * nodeToParentTransform();
    renderer->pushClip(toWorld.apply(Rect{0, 0, view.width, view.height}));
    Node::visit(renderer, parentToWorld, parentColor);
    renderer->popClip();
}

}  // namespace eng
