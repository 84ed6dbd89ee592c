// A fading trail behind a moving node: it samples its own position as it moves and draws the
// path as a strip that fades out toward the tail. Owned like any node, by its parent.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"

namespace eng {

/// The trail lies in the parent's space, where the node's position is: moving the streak adds
/// to the trail, and moving the parent carries the whole trail along.
class MotionStreak : public Node {
public:
    // ---- creation --------------------------------------------------------------------------
    /// A streak whose points fade out over `fadeSeconds`, that takes a new point once it is
    /// `minSegment` away from the last one, drawn `strokeWidth` wide (all lengths in the
    /// parent's units) in `color` (the node's colour) with the image `textureFile` stretched
    /// along it (empty: a solid strip; a missing file shows the texture cache's placeholder,
    /// with its one log line). Negative numbers count as 0. Autoreleased. Main thread.
    static MotionStreak* create(float fadeSeconds, float minSegment, float strokeWidth,
                                Color3B color, const std::string& textureFile);

    // ---- the trail -------------------------------------------------------------------------
    /// Forgets every point: the trail starts again at the next frame's position.
    void reset();
    /// Points kept now, oldest first (the head, where the node is, is drawn but not counted).
    int getPointCount() const { return static_cast<int>(points_.size()); }
    /// The `index`-th point in the parent's space; (0, 0) out of range.
    Vec2 getPoint(int index) const;

    /// The values given to create (negatives as 0).
    float getFadeTime() const { return fadeSeconds_; }
    float getMinSegment() const { return minSegment_; }
    float getStrokeWidth() const { return strokeWidth_; }
    /// Retained by the streak; null when drawn untextured.
    Texture* getTexture() const { return texture_.get(); }

    // ---- node hooks ------------------------------------------------------------------------
    const char* getTypeName() const override { return "MotionStreak"; }
    /// Does what every node does on entering, and starts the per-frame update.
    void onEnter() override;
    /// Ages the points, drops those older than the fade time, and samples the position.
    void update(float dt) override;
    /// The trail as one drawTriangles call (two triangles per segment).
    void draw(Renderer* renderer, const AffineTransform& toWorld,
              const DisplayedColor& color) override;

protected:
    ~MotionStreak() override;

private:
    struct Point {
        Vec2 pos;       // parent space
        float age = 0;  // seconds
    };

    float fadeSeconds_ = 0;
    float minSegment_ = 0;
    float strokeWidth_ = 0;
    RefPtr<Texture> texture_;    // retained, so that a purge of the cache leaves it alone
    std::vector<Point> points_;  // oldest first
    Vec2 lastSample_;
    bool sampled_ = false;          // a standing streak keeps no point alive: only movement adds
    std::vector<Vertex> vertices_;  // reused every draw
    std::vector<int> indices_;
};

}  // namespace eng
