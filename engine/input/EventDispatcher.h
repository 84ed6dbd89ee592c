// Delivers touches and keys to listeners in drawing order, front to back. Owned by the director;
// it retains the listeners while they are registered and the touches of the fingers that are
// down. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/input/EventListener.h"
#include "engine/input/Touch.h"

namespace eng {

class Node;

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // ---- registration ----------------------------------------------------------------------
    /// Registers `listener` to follow `node`: it is served at the node's place in the drawing
    /// order (the node drawn last first; on one node, the listener added last first), skipped
    /// while the node is paused, not running or outside the running scene, and removed when the
    /// node is cleaned up or destroyed. Retains the listener. A null argument or a listener that
    /// is already registered asserts and is ignored. Safe from inside a callback: the listener is
    /// first served by the next dispatch.
    void addListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    /// Registers `listener` with a fixed priority: negative ones are served before every
    /// scene-graph listener, positive ones after, lower first, ties in order of adding. A
    /// priority of 0 (which would be ambiguous), a null or an already registered listener asserts
    /// and is ignored. Retains the listener; safe from inside a callback.
    void addListenerWithFixedPriority(EventListener* listener, int priority);
    /// Unregisters and releases `listener`; it is not called again, not even later in the
    /// dispatch under way, and its claims on touches are dropped. Ignores null and unregistered
    /// listeners.
    void removeListener(EventListener* listener);
    /// Unregisters every listener. The fingers that are down stay down, claimed by no one.
    void removeAllListeners();

    // ---- listeners of a node ---------------------------------------------------------------
    /// Listeners bound to a node with scene-graph priority follow its pause state, including
    /// those registered while it is paused.
    void pauseEventListenersForTarget(Node* target);
    void resumeEventListenersForTarget(Node* target);
    /// Removes every listener bound to the node. Called from the node's cleanup and destructor.
    void removeEventListenersForTarget(Node* target);

    // ---- delivery --------------------------------------------------------------------------
    /// One phase of finger `id` at `worldLocation` (origin bottom-left, y up, points). Began
    /// offers the touch to every listener in order until one that claims it swallows; the other
    /// phases reach only the claimers, in order, until a swallowing one; Ended and Cancelled
    /// release the claims. A Began for a finger already down first cancels the old touch; other
    /// phases of a finger that is not down are ignored. Callbacks may add and remove listeners
    /// and nodes, and dispatch again.
    void dispatchTouch(TouchPhase phase, int id, Vec2 worldLocation);
    /// Delivers a key press or release to every key listener in order, none swallowing. Returns
    /// whether any listener had a callback for it (the host quits on an unhandled back key).
    bool dispatchKey(int keyCode, bool pressed);

private:
    // A listener as a dispatch saw it: a registration that changed since means "not any more".
    struct Entry {
        RefPtr<EventListener> listener;
        uint64_t registration = 0;
    };
    // Immutable once built: a dispatch keeps its copy alive while callbacks change the registry.
    struct Order {
        std::vector<Entry> touch;
        std::vector<Entry> key;
    };
    struct DownTouch {
        RefPtr<Touch> touch;
        std::vector<Entry> claimers;
    };

    bool registerListener(EventListener* listener, Node* node, int priority);
    void forget(EventListener* listener);
    void dropClaims(const EventListener* listener);
    std::shared_ptr<const Order> currentOrder();
    std::shared_ptr<const Order> buildOrder(const Node* scene);
    void collectInDrawingOrder(const Node* node, std::vector<EventListener*>& out) const;
    static bool isServable(const Entry& entry);
    void touchBegan(int id, Vec2 location);
    void touchFollowUp(TouchPhase phase, int id, Vec2 location);

    std::vector<RefPtr<EventListener>> fixed_;  // in order of adding
    std::unordered_map<const Node*, std::vector<RefPtr<EventListener>>> byNode_;  // adding order
    std::map<int, DownTouch> down_;                                               // by finger id
    uint64_t nextRegistration_ = 1;

    // Null whenever a listener came or went; stale when the tree changed since it was built.
    std::shared_ptr<const Order> order_;
    uint64_t orderTreeVersion_ = 0;
};

}  // namespace eng
