#include "engine/actions/ActionManager.h"

#include <algorithm>
#include <cassert>

#include "engine/actions/Action.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace eng {

struct ActionManager::Slot {
    RefPtr<Action> action;
    uint64_t addedIn = 0;  // the update it was added during (0: outside updates)
    bool dead = false;

    // An action stopped directly (Action::stop) or restarted elsewhere is no longer ours, even
    // before the next update notices and frees the slot.
    bool liveOn(const Node* node) const { return !dead && action->getTarget() == node; }
};

struct ActionManager::Target {
    const ActionManager* owner;
    Node* node;  // not owned; null once dropped (the node is being destroyed)
    bool paused;
    std::vector<Slot> slots;  // in order of arrival; dead ones wait for the sweep
    std::size_t place;        // index in targets_
};

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    // Freeing actions may free nodes a callback held, and those call back into a manager; let
    // go of everything first so that nothing finds this one half torn down.
    std::vector<std::unique_ptr<Target>> targets;
    targets.swap(targets_);
    std::erase_if(targets, [](const auto& t) { return !t; });
    for (auto& t : targets)
        if (t->node) t->node->actionRecord_ = nullptr;
    for (auto& t : targets)
        for (auto& s : t->slots)
            if (s.liveOn(t->node)) s.action->abandon();
}

ActionManager::Target* ActionManager::find(const Node* node) const {
    auto* t = static_cast<Target*>(node->actionRecord_);
    return t && t->owner == this ? t : nullptr;
}

// ---- adding ----------------------------------------------------------------------------------

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    assert(action && target && "addAction needs an action and a target");
    if (!action || !target) return;
    if (action->isRunning()) {
        assert(false && "the action is already running");
        logf("addAction: the action is already running; not added again");
        return;
    }
    Target* t = find(target);
    if (!t && target->actionRecord_) {
        // A node has one record: its actions run in one manager, its director's.
        assert(false && "the node's actions run in another manager");
        logf("addAction: node \"%s\" runs its actions in another manager; not added",
             target->getName().c_str());
        return;
    }
    if (!t) {
        targets_.push_back(
            std::make_unique<Target>(Target{this, target, paused, {}, targets_.size()}));
        t = targets_.back().get();
        target->actionRecord_ = t;
    } else {
        // A slot left by a direct stop() must not step the action a second time.
        for (Slot& s : t->slots) {
            if (s.action.get() == action) {
                s.dead = true;
                needsSweep_ = true;
            }
        }
    }
    t->slots.push_back(Slot{RefPtr<Action>(action), updating_ ? updateCount_ : 0, false});
    action->startWithTarget(target);
    sweepTarget(t);
}

// ---- removing --------------------------------------------------------------------------------

template <typename Pick>
void ActionManager::removeWhere(Target* target, bool stop, Pick pick) {
    const Node* node = target->node;
    std::vector<RefPtr<Action>> stopping;
    for (Slot& s : target->slots) {
        if (!s.liveOn(target->node) || !pick(*s.action)) continue;
        s.dead = true;
        needsSweep_ = true;
        if (stop) stopping.push_back(s.action);
    }
    // A stop may have freed the target (its node's last reference): look it up again.
    for (auto& a : stopping)
        a->stop();
    if (Target* t = find(node)) sweepTarget(t);
}

void ActionManager::removeAllActions() {
    std::vector<RefPtr<Action>> stopping;
    for (auto& t : targets_) {
        if (!t) continue;
        for (Slot& s : t->slots) {
            if (!s.liveOn(t->node)) continue;
            s.dead = true;
            needsSweep_ = true;
            stopping.push_back(s.action);
        }
    }
    for (auto& a : stopping)
        a->stop();
    sweep();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (Target* t = find(target)) removeWhere(t, true, [](const Action&) { return true; });
}

void ActionManager::dropTarget(Node* target) {
    Target* t = find(target);
    if (!t) return;
    target->actionRecord_ = nullptr;
    t->node = nullptr;
    for (Slot& s : t->slots) {
        bool ours = !s.dead && s.action->getTarget() == target;
        s.dead = true;
        if (ours) s.action->abandon();
    }
    needsSweep_ = true;
    sweepTarget(t);
}

