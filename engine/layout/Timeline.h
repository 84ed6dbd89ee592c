// Plays a layout's timeline: key frames of position, scale, rotation, opacity, visibility and
// sprite image on the named nodes of the tree it runs on. Made by LayoutReader::loadTimeline and
// run on the layout's root; the action manager owns it while it runs. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/base/Ref.h"
#include "engine/layout/TimelineData.h"

namespace eng {

class Sprite;

class Timeline : public Action {
public:
    /// Frames per second of every timeline.
    static constexpr int kFramesPerSecond = 60;

    /// An autoreleased timeline over `data` (shared, never changed), set to play from frame 0
    /// once. Null `data` is a programming error (asserted) and plays an empty timeline.
    static Timeline* create(std::shared_ptr<const TimelineData> data);

    // ---- playing ---------------------------------------------------------------------------
    /// Plays from `startFrame` (brought into 0..duration), looping or once. On a running
    /// timeline it restarts the clock and puts the start frame on the nodes at once; otherwise
    /// it sets how the next run plays. The frame t seconds later is startFrame + 60 t; a loop
    /// wraps from the duration back to startFrame, a one-shot ends on the last frame and the
    /// nodes hold it.
    void gotoFrameAndPlay(int startFrame, bool loop);
    /// Length in frames at 60 fps; the last frame is this number.
    int getDuration() const { return data_->duration; }
    /// The frame last put on the nodes (whole frames), or the start frame before the run.
    int getCurrentFrame() const;
    int getStartFrame() const { return startFrame_; }
    bool isLooping() const { return loop_; }

    // ---- Action ----------------------------------------------------------------------------
    /// A fresh copy over the same key frames, with the same start frame and loop flag.
    Timeline* clone() const override;
    /// Null: key frames are not played backwards.
    Action* reverse() const override { return nullptr; }
    /// A one-shot is done on reaching its last frame; a loop never is.
    bool isDone() const override;

protected:
    ~Timeline() override;

private:
    // A track bound to the node it animates, with what it last wrote there.
    struct Binding {
        const TimelineTrack* track = nullptr;
        Node* node = nullptr;  // the target (not owned) or `hold`
        RefPtr<Node> hold;     // descendants are held, so that a node the game removes stays safe
        Sprite* sprite = nullptr;    // image tracks only
        float baseX = 0, baseY = 0;  // the node's value at the start, before the first key
        std::string baseImage;
        bool written = false;
        float lastX = 0, lastY = 0;
        std::string lastImage;
    };

    explicit Timeline(std::shared_ptr<const TimelineData> data);

    void onStart() override;
    void onStop(Node* target) override;
    void onAbandon() override;
    void onStep(float dt) override;
    /// t from 0 to 1 spans the start frame to the last frame.
    void onUpdate(float t) override;

    void bind(Node* target);
    void unbind();
    Node* resolve(Node* root, const TimelineTrack& track) const;
    double frameAfter(double seconds) const;
    void apply(double frame);
    void applyTrack(Binding& b, double frame);

    std::shared_ptr<const TimelineData> data_;
    int startFrame_ = 0;
    bool loop_ = false;
    double elapsed_ = 0;  // seconds since the (re)start
    double frame_ = 0;    // the frame last applied
    std::vector<Binding> bindings_;
    std::vector<std::string> reported_;  // node paths already logged as missing or unfit
};

}  // namespace eng
