// Instant actions: one thing done at once, on the first step of their run or, inside a
// sequence, in the step where the action before them ends. Every create() returns an
// autoreleased action.
#pragma once

#include <functional>

#include "engine/actions/Action.h"

namespace eng {

class CallFunc : public InstantAction {
public:
    /// Calls `callback` (any callable; an empty one does nothing). The callback may add,
    /// stop or remove actions and nodes freely, this action's own included.
    static CallFunc* create(std::function<void()> callback);
    CallFunc* clone() const override;
    /// A copy: a call has no direction in time.
    CallFunc* reverse() const override { return clone(); }

private:
    explicit CallFunc(std::function<void()> callback) : callback_(std::move(callback)) {}
    void perform() override;

    std::function<void()> callback_;
};

class RemoveSelf : public InstantAction {
public:
    /// Removes the target from its parent with cleanup, which stops its actions: the rest of
    /// a sequence after this one does not run. The action manager's hold keeps the node alive
    /// to the end of the step even when the parent had the last reference.
    static RemoveSelf* create();
    RemoveSelf* clone() const override;
    /// Null: a removal cannot be played backwards.
    InstantAction* reverse() const override { return nullptr; }

private:
    RemoveSelf() = default;
    void perform() override;
};

}  // namespace eng
