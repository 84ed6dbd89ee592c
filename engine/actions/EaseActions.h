// Easing: wrappers that run an interval action along a curve instead of at an even pace. The
// wrapped action is retained and sees the eased progress, which may leave [0, 1] (overshoot);
// tweens follow it, composites only move forward (see CompositeActions.h). Every create()
// returns an autoreleased action, or null when the wrapped action is null (asserted).
#pragma once

#include "engine/actions/Action.h"

namespace eng {

/// What the easings share: the wrapped action and its duration.
class EasingAction : public IntervalAction {
public:
    EasingAction* clone() const override = 0;
    EasingAction* reverse() const override = 0;

protected:
    explicit EasingAction(IntervalAction* inner);
    /// The curve: progress in, eased progress out; 0 and 1 map to themselves.
    virtual float ease(float t) const = 0;

    void onStart() override;
    void onStop(Node* target) override;
    void onAbandon() override;
    void onUpdate(float t) override;

    RefPtr<IntervalAction> inner_;
};

class EaseBackIn : public EasingAction {
public:
    /// Pulls back a little before going: t*t*((s+1)*t - s) with overshoot s = 1.70158.
    static EaseBackIn* create(IntervalAction* action);
    EaseBackIn* clone() const override;
    /// An EaseBackOut of the reversed action; null if that has no reverse.
    EasingAction* reverse() const override;

private:
    explicit EaseBackIn(IntervalAction* inner) : EasingAction(inner) {}
    float ease(float t) const override;
};

class EaseBackOut : public EasingAction {
public:
    /// Overshoots a little and settles: with u = t - 1, u*u*((s+1)*u + s) + 1, s = 1.70158.
    static EaseBackOut* create(IntervalAction* action);
    EaseBackOut* clone() const override;
    /// An EaseBackIn of the reversed action; null if that has no reverse.
    EasingAction* reverse() const override;

private:
    explicit EaseBackOut(IntervalAction* inner) : EasingAction(inner) {}
    float ease(float t) const override;
};

class EaseElasticIn : public EasingAction {
public:
    /// Winds up in growing swings before going: with u = t - 1 and s = period / 4,
    /// -2^(10 u) * sin((u - s) * 2 pi / period). `period` is in units of progress; one of 0 or
    /// less counts as 0.3.
    static EaseElasticIn* create(IntervalAction* action, float period = 0.3f);
    EaseElasticIn* clone() const override;
    /// An EaseElasticOut of the reversed action with the same period; null if that has no
    /// reverse.
    EasingAction* reverse() const override;

private:
    EaseElasticIn(IntervalAction* inner, float period) : EasingAction(inner), period_(period) {}
    float ease(float t) const override;

    float period_;
};

class EaseElasticOut : public EasingAction {
public:
    /// Arrives and swings out around the end: 2^(-10 t) * sin((t - s) * 2 pi / period) + 1,
    /// s = period / 4.
    static EaseElasticOut* create(IntervalAction* action, float period = 0.3f);
    EaseElasticOut* clone() const override;
    /// An EaseElasticIn of the reversed action with the same period; null if that has no
    /// reverse.
    EasingAction* reverse() const override;

private:
    EaseElasticOut(IntervalAction* inner, float period) : EasingAction(inner), period_(period) {}
    float ease(float t) const override;

    float period_;
};

}  // namespace eng
