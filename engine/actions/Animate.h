// Frame animation: a FrameAnimation lists sprite frames and their timing (shared, reference
// counted; it retains its frames), and the Animate action shows them on a Sprite in turn.
#pragma once

#include <vector>

#include "engine/actions/Action.h"
#include "engine/base/Ref.h"
#include "engine/scene/SpriteFrame.h"

namespace eng {

class FrameAnimation : public Ref {
public:
    /// Shows `frames` (retained; null entries skipped) `delayPerFrame` seconds each, `loops`
    /// times over (at least once). Returns an autoreleased animation.
    static FrameAnimation* create(const std::vector<SpriteFrame*>& frames, float delayPerFrame,
                                  unsigned loops = 1);
    /// A copy with the same frames and settings.
    FrameAnimation* clone() const;

    // ---- settings --------------------------------------------------------------------------
    const std::vector<RefPtr<SpriteFrame>>& getFrames() const { return frames_; }
    float getDelayPerFrame() const { return delayPerFrame_; }
    unsigned getLoops() const { return loops_; }
    /// frames * delay * loops, in seconds.
    float getTotalDuration() const;
    /// When on, a sprite goes back to the frame it had before the animation started once the
    /// animation stops, whether it ended or was stopped early. Off by default.
    bool getRestoreOriginalFrame() const { return restoreOriginalFrame_; }
    void setRestoreOriginalFrame(bool on) { restoreOriginalFrame_ = on; }

private:
    FrameAnimation(std::vector<RefPtr<SpriteFrame>> frames, float delayPerFrame, unsigned loops)
        : frames_(std::move(frames)), delayPerFrame_(delayPerFrame), loops_(loops) {}
    ~FrameAnimation() override;

    std::vector<RefPtr<SpriteFrame>> frames_;
    float delayPerFrame_;
    unsigned loops_;
    bool restoreOriginalFrame_ = false;
};

class Animate : public IntervalAction {
public:
    /// Plays `animation` (retained) on the target, which must be a Sprite (asserted; on any
    /// other node the action only takes its time). Frame i shows from i * delay on; the last
    /// frame stays at the end unless the original frame is restored. Null when `animation` is
    /// null (asserted).
    static Animate* create(FrameAnimation* animation);
    /// Plays a copy of the animation.
    Animate* clone() const override;
    /// The frames in reverse order, same timing.
    Animate* reverse() const override;
    FrameAnimation* getAnimation() const { return animation_.get(); }

private:
    explicit Animate(FrameAnimation* animation);
    void onStart() override;
    void onStop(Node* target) override;
    void onAbandon() override;
    void onUpdate(float t) override;
    void advanceTo(double seconds) override;

    RefPtr<FrameAnimation> animation_;
    RefPtr<SpriteFrame> original_;  // the sprite's frame at the start, for restoring
    bool onSprite_ = false;
    long shown_ = -1;  // index of the frame last shown in this run
};

}  // namespace eng