void ActionManager::removeAction(Action* action) {
    if (!action || !action->getTarget()) return;
    if (Target* t = find(action->getTarget()))
        removeWhere(t, true, [action](const Action& a) { return &a == action; });
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Target* t = find(target);
    if (!t) return;
    bool found = false;
    removeWhere(t, true, [tag, &found](const Action& a) {
        if (found || a.getTag() != tag) return false;
        return found = true;
    });
}

// ---- queries ---------------------------------------------------------------------------------

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (const Target* t = find(target))
        for (const Slot& s : t->slots)
            if (s.liveOn(t->node) && s.action->getTag() == tag) return s.action.get();
    return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    const Target* t = find(target);
    if (!t) return 0;
    return static_cast<std::size_t>(std::count_if(
        t->slots.begin(), t->slots.end(), [t](const Slot& s) { return s.liveOn(t->node); }));
}

// ---- pause -----------------------------------------------------------------------------------

void ActionManager::pauseTarget(Node* target) {
    if (Target* t = find(target)) t->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Target* t = find(target)) t->paused = false;
}

// ---- the frame -------------------------------------------------------------------------------

void ActionManager::update(float dt) {
    ++updateCount_;
    updating_ = true;
    // Indices, not iterators: callbacks may add targets and actions. Nothing is erased before
    // the sweep, so an index keeps meaning the same entry.
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        Target* t = targets_[i].get();
        if (!t || !t->node || t->paused) continue;
        // A callback may remove the node from its parent, dropping the last other reference:
        // hold it until its actions are done stepping.
        RefPtr<Node> keep(t->node);
        for (std::size_t j = 0; j < t->slots.size() && !t->paused; ++j) {
            if (t->slots[j].dead || t->slots[j].addedIn == updateCount_) continue;
            RefPtr<Action> action = t->slots[j].action;
            if (action->getTarget() != t->node) {
                t->slots[j].dead = true;
                needsSweep_ = true;
                continue;
            }
            action->step(dt);
            Slot& slot = t->slots[j];  // re-read: the list may have grown
            if (slot.dead) continue;
            if (action->getTarget() != t->node) {
                // Stopped from inside its own step; or restarted elsewhere, which is not ours
                // to stop.
                slot.dead = true;
                needsSweep_ = true;
            } else if (action->isDone()) {
                slot.dead = true;
                needsSweep_ = true;
                action->stop();
            }
        }
    }
    updating_ = false;
    sweep();
}

void ActionManager::sweep() {
    if (updating_ || !needsSweep_) return;
    needsSweep_ = false;
    // Released last, once the lists are consistent: freeing an action may free a node (one a
    // callback held), whose destructor calls back here.
    std::vector<RefPtr<Action>> freed;
    for (auto& t : targets_) {
        if (!t) continue;
        for (Slot& s : t->slots)
            if (s.dead) freed.push_back(std::move(s.action));
        std::erase_if(t->slots, [](const Slot& s) { return s.dead; });
        if (t->slots.empty()) {
            if (t->node) t->node->actionRecord_ = nullptr;
            t.reset();
        }
    }
    std::erase_if(targets_, [](const auto& t) { return !t; });
    renumber();
}

void ActionManager::sweepTarget(Target* target) {
    if (updating_) return;
    std::vector<RefPtr<Action>> freed;
    for (Slot& s : target->slots)
        if (s.dead) freed.push_back(std::move(s.action));
    std::erase_if(target->slots, [](const Slot& s) { return s.dead; });
    if (target->slots.empty()) {
        if (target->node) target->node->actionRecord_ = nullptr;
        ++gone_;
        targets_[target->place].reset();  // its place waits for compactIfWorthIt
        compactIfWorthIt();
    }
    // Released last, as in sweep: freeing an action may call back here.
}

void ActionManager::compactIfWorthIt() {
    if (gone_ * 2 < targets_.size()) return;
    // Only the places of targets that left go (null, so looked at without reaching a target).
    std::erase_if(targets_, [](const auto& t) { return !t; });
    renumber();
}

void ActionManager::renumber() {
    for (std::size_t i = 0; i < targets_.size(); ++i)
        targets_[i]->place = i;
    gone_ = 0;
}

}  // namespace eng
