/*
 * Implements the scene tree: child ownership, transforms, inherited colour, running state and
 * drawing. A parent retains its children, while parent_ is a plain back pointer cleared on
 * removal. onEnter and onExit spread down the tree and resume or pause the timers, actions and
 * listeners that the director's services hold for a node. The transform and the draw order are
 * cached behind dirty flags and rebuilt when read. visit() carries the world transform and colour
 * down, whereas nodeToWorldTransform and getDisplayedColor climb parent_ for them.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/actions/ActionManager.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scheduler.h"

namespace eng {

// Shared by all nodes and raised at each insertion, so siblings of equal z sort in the order they
// were added. A child removed and added again goes behind its equals.
uint64_t Node::nextArrival_ = 0;
uint64_t Node::treeVersion_ = 0;

namespace {
// Holds a retained copy of a child list, so that callbacks run while walking it may change the
// real list (a child removing itself in onExit, say) without breaking the walk.
class ChildSnapshot {
public:
    explicit ChildSnapshot(const std::vector<Node*>& children) : nodes_(children) {
        for (Node* n : nodes_)
            n->retain();
    }
    // This may drop the last reference to a child removed during the walk, which is then destroyed
    // here.
    ~ChildSnapshot() {
        for (Node* n : nodes_)
            n->release();
    }
    const std::vector<Node*>& nodes() const { return nodes_; }

private:
    std::vector<Node*> nodes_;
};
}  // namespace

Node::Node() = default;

Node::~Node() {
    // A child retained elsewhere outlives this node, so its back pointer is cleared before the
    // release.
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
    // Pending work must never reach a destroyed node, even one that was not cleaned up.
    if (Director* director = Director::instanceIfAny()) {
        // Reached only while a director exists; getInstance could build a new one during teardown.
        // The flags skip services this node never used.
        if (usedActions_) director->getActionManager()->dropTarget(this);
        if (usedTimers_) director->getScheduler()->unscheduleAll(this);
        director->getEventDispatcher()->removeEventListenersForTarget(this);
    }
}

Node* Node::create() {
    return makeAutoreleased<Node>();
}

bool Node::init() {
    return true;
}

// ---- tree ------------------------------------------------------------------------------------

void Node::addChild(Node* child) {
    // Keeps the z order the child already has; null passes through for the overload below to
    // reject.
    addChild(child, child ? child->localZOrder_ : 0);
}

void Node::addChild(Node* child, int localZOrder) {
    // With asserts compiled out, null and self are ignored, and a child that has a parent is
    // logged and stays where it is.
    assert(child && "addChild of null");
    assert(child != this && "a node cannot be its own child");
    if (!child || child == this) return;
    if (child->parent_) {
        assert(false && "child already has a parent");
        logf("addChild: node \"%s\" already has a parent; not added", child->name_.c_str());
        return;
    }
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    // Set before insertion, so the child's onEnter already sees the tag.
    if (child) child->tag_ = tag;
    addChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, std::string name) {
    if (child) child->name_ = std::move(name);
    addChild(child, localZOrder);
}

void Node::insertChild(Node* child, int localZOrder) {
    child->retain();
    child->parent_ = this;
    child->localZOrder_ = localZOrder;
    child->orderOfArrival_ = nextArrival_++;
    children_.push_back(child);
    sortedDirty_ = true;
    markTreeChanged();
    // Comes last, once the child is linked and listed, so its handler can reach parent and
    // siblings. Under a parent that is not running, the child enters later with the parent.
    if (running_) child->onEnter();
}

void Node::detachChild(Node* child, std::size_t index, bool cleanup) {
    // Keep the child alive through its exit and cleanup, which may drop other references.
    RefPtr<Node> keep(child);
    // Both callbacks run while the child is still linked, so they can reach its parent.
    if (child->running_) child->onExit();
    if (cleanup) child->cleanup();
    // onExit may have changed the list; find the child again.
    if (index >= children_.size() || children_[index] != child) {
        // If onExit removed the sibling at 0, a child passed in with index 2 now sits at 1.
        auto it = std::find(children_.begin(), children_.end(), child);
        // A callback already removed the child, and that removal gives up the list's reference; a
        // second release would be one too many.
        if (it == children_.end()) return;
        index = static_cast<std::size_t>(it - children_.begin());
    }
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
    child->parent_ = nullptr;
    child->release();
    sortedDirty_ = true;
    markTreeChanged();
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    detachChild(child, static_cast<std::size_t>(it - children_.begin()), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    // No match gives null, which removeChild ignores.
    removeChild(getChildByTag(tag), cleanup);
}

void Node::removeChildByName(std::string_view name, bool cleanup) {
    removeChild(getChildByName(name), cleanup);
}

void Node::removeAllChildren(bool cleanup) {
    std::vector<Node*> removed;
    // Emptied before any callback runs: a child that removes itself in onExit is not found and so
    // not released twice, and children added by a callback stay. The local vector carries the
    // references until each release.
    removed.swap(children_);
    sortedChildren_.clear();
    sortedDirty_ = false;
    markTreeChanged();
    for (Node* child : removed) {
        if (child->running_) child->onExit();
        if (cleanup) child->cleanup();
        child->parent_ = nullptr;
        child->release();
    }
}

void Node::removeFromParent(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

Node* Node::getChildByName(std::string_view name) const {
    // Searches direct children in list order, so among equal names the earliest added wins.
    for (Node* child : children_)
        if (child->name_ == name) return child;
    return nullptr;
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : children_)
        if (child->tag_ == tag) return child;
    return nullptr;
}

void Node::setLocalZOrder(int z) {
    if (z == localZOrder_) return;
    localZOrder_ = z;
    if (parent_) {
        parent_->sortedDirty_ = true;
        markTreeChanged();
    }
}

const std::vector<Node*>& Node::getSortedChildren() const {
    if (sortedDirty_ || sortedChildren_.size() != children_.size()) {
        sortedChildren_ = children_;
        // std::sort is not stable, so the unique arrival number settles ties and makes the order
        // repeatable.
        std::sort(sortedChildren_.begin(), sortedChildren_.end(), [](const Node* a, const Node* b) {
            if (a->localZOrder_ != b->localZOrder_) return a->localZOrder_ < b->localZOrder_;
            return a->orderOfArrival_ < b->orderOfArrival_;
        });
        sortedDirty_ = false;
    }
    return sortedChildren_;
}

// ---- transform -------------------------------------------------------------------------------

AffineTransform Node::nodeToParentTransform() const {
    if (!transformDirty_) return toParent_;
    // Rotation is clockwise in a y-up space, so a positive angle turns x toward -y.
    float cosR = 1, sinR = 0;
    if (rotation_ != 0) {
        float radians = rotation_ * std::numbers::pi_v<float> / 180.0f;
        cosR = std::cos(radians);
        sinR = std::sin(radians);
    }
    AffineTransform t;
    t.a = cosR * scaleX_;
    t.b = -sinR * scaleX_;
    t.c = sinR * scaleY_;
    t.d = cosR * scaleY_;
    Vec2 ap = getAnchorPointInPoints();
    // Places the origin so that the anchor point lands on position_. At 90 degrees and scale 1,
    // position (100, 50) with anchor (10, 0) gives a translation of (100, 60), and local (10, 0)
    // then maps to (100, 50).
    t.tx = position_.x - (t.a * ap.x + t.c * ap.y);
    t.ty = position_.y - (t.b * ap.x + t.d * ap.y);
    toParent_ = t;
    transformDirty_ = false;
    return t;
}

AffineTransform Node::parentToNodeTransform() const {
    return nodeToParentTransform().inverse();
}

AffineTransform Node::nodeToWorldTransform() const {
    AffineTransform t = nodeToParentTransform();
    // Each ancestor multiplies from the left, so the node's own transform applies first and the
    // root's last.
    for (const Node* p = parent_; p; p = p->parent_)
        t = p->nodeToParentTransform() * t;
    return t;
}

AffineTransform Node::worldToNodeTransform() const {
    return nodeToWorldTransform().inverse();
}

Vec2 Node::toNodeSpace(Vec2 world) const {
    return worldToNodeTransform().apply(world);
}

Vec2 Node::toWorldSpace(Vec2 local) const {
    return nodeToWorldTransform().apply(local);
}

Vec2 Node::getWorldPosition() const {
    // position_ is in the parent's space, so the parent's transform converts it; a root's position
    // is already in world space.
    return parent_ ? parent_->toWorldSpace(position_) : position_;
}

Vec2 Node::toNodeSpaceFromAnchor(Vec2 world) const {
    return toNodeSpace(world) - getAnchorPointInPoints();
}

Vec2 Node::toWorldSpaceFromAnchor(Vec2 local) const {
    return toWorldSpace(local + getAnchorPointInPoints());
}

Rect Node::getBoundingBox() const {
    // The result is in the parent's space and covers only this node's own content size, not its
    // children.
    return nodeToParentTransform().apply(Rect{0, 0, contentSize_.width, contentSize_.height});
}

// ---- look ------------------------------------------------------------------------------------

namespace {
uint8_t multiply(uint8_t a, uint8_t b) {
    // The product is computed as int, so 255 * 255 does not overflow. Division rounds down: 128 by
    // 128 gives 64, and 255 leaves the other value unchanged.
    return static_cast<uint8_t>(a * b / 255);
}
Color3B multiply(Color3B a, Color3B b) {
    return {multiply(a.r, b.r), multiply(a.g, b.g), multiply(a.b, b.b)};
}
}  // namespace

DisplayedColor Node::getDisplayedColor() const {
    DisplayedColor inherited;
    if (parent_) {
        // Recurses to the root. The parent's cascade flags decide what is inherited, not this
        // node's: a displayed parent opacity of 128 and an own opacity of 128 give 64 only if the
        // parent cascades opacity.
        DisplayedColor p = parent_->getDisplayedColor();
        if (parent_->cascadeOpacity_) inherited.opacity = p.opacity;
        if (parent_->cascadeColor_) inherited.color = p.color;
    }
    return {multiply(color_, inherited.color), multiply(opacity_, inherited.opacity)};
}

// ---- life in the running scene ---------------------------------------------------------------

void Node::onEnter() {
    // Set before the children enter, so a child added from a callback enters through insertChild.
    // The running_ test below then skips any child that has already entered.
    running_ = true;
    markTreeChanged();
    resume();
    ChildSnapshot snapshot(children_);
    for (Node* child : snapshot.nodes())
        if (child->parent_ == this && !child->running_) child->onEnter();
}

void Node::onExit() {
    pause();
    running_ = false;
    markTreeChanged();
    // The parent_ test below skips a child that an earlier sibling's onExit removed, since
    // detachChild has already made it exit.
    ChildSnapshot snapshot(children_);
    for (Node* child : snapshot.nodes())
        if (child->parent_ == this && child->running_) child->onExit();
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    // Also clears updateScheduled_, which the call above leaves alone.
    unscheduleUpdate();
    if (Director* director = Director::instanceIfAny())
        director->getEventDispatcher()->removeEventListenersForTarget(this);
    ChildSnapshot snapshot(children_);
    for (Node* child : snapshot.nodes())
        child->cleanup();
}

void Node::pause() {
    // Remembered because runAction, schedule and scheduleUpdate pass it on: work added after a
    // pause starts paused too.
    paused_ = true;
    Director* director = Director::getInstance();
    if (usedTimers_) director->getScheduler()->pauseTarget(this);
    if (usedActions_) director->getActionManager()->pauseTarget(this);
    director->getEventDispatcher()->pauseEventListenersForTarget(this);
}

void Node::resume() {
    paused_ = false;
    Director* director = Director::getInstance();
    if (usedTimers_) director->getScheduler()->resumeTarget(this);
    if (usedActions_) director->getActionManager()->resumeTarget(this);
    director->getEventDispatcher()->resumeEventListenersForTarget(this);
}

// ---- actions ---------------------------------------------------------------------------------

Action* Node::runAction(Action* action) {
    assert(action && "runAction of null");
    if (!action) return nullptr;
    // From now on pause, resume, stopAllActions and the destructor consult the action manager for
    // this node.
    usedActions_ = true;
    Director::getInstance()->getActionManager()->addAction(action, this, paused_);
    return action;
}

void Node::stopAllActions() {
    if (!usedActions_) return;
    if (Director* director = Director::instanceIfAny())
        director->getActionManager()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    // Passes only the action, not this node, unlike the calls by tag below.
    Director::getInstance()->getActionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    Director::getInstance()->getActionManager()->removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return Director::getInstance()->getActionManager()->getActionByTag(tag, this);
}

std::size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// ---- timers ----------------------------------------------------------------------------------

void Node::schedule(TimerCallback callback, std::string key, float interval, unsigned repeat,
                    float delay) {
    usedTimers_ = true;
    Director::getInstance()->getScheduler()->schedule(std::move(callback), this, std::move(key),
                                                      interval, repeat, delay, paused_);
}

void Node::scheduleOnce(TimerCallback callback, std::string key, float delay) {
    // A single run is interval 0 with repeat 0, so only the delay sets its time.
    schedule(std::move(callback), std::move(key), 0, 0, delay);
}

void Node::unschedule(const std::string& key) {
    if (Director* director = Director::instanceIfAny())
        director->getScheduler()->unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    return Director::getInstance()->getScheduler()->isScheduled(key, this);
}

void Node::unscheduleAllCallbacks() {
    if (!usedTimers_) return;
    if (Director* director = Director::instanceIfAny())
        director->getScheduler()->unscheduleAllForTarget(this);
}

void Node::scheduleUpdate() {
    usedTimers_ = true;
    // The lambda holds a bare pointer to this node. Setting usedTimers_ above makes the destructor
    // unschedule it, so it cannot outlive the node.
    Director::getInstance()->getScheduler()->scheduleUpdate([this](float dt) { update(dt); }, this,
                                                            0, paused_);
    updateScheduled_ = true;
}

void Node::unscheduleUpdate() {
    if (!updateScheduled_) return;
    updateScheduled_ = false;
    if (Director* director = Director::instanceIfAny())
        director->getScheduler()->unscheduleUpdate(this);
}

void Node::update(float) {}

// ---- drawing ---------------------------------------------------------------------------------

void Node::visit(Renderer* renderer, const AffineTransform& parentToWorld,
                 const DisplayedColor& parentColor) {
    // Hides the whole subtree, since the children are visited only from here.
    if (!visible_) return;
    AffineTransform toWorld = parentToWorld * nodeToParentTransform();
    DisplayedColor mine{multiply(color_, parentColor.color),
                        multiply(opacity_, parentColor.opacity)};
    // With a cascade off, children start again from white or 255, which drops the ancestors' share
    // as well as this node's.
    DisplayedColor toChildren{cascadeColor_ ? mine.color : Color3B::white(),
                              cascadeOpacity_ ? mine.opacity : uint8_t{255}};
    // This is the cached list itself, so drawing code must not change this node's children during
    // the walk.
    const std::vector<Node*>& sorted = getSortedChildren();
    std::size_t i = 0;
    // The list ascends by z, so negative children are drawn beneath this node. For z values -1, 0
    // and 2, one child is visited, the node draws itself, and i carries on with the other two.
    for (; i < sorted.size() && sorted[i]->localZOrder_ < 0; ++i)
        sorted[i]->visit(renderer, toWorld, toChildren);
    draw(renderer, toWorld, mine);
    for (; i < sorted.size(); ++i)
        sorted[i]->visit(renderer, toWorld, toChildren);
}

void Node::draw(Renderer*, const AffineTransform&, const DisplayedColor&) {}

}  // namespace eng
