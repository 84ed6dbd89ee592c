/*
 * Moves one property of a node from a captured start to an end. Starting a tween reads the
 * property from the target, and each update computes the value afresh from that start and the
 * progress, never from the previous frame, so rounding does not build up and progress may jump or
 * run backwards. It also means that a change made to the same property by other code during the
 * run is overwritten at the next update. Copies and reversed actions are built from the parameters
 * alone and read their own start when they run.
 */
#include "engine/actions/IntervalActions.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Node.h"

namespace eng {

namespace {
// At t == 1 the end value itself, not start + (end - start), which can be off by a rounding.
float lerp(float from, float to, float t) {
    // The exact comparison relies on the last update passing 1 itself, not a value close to it.
    return t == 1 ? to : from + (to - from) * t;
}
Vec2 lerp(Vec2 from, Vec2 to, float t) {
    return t == 1 ? to : from + (to - from) * t;
}
uint8_t lerp(uint8_t from, uint8_t to, float t) {
    // Easing can overshoot: clamp before narrowing, an out-of-range float-to-int is undefined.
    float v = lerp(static_cast<float>(from), static_cast<float>(to), t);
    // Rounds to nearest rather than truncating: 0 to 255 at t = 0.5 is 127.5 and gives 128. An
    // eased t of 1.088 would give about 277 and is held at 255.
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

// Height above the straight path at progress t. The fraction f runs from 0 to 1 within each hop
// and 4 f (1 - f) peaks at 1 in its middle: with 2 jumps, t = 0.25 gives f = 0.5 and the full
// height. At t = 1 the product is a whole number, so f is 0 and the node is back on the path. Zero
// jumps give no hop at all.
float hop(float t, float height, int jumps) {
    float f = std::fmod(t * static_cast<float>(jumps), 1.0f);
    return height * 4 * f * (1 - f);
}
}  // namespace

// ---- MoveTo / MoveBy -------------------------------------------------------------------------

MoveTo* MoveTo::create(float duration, Vec2 position) {
    return autoreleased(new MoveTo(duration, position));
}
MoveTo* MoveTo::clone() const {
    return create(getDuration(), end_);
}
void MoveTo::onStart() {
    IntervalAction::onStart();
    // Read at the start of the run, not in create(), so a tween later in a sequence sets off from
    // where the earlier ones left the node.
    start_ = getTarget()->getPosition();
}
void MoveTo::onUpdate(float t) {
    getTarget()->setPosition(lerp(start_, end_, t));
}

MoveBy* MoveBy::create(float duration, Vec2 delta) {
    return autoreleased(new MoveBy(duration, delta));
}
MoveBy* MoveBy::clone() const {
    return create(getDuration(), delta_);
}
MoveBy* MoveBy::reverse() const {
    return create(getDuration(), -delta_);
}
void MoveBy::onStart() {
    IntervalAction::onStart();
    start_ = getTarget()->getPosition();
}
void MoveBy::onUpdate(float t) {
    // Two of these running together on one node do not add up: each writes its own start plus its
    // share of delta, and the later write wins.
    getTarget()->setPosition(start_ + delta_ * t);
}

// ---- JumpBy / JumpTo -------------------------------------------------------------------------

JumpBy* JumpBy::create(float duration, Vec2 delta, float height, int jumps) {
    return autoreleased(new JumpBy(duration, delta, height, jumps));
}
JumpBy* JumpBy::clone() const {
    return create(getDuration(), delta_, height_, jumps_);
}
JumpBy* JumpBy::reverse() const {
    // Only the displacement is negated; the height keeps its sign, so the way back hops upwards as
    // well.
    return create(getDuration(), -delta_, height_, jumps_);
}
void JumpBy::onStart() {
    IntervalAction::onStart();
    start_ = getTarget()->getPosition();
}
void JumpBy::onUpdate(float t) {
    getTarget()->setPosition(start_ + delta_ * t + Vec2{0, hop(t, height_, jumps_)});
}

JumpTo* JumpTo::create(float duration, Vec2 position, float height, int jumps) {
    return autoreleased(new JumpTo(duration, position, height, jumps));
}
JumpTo* JumpTo::clone() const {
    return create(getDuration(), end_, height_, jumps_);
}
void JumpTo::onStart() {
    IntervalAction::onStart();
    start_ = getTarget()->getPosition();
}
void JumpTo::onUpdate(float t) {
    // The hop is 0 at t = 1, so adding it does not disturb the exact end value from lerp().
    getTarget()->setPosition(lerp(start_, end_, t) + Vec2{0, hop(t, height_, jumps_)});
}

// ---- ScaleTo / ScaleBy -----------------------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}
ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
    return autoreleased(new ScaleTo(duration, sx, sy));
}
ScaleTo* ScaleTo::clone() const {
    return create(getDuration(), endX_, endY_);
}
void ScaleTo::onStart() {
    IntervalAction::onStart();
    startX_ = getTarget()->getScaleX();
    startY_ = getTarget()->getScaleY();
}
void ScaleTo::onUpdate(float t) {
    getTarget()->setScale(lerp(startX_, endX_, t), lerp(startY_, endY_, t));
}

ScaleBy* ScaleBy::create(float duration, float factor) {
    return create(duration, factor, factor);
}
ScaleBy* ScaleBy::create(float duration, float fx, float fy) {
    return autoreleased(new ScaleBy(duration, fx, fy));
}
ScaleBy* ScaleBy::clone() const {
    return create(getDuration(), fx_, fy_);
}
ScaleBy* ScaleBy::reverse() const {
    // A factor of 0 would make the division below yield infinity. Otherwise factors 2 and 0.5
    // reverse to 0.5 and 2.
    if (fx_ == 0 || fy_ == 0) return nullptr;
    return create(getDuration(), 1 / fx_, 1 / fy_);
}
void ScaleBy::onStart() {
    IntervalAction::onStart();
    startX_ = getTarget()->getScaleX();
    startY_ = getTarget()->getScaleY();
}
void ScaleBy::onUpdate(float t) {
    // The end is the captured start times the factor, so a scale of 1.5 with factor 2 passes 2.25
    // halfway and ends at 3.
    getTarget()->setScale(lerp(startX_, startX_ * fx_, t), lerp(startY_, startY_ * fy_, t));
}

// ---- RotateTo / RotateBy ---------------------------------------------------------------------

RotateTo* RotateTo::create(float duration, float degrees) {
    return autoreleased(new RotateTo(duration, degrees));
}
RotateTo* RotateTo::clone() const {
    return create(getDuration(), end_);
}
void RotateTo::onStart() {
    IntervalAction::onStart();
    start_ = getTarget()->getRotation();
    // The remainder keeps the sign of the difference, so one correction of 360 is enough to reach
    // the short way round. From 350 to 10 the difference is -340, which becomes +20; from 10 to
    // 350 it is 340, which becomes -20. A remainder of exactly -180 becomes 180.
    float turn = std::fmod(end_ - start_, 360.0f);  // (-360, 360)
    if (turn > 180) turn -= 360;
    if (turn <= -180) turn += 360;
    turn_ = turn;
}
void RotateTo::onUpdate(float t) {
    // The last frame shows the angle asked for, not start + turn (which may be 360 off).
    getTarget()->setRotation(t == 1 ? end_ : start_ + turn_ * t);
}

RotateBy* RotateBy::create(float duration, float degrees) {
    return autoreleased(new RotateBy(duration, degrees));
}
RotateBy* RotateBy::clone() const {
    return create(getDuration(), turn_);
}
RotateBy* RotateBy::reverse() const {
    return create(getDuration(), -turn_);
}
void RotateBy::onStart() {
    IntervalAction::onStart();
    start_ = getTarget()->getRotation();
}
void RotateBy::onUpdate(float t) {
    // The turn is not reduced, so 720 degrees really makes two full turns and leaves the rotation
    // 720 higher than it began.
    getTarget()->setRotation(start_ + turn_ * t);
}

// ---- FadeTo / FadeIn / FadeOut / TintTo ------------------------------------------------------

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    return autoreleased(new FadeTo(duration, opacity));
}
FadeTo* FadeTo::clone() const {
    return create(getDuration(), end_);
}
void FadeTo::onStart() {
    IntervalAction::onStart();
    // The fade begins at the current opacity, for FadeIn and FadeOut too: a FadeIn on a node
    // already at 255 shows no change, so the node has to be made transparent beforehand.
    start_ = getTarget()->getOpacity();
}
void FadeTo::onUpdate(float t) {
    getTarget()->setOpacity(lerp(start_, end_, t));
}

