/*
 * Turns playing time into a frame number and writes that frame's values to the nodes. A run begins
 * by finding the node of each track and noting its present value. Each step then computes a frame,
 * looks up the keys around it in every bound track, blends them or holds the earlier one, and
 * touches the node only when the result differs from the track's last write. Bindings are dropped
 * when the run stops or is abandoned.
 */
#include "engine/layout/Timeline.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace eng {
namespace {

// Steps of 1/60 s summed in float land a hair beside whole frames; a key this close counts as
// reached, so that a key on frame 60 shows on the 60th step.
constexpr double kFrameSlack = 1e-4;

// These hold a key's value until the next key instead of blending towards it.
bool isStepProperty(TimelineProperty p) {
    return p == TimelineProperty::Visible || p == TimelineProperty::Image;
}

// We may hold the last reference to a node the game has removed; letting go through the pool
// keeps its destruction out of the action manager's walk that is stopping us.
void releaseLater(RefPtr<Node>& node) {
    if (!node) return;
    node->retain();
    node->autorelease();
    node.reset();
}

void setSpriteImage(Sprite* sprite, const std::string& file) {
    sprite->setSpriteFrame(file.empty() ? nullptr : SpriteFrame::create(file, Rect{}));
}

}  // namespace

Timeline::Timeline(std::shared_ptr<const TimelineData> data) : data_(std::move(data)) {
    assert(data_ && "a timeline needs its key frames");
    // With asserts compiled out, null is swapped for empty data, since the other methods use data_
    // without a check.
    if (!data_) data_ = std::make_shared<const TimelineData>();
}

Timeline::~Timeline() {
    unbind();
}

Timeline* Timeline::create(std::shared_ptr<const TimelineData> data) {
    return autoreleased(new Timeline(std::move(data)));
}

Timeline* Timeline::clone() const {
    // Only the settings are copied: the clock starts at 0 and nothing is bound, so the copy binds
    // afresh when it is run itself.
    Timeline* copy = create(data_);
    copy->startFrame_ = startFrame_;
    copy->loop_ = loop_;
    return copy;
}

// ---- playing ---------------------------------------------------------------------------------

void Timeline::gotoFrameAndPlay(int startFrame, bool loop) {
    startFrame_ = std::clamp(startFrame, 0, data_->duration);
    loop_ = loop;
    elapsed_ = 0;
    frame_ = startFrame_;
    if (isRunning()) apply(startFrame_);
}

int Timeline::getCurrentFrame() const {
    return static_cast<int>(std::floor(frame_ + kFrameSlack));
}

bool Timeline::isDone() const {
    if (loop_) return false;
    // From frame 30 to 90 is 60 frames, so such a run lasts 1 second.
    double length = static_cast<double>(data_->duration - startFrame_) / kFramesPerSecond;
    return elapsed_ + kTimeSlack >= length;
}

double Timeline::frameAfter(double seconds) const {
    const double round = data_->duration - startFrame_;
    double frames = seconds * kFramesPerSecond;
    if (frames + kFrameSlack >= round) {
        if (!loop_) return data_->duration;
        // A loop that starts on the last frame has no length; it stays there, as fmod by 0 would
        // give NaN.
        if (round <= 0) return startFrame_;
        // With 60 frames to a round, 60.5 frames played gives 0.5 and exactly 60 gives 0. A sum
        // just short, such as 59.99995, would come out slightly negative, hence the max.
        frames = std::max(0.0, std::fmod(frames + kFrameSlack, round) - kFrameSlack);
    }
    return startFrame_ + frames;
}

// ---- running ---------------------------------------------------------------------------------

void Timeline::onStart() {
    elapsed_ = 0;
    // Binding reads the nodes' starting values, so it has to come before the first write.
    bind(getTarget());
    apply(startFrame_);
}

void Timeline::onStop(Node*) {
    unbind();
}

void Timeline::onAbandon() {
    unbind();
}

void Timeline::onStep(float dt) {
    elapsed_ += dt;
    apply(frameAfter(elapsed_));
}

void Timeline::onUpdate(float t) {
    double u = std::clamp(static_cast<double>(t), 0.0, 1.0);
    // From start frame 30 to duration 90, t = 0.5 gives frame 60. The clock in elapsed_ is left
    // alone.
    apply(startFrame_ + u * (data_->duration - startFrame_));
}

// ---- binding tracks to nodes -----------------------------------------------------------------

Node* Timeline::resolve(Node* root, const TimelineTrack& track) const {
    Node* node = root;
    // Takes the first matching child at each level and never goes back to try a sibling. An empty
    // path gives the root itself.
    for (const TimelinePathStep& step : track.path) {
        Node* next = nullptr;
        for (Node* child : node->getChildren()) {
            if (!step.name.empty() && child->getName() != step.name) continue;
            if (step.tag && child->getTag() != *step.tag) continue;
            next = child;
            break;
        }
        if (!next) return nullptr;
        node = next;
    }
    return node;
}

