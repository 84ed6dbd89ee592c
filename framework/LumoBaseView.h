// The base of every screen and popup: built in onRun() during create(), four virtual touch
// handlers once in the scene, the shared hit test, a sound throttle and a dimming layer.
// Views are owned by the parent they are added to.
#pragma once

#include <string>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Node.h"

namespace eng {
class Event;
class Touch;
class TouchListener;
}  // namespace eng

class LumoBaseView : public eng::Node {
public:
    // ---- life ------------------------------------------------------------------------------
    /// In the scene: a swallowing touch listener that follows the view's place in the scene
    /// graph, and the 0.05 s effect ticker.
    void onEnter() override;
    /// Stops the ticker (the listener pauses with the node and goes with it).
    void onExit() override;
    /// Runs onRun(); reports success.
    bool init() override;
    /// One tick of the sound throttle.
    virtual void updateEffect(float dt);
    /// Builds the view; runs before it has a parent. Empty here.
    virtual void onRun() {}

    // ---- touches ---------------------------------------------------------------------------
    /// Return true to claim the touch (then nothing below sees it). False here.
    virtual bool onTouchBegan(eng::Touch* touch, eng::Event* event);
    virtual void onTouchMoved(eng::Touch* touch, eng::Event* event);
    virtual void onTouchEnded(eng::Touch* touch, eng::Event* event);
    /// Ends the touch through onTouchEnded.
    virtual void onTouchCancelled(eng::Touch* touch, eng::Event* event);

    // ---- nodes the view works on (not owned: they are the view's descendants) --------------
    virtual eng::Node* getClickNode() const { return clickNode_; }
    virtual void setClickNode(eng::Node* node) { clickNode_ = node; }
    virtual eng::Node* getUINode() const { return uiNode_; }
    virtual void setUINode(eng::Node* node) { uiNode_ = node; }
    virtual eng::Node* getUIBgNode() const { return uiBgNode_; }
    virtual void setUIBgNode(eng::Node* node) { uiBgNode_ = node; }

    // ---- helpers ---------------------------------------------------------------------------
    /// Plays `name` unless a sound went through here less than 0.5 s ago (or the view entered
    /// less than 0.5 s ago); dropped calls are not queued.
    void onPlayEffect(std::string name);
    /// Whether the world point `point` hits `node`: not null, visible, opacity not 0, every
    /// ancestor visible, and the point inside its bounding box (edges included). A box of no
    /// width or height (a node at scale 0) is never hit.
    bool getIsClickNode(eng::Node* node, eng::Vec2 point);
    /// The same with a square of side `size` around the point that must touch the box.
    bool getIsClickNodeRect(eng::Node* node, eng::Vec2 point, float size);
    /// Adds the window-sized dimming sprite "common/hui.png" under everything added later.
    void addGrayLayer();
    /// The usual pair of screen layouts, both added as children: `background` ("X_bj.csb",
    /// centre, big scale) as the UI background node, then `foreground` ("X.csb", centre, small
    /// scale) as the UI node.
    void addScreenLayouts(const std::string& background, const std::string& foreground);

    /// Ticks since the last sound through onPlayEffect.
    int getEffectTicks() const { return effectTicks_; }

protected:
    /// Binds the four handlers to `listener`.
    void bindTouchHandlers(eng::TouchListener* listener);

private:
    static bool isHittable(eng::Node* node);

    int effectTicks_ = 0;
    eng::Node* clickNode_ = nullptr;
    eng::Node* uiNode_ = nullptr;
    eng::Node* uiBgNode_ = nullptr;
};

/// A modal popup: its listener has the fixed priority -3, served before every screen, the HUD
/// and the effect layer. No sound ticker.
class LumoUIView : public LumoBaseView {
public:
    void onEnter() override;
    void onExit() override;

private:
    eng::RefPtr<eng::TouchListener> listener_;  // registered between enter and exit
};
