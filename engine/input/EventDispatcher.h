// Delivers touches and keys to listeners. Owned by the director.
// (Interface being completed: the touch and keyboard listeners and their dispatch.)
#pragma once

namespace eng {

class Node;

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    /// Listeners bound to a node with scene-graph priority follow its pause state.
    void pauseEventListenersForTarget(Node* target);
    void resumeEventListenersForTarget(Node* target);
    /// Removes every listener bound to the node.
    void removeEventListenersForTarget(Node* target);
};

}  // namespace eng
