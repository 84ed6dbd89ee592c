// The scene-graph node: a transform, a look (visibility, opacity, colour) and ordered children.
// A node owns its children (it retains them); `create()` returns an autoreleased node that lives
// on once a parent adds it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace eng {

class Action;
class Renderer;

/// Colour and opacity as they reach a node from its ancestors (cascading applied).
struct DisplayedColor {
    Color3B color;
    uint8_t opacity = 255;
};

class Node : public Ref {
public:
    static constexpr int kInvalidTag = -1;

    /// Prefer create(): a node is deleted through release(), never directly.
    Node();
    static Node* create();
    virtual bool init();

    // ---- identity --------------------------------------------------------------------------
    const std::string& getName() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    /// Not owned; free for the owner of the node to use.
    void* getUserData() const { return userData_; }
    void setUserData(void* data) { userData_ = data; }
    /// The class name, as tools print it ("Node", "Sprite", ...).
    virtual const char* getTypeName() const { return "Node"; }

    // ---- tree ------------------------------------------------------------------------------
    /// Adds `child` (which must have no parent) and retains it. Ties of z keep order of arrival.
    void addChild(Node* child);
    void addChild(Node* child, int localZOrder);
    void addChild(Node* child, int localZOrder, int tag);
    void addChild(Node* child, int localZOrder, std::string name);
    /// Removes `child` and releases it. With cleanup its actions, timers and listeners stop.
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(std::string_view name, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    Node* getParent() const { return parent_; }
    /// Children in order of arrival (not sorted by z).
    const std::vector<Node*>& getChildren() const { return children_; }
    std::size_t getChildrenCount() const { return children_.size(); }
    /// First child with this name / tag, in child order; null when none.
    Node* getChildByName(std::string_view name) const;
    Node* getChildByTag(int tag) const;

    int getLocalZOrder() const { return localZOrder_; }
    void setLocalZOrder(int z);
    /// Children sorted into drawing order: by z, ties by order of arrival.
    const std::vector<Node*>& getSortedChildren() const;

    // ---- transform -------------------------------------------------------------------------
    Vec2 getPosition() const { return position_; }
    void setPosition(Vec2 p) { position_ = p, transformDirty_ = true; }
    void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2{x, position_.y}); }
    void setPositionY(float y) { setPosition(Vec2{position_.x, y}); }
    /// Normalised anchor: (0, 0) lower-left, (0.5, 0.5) centre. The node's position is where its
    /// anchor sits in the parent, and it scales and turns around it.
    Vec2 getAnchorPoint() const { return anchor_; }
    void setAnchorPoint(Vec2 a) { anchor_ = a, transformDirty_ = true; }
    Vec2 getAnchorPointInPoints() const {
        return {anchor_.x * contentSize_.width, anchor_.y * contentSize_.height};
    }
    Size getContentSize() const { return contentSize_; }
    virtual void setContentSize(Size s) { contentSize_ = s, transformDirty_ = true; }
    /// The uniform scale (scale X; meaningful when X and Y agree).
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    void setScale(float s) { setScale(s, s); }
    void setScale(float sx, float sy) { scaleX_ = sx, scaleY_ = sy, transformDirty_ = true; }
    void setScaleX(float s) { setScale(s, scaleY_); }
    void setScaleY(float s) { setScale(scaleX_, s); }
    /// Degrees, clockwise.
    float getRotation() const { return rotation_; }
    void setRotation(float degrees) { rotation_ = degrees, transformDirty_ = true; }

    /// Node space -> parent space: translate to position, rotate, scale, shift by the anchor.
    AffineTransform nodeToParentTransform() const;
    AffineTransform parentToNodeTransform() const;
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const;
    Vec2 toNodeSpace(Vec2 world) const;
    Vec2 toWorldSpace(Vec2 local) const;
    /// As above, with node-space coordinates measured from the anchor point.
    Vec2 toNodeSpaceFromAnchor(Vec2 world) const;
    Vec2 toWorldSpaceFromAnchor(Vec2 local) const;
    /// Where the node's anchor is in the world: its position through its parent's transform
    /// (the position itself for a node without a parent).
    Vec2 getWorldPosition() const;
    /// The middle of the content rectangle, in the node's own space.
    Vec2 getContentCenter() const { return {contentSize_.width / 2, contentSize_.height / 2}; }
    /// The content rectangle through the node-to-parent transform, axis aligned, in the parent's
    /// space.
    Rect getBoundingBox() const;

    // ---- look ------------------------------------------------------------------------------
    bool isVisible() const { return visible_; }
    virtual void setVisible(bool v) { visible_ = v; }
    uint8_t getOpacity() const { return opacity_; }
    virtual void setOpacity(uint8_t o) { opacity_ = o; }
    Color3B getColor() const { return color_; }
    virtual void setColor(Color3B c) { color_ = c; }
    /// When on, the node's opacity / colour multiply into its children's. Off by default.
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }
    void setCascadeColorEnabled(bool on) { cascadeColor_ = on; }
    /// What the node is drawn with: its own opacity and colour times those cascading from its
    /// ancestors.
    DisplayedColor getDisplayedColor() const;
    uint8_t getDisplayedOpacity() const { return getDisplayedColor().opacity; }

    // ---- life in the running scene ---------------------------------------------------------
    /// True between onEnter and onExit: the node is in the running scene.
    bool isRunning() const { return running_; }
    /// Called when the node (or an ancestor) joins the running scene; resumes its actions,
    /// timers and listeners. Overrides must call the base.
    virtual void onEnter();
    /// Called when it leaves; pauses them. Overrides must call the base.
    virtual void onExit();
    /// Stops the node's actions, timers and listeners, and those of its children.
    virtual void cleanup();
    /// Pauses / resumes this node's actions, timers and listeners (not its children's).
    void pause();
    void resume();
    /// True while the node's actions, timers and listeners wait (always so outside the scene).
    bool isPaused() const { return paused_; }

    // ---- actions ---------------------------------------------------------------------------
    /// Runs `action` on this node and returns it. On a node that is not running the action
    /// waits, paused, until the node enters.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // ---- timers ----------------------------------------------------------------------------
    using TimerCallback = std::function<void(float)>;
    static constexpr unsigned kRepeatForever = 0xffffffffu;
    /// Calls `callback` every `interval` seconds (0: every frame) after `delay`; it runs
    /// `repeat` + 1 times in all, or for ever. The argument is the time since its previous call
    /// (or since it was scheduled). Scheduling an existing key again replaces its timing.
    void schedule(TimerCallback callback, std::string key, float interval = 0,
                  unsigned repeat = kRepeatForever, float delay = 0);
    void scheduleOnce(TimerCallback callback, std::string key, float delay);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    /// Calls update(dt) every frame, after the actions.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt);

    // ---- drawing ---------------------------------------------------------------------------
    /// Draws the node and its subtree: children with negative z, then the node, then the rest.
    /// Invisible subtrees are skipped. Virtual so that a node can wrap its subtree's drawing
    /// (a scroll view clips it); overrides call the base to draw.
    virtual void visit(Renderer* renderer, const AffineTransform& parentToWorld,
                       const DisplayedColor& parentColor);
    /// Draws this node alone. `toWorld` is its node-to-world transform.
    virtual void draw(Renderer* renderer, const AffineTransform& toWorld,
                      const DisplayedColor& color);

    /// Counts every change of the tree's shape or of a z-order, so that caches of drawing order
    /// know when to rebuild.
    static uint64_t treeVersion() { return treeVersion_; }

