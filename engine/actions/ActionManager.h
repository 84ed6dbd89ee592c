// Runs the actions of every node, once per frame, before the timers. Owned by the director.
// It retains the actions it runs; it does not own the targets (a node removes its actions when it
// is cleaned up or destroyed).
#pragma once

#include <cstddef>

namespace eng {

class Action;
class Node;

class ActionManager {
public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    /// Starts `action` on `target` (the action is retained). A paused target's actions wait.
    void addAction(Action* action, Node* target, bool paused);
    /// Stops (calls stop() on running actions) and removes. All are safe from inside an action's
    /// step, including the removal of the action that is stepping.
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    /// Removes the target's actions without calling stop(): for a target being destroyed, whose
    /// state the actions must no longer touch.
    void dropTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    /// First running action of the target with this tag, else null. Not owned.
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    /// Steps every action of every unpaused target by `dt` seconds; finished actions are stopped
    /// and removed. Targets are served in the order they first got an action.
    void update(float dt);
};

}  // namespace eng