void Timeline::bind(Node* target) {
    unbind();
    bindings_.reserve(data_->tracks.size());
    for (const TimelineTrack& track : data_->tracks) {
        Node* node = resolve(target, track);
        Sprite* sprite = nullptr;
        const char* problem = nullptr;
        if (!node) {
            problem = "not found";
        } else if (track.property == TimelineProperty::Image) {
            sprite = dynamic_cast<Sprite*>(node);
            if (!sprite) problem = "has image keys but is not a sprite";
        }
        if (problem) {
            // A node may carry several tracks; one line per node and problem is enough.
            std::string report = std::string(problem) + '\n' + track.nodePath;
            if (std::find(reported_.begin(), reported_.end(), report) == reported_.end()) {
                reported_.push_back(std::move(report));
                logf("timeline \"%s\": node \"%s\" %s; its keys are skipped", data_->file.c_str(),
                     track.nodePath.c_str(), problem);
            }
            continue;
        }
        Binding b;
        b.track = &track;
        b.node = node;
        if (node != target) b.hold = node;
        b.sprite = sprite;
        // Frames before a track's first key show the value the node has now.
        switch (track.property) {
            case TimelineProperty::Position:
                b.baseX = node->getPositionX(), b.baseY = node->getPositionY();
                break;
            case TimelineProperty::Scale:
                b.baseX = node->getScaleX(), b.baseY = node->getScaleY();
                break;
            case TimelineProperty::Rotation:
                b.baseX = node->getRotation();
                break;
            case TimelineProperty::Opacity:
                b.baseX = node->getOpacity();
                break;
            case TimelineProperty::Visible:
                b.baseX = node->isVisible() ? 1 : 0;
                break;
            case TimelineProperty::Image:
                b.baseImage = sprite->getImageFile();
                break;
        }
        bindings_.push_back(std::move(b));
    }
}

void Timeline::unbind() {
    // The holds go to the pool before the clear, which would otherwise drop them on the spot.
    for (Binding& b : bindings_)
        releaseLater(b.hold);
    bindings_.clear();
}

// ---- putting a frame on the nodes ------------------------------------------------------------

void Timeline::apply(double frame) {
    frame_ = frame;
    for (Binding& b : bindings_)
        applyTrack(b, frame);
}

void Timeline::applyTrack(Binding& b, double frame) {
    // Keys must be sorted by frame for the search below. Of several on the same frame the last one
    // wins.
    const std::vector<TimelineKey>& keys = b.track->keys;
    const TimelineProperty property = b.track->property;
    // The last key at or before the frame.
    auto after = std::upper_bound(keys.begin(), keys.end(), frame + kFrameSlack,
                                  [](double f, const TimelineKey& k) { return f < k.frame; });

    if (property == TimelineProperty::Image) {
        const std::string& image = after == keys.begin() ? b.baseImage : (after - 1)->image;
        // The comparison is with this track's own last write, not with the node, so an image set
        // by other code stays until the track's image changes.
        if (b.written && image == b.lastImage) return;
        b.written = true;
        b.lastImage = image;
        setSpriteImage(b.sprite, image);
        return;
    }

    float x = b.baseX, y = b.baseY;
    if (after != keys.begin()) {
        const TimelineKey& from = *(after - 1);
        x = from.x, y = from.y;
        if (after != keys.end() && !isStepProperty(property)) {
            const TimelineKey& to = *after;
            // The search puts the two keys on different whole frames, so the divisor is at least
            // 1. Between keys at 30 and 60, frame 45 gives 0.5.
            double u = (frame - from.frame) / (to.frame - from.frame);
            // A key reached early through the slack gives a u just below 0.
            u = std::clamp(u, 0.0, 1.0);
            x = static_cast<float>(from.x + (to.x - from.x) * u);
            y = static_cast<float>(from.y + (to.y - from.y) * u);
        }
    }
    if (b.written && x == b.lastX && y == b.lastY) return;
    b.written = true;
    b.lastX = x, b.lastY = y;

    Node* node = b.node;
    switch (property) {
        case TimelineProperty::Position:
            node->setPosition(x, y);
            break;
        case TimelineProperty::Scale:
            node->setScale(x, y);
            break;
        case TimelineProperty::Rotation:
            node->setRotation(x);
            break;
        case TimelineProperty::Opacity:
            // Clamped before the cast, so 300 becomes 255 instead of wrapping to 44; 127.5 rounds
            // to 128.
            node->setOpacity(static_cast<uint8_t>(std::lround(std::clamp(x, 0.0f, 255.0f))));
            break;
        case TimelineProperty::Visible:
            node->setVisible(x != 0);
            break;
        case TimelineProperty::Image:
            break;
    }
}

}  // namespace eng
