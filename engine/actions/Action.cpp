/*
 * Public calls pass through a check of `target_`, so the hooks run only while the action is bound
 * to a node. For an interval, a step adds to the elapsed time, turns it into a fraction and
 * reaches the subclass through `update`; an instant action takes the same road with a fraction of
 * 1.
 */
#include "engine/actions/Action.h"

#include <algorithm>
#include <cassert>

namespace eng {

// ---- Action ----------------------------------------------------------------------------------

void Action::startWithTarget(Node* target) {
    assert(target && "an action needs a target");
    if (!target) return;
    target_ = target;
    // Counted before `onStart`, so a restart from inside a callback already looks like a new run
    // to a composite.
    ++run_;
    onStart();
}

void Action::stop() {
    if (!target_) return;
    Node* target = target_;
    target_ = nullptr;
    onStop(target);
}

void Action::step(float dt) {
    if (target_) onStep(dt);
}

void Action::update(float t) {
    if (target_) onUpdate(t);
}

void Action::abandon() {
    if (!target_) return;
    target_ = nullptr;
    onAbandon();
}

// ---- IntervalAction --------------------------------------------------------------------------

bool IntervalAction::isDone() const {
    return elapsed_ + kTimeSlack >= duration_;
}

void IntervalAction::onStart() {
    elapsed_ = 0;
}

void IntervalAction::onStep(float dt) {
    elapsed_ += dt;
    advanceTo(isDone() ? duration_ : elapsed_);
}

void IntervalAction::advanceTo(double seconds) {
    // At the end the fraction is exactly 1, so that every action lands exactly on its target.
    if (duration_ <= 0 || seconds >= duration_) {
        update(1);
        return;
    }
    update(static_cast<float>(std::max(0.0, seconds / duration_)));
}

// ---- InstantAction ---------------------------------------------------------------------------

void InstantAction::onStep(float) {
    update(1);
}

void InstantAction::onUpdate(float) {
    if (performed_) return;
    // Set before `perform`, so a nested `update` in the same run returns early.
    performed_ = true;
    perform();
}

}  // namespace eng
