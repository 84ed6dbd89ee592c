#include "engine/widgets/MotionStreak.h"

#include <algorithm>

#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace eng {
namespace {
// One point per frame at most; this bounds a streak with a very long fade time.
constexpr std::size_t kMaxPoints = 4096;
// As for particles: sums of 1/60 s steps must reach the fade time on the frame they should.
constexpr float kTimeSlack = 1e-5f;
}  // namespace

MotionStreak::~MotionStreak() = default;

MotionStreak* MotionStreak::create(float fadeSeconds, float minSegment, float strokeWidth,
                                   Color3B color, const std::string& textureFile) {
    auto* streak = new MotionStreak();
    // Written so that NaN also lands on 0.
    streak->fadeSeconds_ = fadeSeconds > 0 ? fadeSeconds : 0;
    streak->minSegment_ = minSegment > 0 ? minSegment : 0;
    streak->strokeWidth_ = strokeWidth > 0 ? strokeWidth : 0;
    streak->setColor(color);
    if (!textureFile.empty()) streak->texture_ = TextureCache::getInstance().addImage(textureFile);
    streak->autorelease();
    return streak;
}

void MotionStreak::reset() {
    points_.clear();
    sampled_ = false;
}

Vec2 MotionStreak::getPoint(int index) const {
    if (index < 0 || index >= getPointCount()) return {};
    return points_[static_cast<std::size_t>(index)].pos;
}

void MotionStreak::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void MotionStreak::update(float dt) {
    // Compacts in place, oldest first.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        Point p = points_[i];
        p.age += dt;
        if (p.age + kTimeSlack >= fadeSeconds_) continue;
        points_[kept++] = p;
    }
    points_.resize(kept);

    Vec2 here = getPosition();
    if (sampled_ && here.distance(lastSample_) < minSegment_) return;
    sampled_ = true;
    lastSample_ = here;
    if (fadeSeconds_ <= 0) return;
    if (points_.size() == kMaxPoints) points_.erase(points_.begin());
    points_.push_back({here, 0});
}

void MotionStreak::draw(Renderer* renderer, const AffineTransform& toWorld,
                        const DisplayedColor& color) {
    if (!renderer || points_.empty() || fadeSeconds_ <= 0) return;
    // The head joins the trail to where the node is now, between samples.
    Point head{getPosition(), 0};
    std::size_t n = points_.size() + (head.pos != points_.back().pos ? 1 : 0);
    if (n < 2) return;
    auto path = [&](std::size_t i) -> const Point& {
        return i < points_.size() ? points_[i] : head;
    };

    // A streak scaled to nothing hides its trail, like any node scaled to nothing.
    AffineTransform toParent = nodeToParentTransform();
    if (toParent.a * toParent.d - toParent.b * toParent.c == 0) return;
    AffineTransform parentToTarget = toWorld * toParent.inverse();
    vertices_.resize(n * 2);
    float half = strokeWidth_ / 2;
    Vec2 lastNormal{0, half};
    for (std::size_t i = 0; i < n; ++i) {
        // The strip turns with the path: each point is pushed out along the normal of the line
        // through its neighbours.
        Vec2 along = path(std::min(i + 1, n - 1)).pos - path(i == 0 ? 0 : i - 1).pos;
        float length = along.length();
        Vec2 normal = length > 0 ? Vec2{-along.y, along.x} * (half / length) : lastNormal;
        lastNormal = normal;
        float life = 1 - path(i).age / fadeSeconds_;
        float alpha = std::clamp(life, 0.0f, 1.0f) * color.opacity;
        Color4B c{color.color.r, color.color.g, color.color.b, static_cast<uint8_t>(alpha)};
        float u = static_cast<float>(i) / static_cast<float>(n - 1);
        vertices_[i * 2] = {parentToTarget.apply(path(i).pos + normal), c, {u, 0}};
        vertices_[i * 2 + 1] = {parentToTarget.apply(path(i).pos - normal), c, {u, 1}};
    }
    indices_.resize((n - 1) * 6);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        int v = static_cast<int>(i * 2);
        int* idx = &indices_[i * 6];
        idx[0] = v, idx[1] = v + 1, idx[2] = v + 2;
        idx[3] = v + 1, idx[4] = v + 3, idx[5] = v + 2;
    }
    renderer->drawTriangles(texture_.get(), vertices_.data(), static_cast<int>(vertices_.size()),
                            indices_.data(), static_cast<int>(indices_.size()), BlendMode::Alpha);
}

}  // namespace eng
