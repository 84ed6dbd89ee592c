/*
 * Bends the progress that drives another interval action. The base class starts the wrapped action
 * on its own target, sends each progress value through the virtual curve and forwards stop and
 * abandon, so a subclass adds its curve, copying and reversal. The in and out curves mirror each
 * other, out(t) = 1 - in(1 - t), which is why reversing swaps one for the other around the
 * reversed inner action.
 */
#include "engine/actions/EaseActions.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace eng {

namespace {
constexpr float kBackOvershoot = 1.70158f;
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
constexpr float kDefaultPeriod = 0.3f;

float validPeriod(float period) {
    // A NaN period fails this test too and gets the default. The elastic curves divide by the
    // result, so it must not be 0.
    return period > 0 ? period : kDefaultPeriod;
}
}  // namespace

// ---- EasingAction ----------------------------------------------------------------------------

EasingAction::EasingAction(IntervalAction* inner)
    : IntervalAction(inner->getDuration()), inner_(inner) {}

void EasingAction::onStart() {
    IntervalAction::onStart();
    inner_->startWithTarget(getTarget());
}

void EasingAction::onStop(Node*) {
    inner_->stop();
}

void EasingAction::onAbandon() {
    abandonChild(inner_.get());
}

void EasingAction::onUpdate(float t) {
    // The curves return exactly 1 at t == 1, so a wrapped tween that tests for 1 still lands on
    // its exact end value.
    inner_->update(ease(t));
}

// ---- back ------------------------------------------------------------------------------------

EaseBackIn* EaseBackIn::create(IntervalAction* action) {
    assert(action && "easing of null");
    if (!action) return nullptr;
    return autoreleased(new EaseBackIn(action));
}
EaseBackIn* EaseBackIn::clone() const {
    return create(inner_->clone());
}
EasingAction* EaseBackIn::reverse() const {
    IntervalAction* r = inner_->reverse();
    // An inner action without a reverse is caught here, before create() would assert on the null.
    return r ? EaseBackOut::create(r) : nullptr;
}
float EaseBackIn::ease(float t) const {
    // (s + 1) - s is not exactly 1 in float: pin the end so the action lands on its target.
    if (t == 0 || t == 1) return t;
    const float s = kBackOvershoot;
    // Negative until t passes s / (s + 1), about 0.63: t = 0.5 gives 0.25 * (1.351 - 1.702), about
    // -0.088, a point behind the start.
    return t * t * ((s + 1) * t - s);
}

EaseBackOut* EaseBackOut::create(IntervalAction* action) {
    assert(action && "easing of null");
    if (!action) return nullptr;
    return autoreleased(new EaseBackOut(action));
}
EaseBackOut* EaseBackOut::clone() const {
    return create(inner_->clone());
}
EasingAction* EaseBackOut::reverse() const {
    IntervalAction* r = inner_->reverse();
    return r ? EaseBackIn::create(r) : nullptr;
}
float EaseBackOut::ease(float t) const {
    if (t == 0 || t == 1) return t;
    const float s = kBackOvershoot;
    const float u = t - 1;
    return u * u * ((s + 1) * u + s) + 1;
}

// ---- elastic ---------------------------------------------------------------------------------

EaseElasticIn* EaseElasticIn::create(IntervalAction* action, float period) {
    assert(action && "easing of null");
    if (!action) return nullptr;
    return autoreleased(new EaseElasticIn(action, validPeriod(period)));
}
EaseElasticIn* EaseElasticIn::clone() const {
    return create(inner_->clone(), period_);
}
EasingAction* EaseElasticIn::reverse() const {
    IntervalAction* r = inner_->reverse();
    return r ? EaseElasticOut::create(r, period_) : nullptr;
}
float EaseElasticIn::ease(float t) const {
    if (t == 0 || t == 1) return t;
    const float s = period_ / 4;
    const float u = t - 1;
    // The quarter-period shift s puts the sine at -1 when u = 0, so the curve rises to 1 at the
    // end.
    return -std::pow(2.0f, 10 * u) * std::sin((u - s) * kTwoPi / period_);
}

EaseElasticOut* EaseElasticOut::create(IntervalAction* action, float period) {
    assert(action && "easing of null");
    if (!action) return nullptr;
    return autoreleased(new EaseElasticOut(action, validPeriod(period)));
}
EaseElasticOut* EaseElasticOut::clone() const {
    return create(inner_->clone(), period_);
}
EasingAction* EaseElasticOut::reverse() const {
    IntervalAction* r = inner_->reverse();
    return r ? EaseElasticIn::create(r, period_) : nullptr;
}
float EaseElasticOut::ease(float t) const {
    if (t == 0 || t == 1) return t;
    const float s = period_ / 4;
    // At t = 1 the swing has only shrunk to 2^-10 of its size, not to 0, hence the pinned ends
    // above.
    return std::pow(2.0f, -10 * t) * std::sin((t - s) * kTwoPi / period_) + 1;
}

}  // namespace eng
