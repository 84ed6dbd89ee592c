// Runs the actions of every node, once per frame, before the timers. Owned by the director.
// It retains the actions it runs; it does not own the targets (a node removes its actions when it
// is cleaned up or destroyed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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

private:
    struct Slot;
    struct Target;

    /// The node's record in this manager, found through the node itself.
    Target* find(const Node* node) const;
    /// Marks the live actions `pick` selects dead; stops them if `stop`. Stops come after the
    /// marking, so that a stop re-entering the manager finds a consistent state.
    template <typename Pick>
    void removeWhere(Target* target, bool stop, Pick pick);
    /// Frees what is marked dead; deferred while an update walks the lists.
    void sweep();
    /// The same for one target's slots only, so that work on one node costs the same however
    /// many others there are. A target left with no slot is freed and leaves the serving order
    /// (its place in the list goes later, in a compaction or a whole sweep).
    void sweepTarget(Target* target);
    /// Frees the places of targets that left, once they are at least half of the list.
    void compactIfWorthIt();
    /// Tells each target its place after the list closed its gaps.
    void renumber();

    std::vector<std::unique_ptr<Target>> targets_;  // serving order: order of arrival
    std::size_t gone_ = 0;      // places of targets that left (null), not yet compacted
    uint64_t updateCount_ = 0;  // stamps actions added during an update
    bool updating_ = false;
    bool needsSweep_ = false;
};

}  // namespace eng
