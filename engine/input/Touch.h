// One finger on the screen, and the event handed to input handlers with it. The dispatcher owns
// the touches of the fingers that are down; a handler that keeps one past its call retains it.
#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace eng {

class Node;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class Touch : public Ref {
public:
    /// A touch of finger `id` put down at `location` (world coordinates): its start, previous and
    /// current locations all begin there. Autoreleased. For tools and tests that call handlers
    /// directly; the dispatcher makes its own.
    static Touch* create(int id, Vec2 location);

    // ---- where the finger is ---------------------------------------------------------------
    /// The finger's id as the host reported it; unique among the fingers that are down.
    int getId() const { return id_; }
    /// World coordinates (origin bottom-left, y up), in points.
    Vec2 getLocation() const { return location_; }
    /// The location before the latest move; the location itself before the first one.
    Vec2 getPreviousLocation() const { return previous_; }
    /// Where the finger went down.
    Vec2 getStartLocation() const { return start_; }
    /// The latest move: location minus previous location.
    Vec2 getDelta() const { return location_ - previous_; }

private:
    friend class EventDispatcher;
    ~Touch() override = default;
    Touch(int id, Vec2 location)
        : id_(id), location_(location), previous_(location), start_(location) {}
    void moveTo(Vec2 location) { previous_ = location_, location_ = location; }

    int id_;
    Vec2 location_;
    Vec2 previous_;
    Vec2 start_;
};

/// What is being delivered, beside the touch or the key code a handler receives. Lives on the
/// dispatcher's stack for the length of one dispatch: do not keep a pointer to it.
class Event {
public:
    enum class Type { Touch, Key };

    static Event forTouch(TouchPhase phase) { return Event(Type::Touch, phase, 0, false); }
    static Event forKey(int keyCode, bool pressed) {
        return Event(Type::Key, TouchPhase::Began, keyCode, pressed);
    }

    // ---- what is delivered -----------------------------------------------------------------
    Type getType() const { return type_; }
    /// The touch's phase; Began for key events.
    TouchPhase getTouchPhase() const { return phase_; }
    /// The key's code and whether it went down; 0 and false for touch events.
    int getKeyCode() const { return keyCode_; }
    bool isKeyPressed() const { return pressed_; }
    /// The node that the listener being served follows; null for a listener with a fixed
    /// priority.
    Node* getCurrentTarget() const { return currentTarget_; }

private:
    friend class EventDispatcher;
    Event(Type type, TouchPhase phase, int keyCode, bool pressed)
        : type_(type), phase_(phase), keyCode_(keyCode), pressed_(pressed) {}

    Type type_;
    TouchPhase phase_;
    int keyCode_;
    bool pressed_;
    Node* currentTarget_ = nullptr;
};

}  // namespace eng
