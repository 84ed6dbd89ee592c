#include "engine/actions/InstantActions.h"

#include "engine/scene/Node.h"

namespace eng {

CallFunc* CallFunc::create(std::function<void()> callback) {
    return autoreleased(new CallFunc(std::move(callback)));
}

CallFunc* CallFunc::clone() const {
    return create(callback_);
}

void CallFunc::perform() {
    if (!callback_) return;
    // The callback may drop the last other reference to this action (stopping the node's
    // actions, say); the callable must outlive its own call.
    RefPtr<CallFunc> keep(this);
    callback_();
}

RemoveSelf* RemoveSelf::create() {
    return autoreleased(new RemoveSelf());
}

RemoveSelf* RemoveSelf::clone() const {
    return create();
}

void RemoveSelf::perform() {
    getTarget()->removeFromParent(true);
}

}  // namespace eng