protected:
    ~Node() override;

private:
    void insertChild(Node* child, int localZOrder);
    void detachChild(Node* child, std::size_t index, bool cleanup);
    static void markTreeChanged() { ++treeVersion_; }

    std::string name_;
    int tag_ = kInvalidTag;
    void* userData_ = nullptr;

    Node* parent_ = nullptr;  // not owned: the parent owns us
    std::vector<Node*> children_;
    mutable std::vector<Node*> sortedChildren_;
    mutable bool sortedDirty_ = false;
    int localZOrder_ = 0;
    uint64_t orderOfArrival_ = 0;

    Vec2 position_;
    mutable AffineTransform toParent_;
    mutable bool transformDirty_ = true;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1;
    float scaleY_ = 1;
    float rotation_ = 0;

    bool visible_ = true;
    uint8_t opacity_ = 255;
    Color3B color_;
    bool cascadeOpacity_ = false;
    bool cascadeColor_ = false;

    bool running_ = false;
    bool paused_ = true;  // actions, timers and listeners wait until the node enters
    bool updateScheduled_ = false;
    // Set for good once the node runs an action or schedules a timer or update: a node that
    // never did has nothing to pause, resume or remove there, and skips the lookups (most nodes
    // of a big scene).
    bool usedActions_ = false;
    bool usedTimers_ = false;
    // The action manager's record of this node's actions while it has one (null otherwise):
    // found without a lookup keyed by the node, which at a big scene's size misses the cache.
    friend class ActionManager;
    void* actionRecord_ = nullptr;
    // The same for the scheduler's record of its timers and update.
    friend class Scheduler;
    void* timerRecord_ = nullptr;

    static uint64_t nextArrival_;
    static uint64_t treeVersion_;
};

}  // namespace eng
