// Tweens: actions that carry one property of a node (position, scale, rotation, opacity,
// colour) from its value at the start to a target over a duration, plus the empty Delay.
// Every create() returns an autoreleased action; the "To" forms aim at an absolute value and
// have no reverse (null), the "By" forms are relative and reverse to the opposite change.
#pragma once

#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/base/Geometry.h"

namespace eng {

// ---- position --------------------------------------------------------------------------------

class MoveTo : public IntervalAction {
public:
    /// Moves the target in a straight line to `position` (parent space) over `duration` seconds.
    static MoveTo* create(float duration, Vec2 position);
    MoveTo* clone() const override;
    /// Null: there is no way back to an unknown start.
    IntervalAction* reverse() const override { return nullptr; }

private:
    MoveTo(float duration, Vec2 position) : IntervalAction(duration), end_(position) {}
    void onStart() override;
    void onUpdate(float t) override;

    Vec2 end_;
    Vec2 start_;
};

class MoveBy : public IntervalAction {
public:
    /// Moves the target by `delta` points from where it is at the start, over `duration` s.
    static MoveBy* create(float duration, Vec2 delta);
    MoveBy* clone() const override;
    /// Moves by -delta.
    MoveBy* reverse() const override;

private:
    MoveBy(float duration, Vec2 delta) : IntervalAction(duration), delta_(delta) {}
    void onStart() override;
    void onUpdate(float t) override;

    Vec2 delta_;
    Vec2 start_;
};

class JumpBy : public IntervalAction {
public:
    /// Moves the target by `delta` while it makes `jumps` parabolic hops of `height` points:
    /// at progress t it is at start + delta * t, raised by height * 4 f (1 - f) with
    /// f = fract(t * jumps). It ends exactly at start + delta.
    static JumpBy* create(float duration, Vec2 delta, float height, int jumps);
    JumpBy* clone() const override;
    /// Jumps back by -delta with the same hops.
    JumpBy* reverse() const override;

private:
    JumpBy(float duration, Vec2 delta, float height, int jumps)
        : IntervalAction(duration), delta_(delta), height_(height), jumps_(jumps) {}
    void onStart() override;
    void onUpdate(float t) override;

    Vec2 delta_;
    float height_;
    int jumps_;
    Vec2 start_;
};

class JumpTo : public IntervalAction {
public:
    /// As JumpBy, towards the absolute `position`.
    static JumpTo* create(float duration, Vec2 position, float height, int jumps);
    JumpTo* clone() const override;
    /// Null: absolute.
    IntervalAction* reverse() const override { return nullptr; }

private:
    JumpTo(float duration, Vec2 position, float height, int jumps)
        : IntervalAction(duration), end_(position), height_(height), jumps_(jumps) {}
    void onStart() override;
    void onUpdate(float t) override;

    Vec2 end_;
    float height_;
    int jumps_;
    Vec2 start_;
};

// ---- scale -----------------------------------------------------------------------------------

class ScaleTo : public IntervalAction {
public:
    /// Scales the target to `scale` (both axes), or to `sx`, `sy`, over `duration` seconds.
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float sx, float sy);
    ScaleTo* clone() const override;
    /// Null: absolute.
    IntervalAction* reverse() const override { return nullptr; }

private:
    ScaleTo(float duration, float sx, float sy) : IntervalAction(duration), endX_(sx), endY_(sy) {}
    void onStart() override;
    void onUpdate(float t) override;

    float endX_, endY_;
    float startX_ = 1, startY_ = 1;
};

class ScaleBy : public IntervalAction {
public:
    /// Multiplies the target's scale by `factor` (both axes), or by `fx`, `fy`, over `duration`.
    static ScaleBy* create(float duration, float factor);
    static ScaleBy* create(float duration, float fx, float fy);
    ScaleBy* clone() const override;
    /// Scales by the inverse factors; null when a factor is 0 (a collapsed scale has no way
    /// back).
    ScaleBy* reverse() const override;

private:
    ScaleBy(float duration, float fx, float fy) : IntervalAction(duration), fx_(fx), fy_(fy) {}
    void onStart() override;
    void onUpdate(float t) override;

    float fx_, fy_;
    float startX_ = 1, startY_ = 1;
};

// ---- rotation --------------------------------------------------------------------------------

class RotateTo : public IntervalAction {
public:
    /// Turns the target to `degrees` (clockwise) the short way round: the turn is the
    /// difference normalised into (-180, 180], so half a turn goes clockwise. The rotation ends
    /// exactly at `degrees`.
    static RotateTo* create(float duration, float degrees);
    RotateTo* clone() const override;
    /// Null: absolute.
    IntervalAction* reverse() const override { return nullptr; }

private:
    RotateTo(float duration, float degrees) : IntervalAction(duration), end_(degrees) {}
    void onStart() override;
    void onUpdate(float t) override;

    float end_;
    float start_ = 0;
    float turn_ = 0;
};

class RotateBy : public IntervalAction {
public:
    /// Turns the target by `degrees` (clockwise; may exceed a full turn) over `duration` s.
    static RotateBy* create(float duration, float degrees);
    RotateBy* clone() const override;
    /// Turns by -degrees.
    RotateBy* reverse() const override;

private:
    RotateBy(float duration, float degrees) : IntervalAction(duration), turn_(degrees) {}
    void onStart() override;
    void onUpdate(float t) override;

    float turn_;
    float start_ = 0;
};

// ---- look ------------------------------------------------------------------------------------

class FadeTo : public IntervalAction {
public:
    /// Carries the target's opacity to `opacity` over `duration` seconds (values rounded to
    /// the nearest step).
    static FadeTo* create(float duration, uint8_t opacity);
    FadeTo* clone() const override;
    /// Null: absolute.
    FadeTo* reverse() const override { return nullptr; }

protected:
    FadeTo(float duration, uint8_t opacity) : IntervalAction(duration), end_(opacity) {}
    void onStart() override;
    void onUpdate(float t) override;

private:
    uint8_t end_;
    uint8_t start_ = 255;
};

class FadeIn : public FadeTo {
public:
    /// Fades the target to full opacity (255).
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
    /// A FadeOut of the same duration.
    FadeTo* reverse() const override;

private:
    explicit FadeIn(float duration) : FadeTo(duration, 255) {}
};

class FadeOut : public FadeTo {
public:
    /// Fades the target to transparent (0).
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
    /// A FadeIn of the same duration.
    FadeTo* reverse() const override;

private:
    explicit FadeOut(float duration) : FadeTo(duration, 0) {}
};

class TintTo : public IntervalAction {
public:
    /// Carries the target's colour to `color`, channel by channel, over `duration` seconds.
    static TintTo* create(float duration, Color3B color);
    TintTo* clone() const override;
    /// Null: absolute.
    IntervalAction* reverse() const override { return nullptr; }

private:
    TintTo(float duration, Color3B color) : IntervalAction(duration), end_(color) {}
    void onStart() override;
    void onUpdate(float t) override;

    Color3B end_;
    Color3B start_;
};

// ---- time ------------------------------------------------------------------------------------

class Delay : public IntervalAction {
public:
    /// Does nothing for `duration` seconds: the pause between the steps of a sequence.
    static Delay* create(float duration);
    Delay* clone() const override;
    /// Another delay of the same length.
    Delay* reverse() const override { return clone(); }

private:
    explicit Delay(float duration) : IntervalAction(duration) {}
    void onUpdate(float) override {}
};

}  // namespace eng
