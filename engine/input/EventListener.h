// Listeners: the callbacks that the event dispatcher calls for touches and keys. Ref-counted; the
// dispatcher retains a listener while it is registered, and what the callbacks capture is the
// registering code's to keep valid until it removes the listener.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/base/Ref.h"
#include "engine/input/Touch.h"

namespace eng {

class Node;

/// The back key's code. The host maps Escape (and the device's back button) to it.
inline constexpr int kKeyBack = 6;

class EventListener : public Ref {
public:
    enum class Type { Touch, Key };

    Type getType() const { return type_; }

    // ---- state -----------------------------------------------------------------------------
    /// A disabled listener stays registered but is skipped by every dispatch. On by default.
    /// Main thread only, like everything in this file.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    /// True while a dispatcher holds the listener.
    bool isRegistered() const { return registration_ != 0; }
    /// The node a scene-graph listener follows; null for a fixed priority or when unregistered.
    Node* getTarget() const { return target_; }
    /// The fixed priority it was registered with; 0 for scene-graph priority or unregistered.
    int getFixedPriority() const { return fixedPriority_; }

protected:
    explicit EventListener(Type type) : type_(type) {}
    ~EventListener() override = default;

private:
    friend class EventDispatcher;
    static constexpr std::size_t kNotOrdered = static_cast<std::size_t>(-1);

    Type type_;
    bool enabled_ = true;
    bool paused_ = false;        // mirrors the target's pause; the dispatcher keeps it
    uint64_t registration_ = 0;  // 0 while unregistered; new on every registration
    Node* target_ = nullptr;     // not owned: the node unregisters us before it goes
    int fixedPriority_ = 0;
    std::size_t orderIndex_ = kNotOrdered;  // place in the dispatcher's current order
};

/// Single touches, one callback per touch and phase. A listener whose onTouchBegan returns true
/// claims that touch and alone (with the other claimers) receives its moves and its end. A
/// callback must not replace itself while it runs (replace the others freely).
class TouchListener : public EventListener {
public:
    /// An enabled listener that does not swallow, with no callbacks. Autoreleased.
    static TouchListener* create();

    /// Returns true to claim the touch. Without it the listener never claims anything.
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    /// When on, a touch this listener claims is hidden from every listener served after it.
    /// Off by default.
    void setSwallowTouches(bool swallow) { swallow_ = swallow; }
    bool isSwallowTouches() const { return swallow_; }

private:
    TouchListener() : EventListener(Type::Touch) {}
    ~TouchListener() override = default;

    bool swallow_ = false;
};

/// Key presses and releases. Keys are never swallowed: every listener in order receives them.
/// A callback must not replace itself while it runs.
class KeyListener : public EventListener {
public:
    /// An enabled listener with no callbacks. Autoreleased.
    static KeyListener* create();

    std::function<void(int keyCode, Event*)> onKeyPressed;
    std::function<void(int keyCode, Event*)> onKeyReleased;

private:
    KeyListener() : EventListener(Type::Key) {}
    ~KeyListener() override = default;
};

}  // namespace eng
