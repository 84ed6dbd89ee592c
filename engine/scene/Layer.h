// A full-window node that takes single touches through virtual handlers: subclasses override
// them and switch touches on. A layer owns its touch listener; the dispatcher retains it too while
// touches are on.
#pragma once

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace eng {

class Event;
class Touch;
class TouchListener;

class Layer : public Node {
public:
    static Layer* create();
    /// Takes the director's window size, anchored at the lower-left corner.
    bool init() override;
    const char* getTypeName() const override { return "Layer"; }

    // ---- touches ---------------------------------------------------------------------------
    /// Registers (true) or removes (false) a touch listener that follows this layer in the
    /// drawing order and calls the handlers below. Off by default. Main thread only; safe from
    /// inside a touch callback (a listener added there is first served by the next touch).
    void setTouchEnabled(bool enabled);
    /// False again once the layer is cleaned up (removed with cleanup), which unregisters its
    /// listener; switch touches on again to take them after that.
    bool isTouchEnabled() const;
    /// Whether a touch the layer claims is hidden from the listeners after it. On by default;
    /// takes effect at once, also for touches already claimed.
    void setSwallowsTouches(bool swallows);
    bool isSwallowsTouches() const { return swallowsTouches_; }

    /// Called when a finger goes down; return true to claim the touch and get its moves and end.
    /// Declines by default. `touch` is in world coordinates.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    /// The claimed touch moved, ended, or was taken away by the system.
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

protected:
    ~Layer() override;

private:
    RefPtr<TouchListener> touchListener_;  // made on first use; registered while touches are on
    bool swallowsTouches_ = true;
};

}  // namespace eng
