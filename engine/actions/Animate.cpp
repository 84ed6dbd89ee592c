/*
 * Turns a position in time into an index in a list of sprite frames and puts that frame on the
 * target sprite. Steps and direct updates both end in `advanceTo`, which works in seconds.
 * `onStart` must come first: it decides whether the target can be drawn on, remembers the frame to
 * restore and clears the record of what was last shown.
 */
#include "engine/actions/Animate.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

namespace eng {

// ---- FrameAnimation --------------------------------------------------------------------------

FrameAnimation* FrameAnimation::create(const std::vector<SpriteFrame*>& frames, float delayPerFrame,
                                       unsigned loops) {
    std::vector<RefPtr<SpriteFrame>> kept;
    kept.reserve(frames.size());
    for (SpriteFrame* f : frames)
        if (f) kept.emplace_back(f);
    // A negative delay becomes 0 and a loop count of 0 becomes 1, so the total duration is never
    // negative.
    auto* animation =
        new FrameAnimation(std::move(kept), std::max(0.0f, delayPerFrame), std::max(1u, loops));
    animation->autorelease();
    return animation;
}

FrameAnimation::~FrameAnimation() = default;

FrameAnimation* FrameAnimation::clone() const {
    auto* copy = new FrameAnimation(frames_, delayPerFrame_, loops_);
    // The constructor doesn't take this flag, so it has to be carried over separately.
    copy->restoreOriginalFrame_ = restoreOriginalFrame_;
    copy->autorelease();
    return copy;
}

float FrameAnimation::getTotalDuration() const {
    return static_cast<float>(frames_.size()) * delayPerFrame_ * static_cast<float>(loops_);
}

// ---- Animate ---------------------------------------------------------------------------------

Animate* Animate::create(FrameAnimation* animation) {
    assert(animation && "Animate of null");
    if (!animation) return nullptr;
    return autoreleased(new Animate(animation));
}

Animate::Animate(FrameAnimation* animation)
    : IntervalAction(animation->getTotalDuration()), animation_(animation) {}

Animate* Animate::clone() const {
    return create(animation_->clone());
}

Animate* Animate::reverse() const {
    const auto& frames = animation_->getFrames();
    std::vector<SpriteFrame*> backwards;
    backwards.reserve(frames.size());
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        backwards.push_back(it->get());
    // Reversing the list once is enough for all loops: A B played twice is A B A B, and backwards
    // that is B A B A.
    FrameAnimation* reversed =
        FrameAnimation::create(backwards, animation_->getDelayPerFrame(), animation_->getLoops());
    reversed->setRestoreOriginalFrame(animation_->getRestoreOriginalFrame());
    return create(reversed);
}

void Animate::onStart() {
    IntervalAction::onStart();
    auto* sprite = dynamic_cast<Sprite*>(getTarget());
    assert(sprite && "Animate runs on sprites only");
    if (!sprite) logf("Animate: target \"%s\" is not a sprite", getTarget()->getName().c_str());
    onSprite_ = sprite != nullptr;
    // Holding a reference keeps the original frame alive while the sprite shows others.
    original_ = sprite ? sprite->getSpriteFrame() : nullptr;
    // No index equals -1, so the first update of each run sets a frame even if the previous run
    // ended on the same one.
    shown_ = -1;
}

void Animate::onStop(Node* target) {
    // `onSprite_` is what makes the cast valid; on any other node nothing was changed, so nothing
    // is restored.
    if (onSprite_ && animation_->getRestoreOriginalFrame())
        static_cast<Sprite*>(target)->setSpriteFrame(original_.get());
    original_.reset();
}

void Animate::onAbandon() {
    original_.reset();
}

void Animate::onUpdate(float t) {
    // Easing may overshoot: values past 1 hold the end and values below 0 hold the start.
    advanceTo(t >= 1 ? duration_ : std::max(0.0, t * duration_));
}

void Animate::advanceTo(double seconds) {
    const auto& frames = animation_->getFrames();
    if (!onSprite_ || frames.empty()) return;
    const long count = static_cast<long>(frames.size());
    const long total = count * static_cast<long>(animation_->getLoops());
    const double delay = animation_->getDelayPerFrame();
    // Frame boundaries fall on whole frames of the clock: allow the same slack as for ends.
    long index = count - 1;
    // With 4 frames of 0.25 s and 2 loops, `total` is 8: at 1.25 s the position is 5, which shows
    // frame 1 of the second loop. At 2 s the position is 8, so the last frame stays instead of
    // wrapping to frame 0. A delay of 0 goes straight to the last frame. The comparison is made in
    // double, before the cast, so a huge position is never converted to `long`.
    if (delay > 0) {
        double position = std::floor((seconds + kTimeSlack) / delay);
        if (position < static_cast<double>(total))
            index = static_cast<long>(std::max(0.0, position)) % count;
    }
    if (index == shown_) return;
    shown_ = index;
    static_cast<Sprite*>(getTarget())
        ->setSpriteFrame(frames[static_cast<std::size_t>(index)].get());
}

}  // namespace eng