FadeIn* FadeIn::create(float duration) {
    return autoreleased(new FadeIn(duration));
}
FadeIn* FadeIn::clone() const {
    // Overridden to keep the type: the clone() inherited from FadeTo would return a plain FadeTo,
    // whose reverse() is null.
    return create(getDuration());
}
FadeTo* FadeIn::reverse() const {
    return FadeOut::create(getDuration());
}

FadeOut* FadeOut::create(float duration) {
    return autoreleased(new FadeOut(duration));
}
FadeOut* FadeOut::clone() const {
    return create(getDuration());
}
FadeTo* FadeOut::reverse() const {
    return FadeIn::create(getDuration());
}

TintTo* TintTo::create(float duration, Color3B color) {
    return autoreleased(new TintTo(duration, color));
}
TintTo* TintTo::clone() const {
    return create(getDuration(), end_);
}
void TintTo::onStart() {
    IntervalAction::onStart();
    start_ = getTarget()->getColor();
}
void TintTo::onUpdate(float t) {
    // The channels are interpolated and rounded independently of each other, all with the same t.
    getTarget()->setColor(
        {lerp(start_.r, end_.r, t), lerp(start_.g, end_.g, t), lerp(start_.b, end_.b, t)});
}

// ---- Delay -----------------------------------------------------------------------------------

Delay* Delay::create(float duration) {
    // Only the duration matters here: the update is empty and the target is left alone, so a delay
    // just takes up time.
    return autoreleased(new Delay(duration));
}
Delay* Delay::clone() const {
    return create(getDuration());
}

}  // namespace eng
