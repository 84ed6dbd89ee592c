// The drawing backend's interface. Everything is drawn as textured triangles in world
// coordinates (origin bottom-left, y up); the backend maps them onto its target. Owned by the
// host; nodes draw through the pointer they are handed during a visit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"

namespace eng {

class Texture;

/// One corner of a triangle: world position, colour (opacity in alpha), texture coordinate
/// (0..1, origin at the top-left of the image).
struct Vertex {
    Vec2 position;
    Color4B color;
    Vec2 texCoord;
};

enum class BlendMode {
    Alpha,     // straight alpha: src * a + dst * (1 - a)
    Additive,  // src * a + dst
    None,      // overwrite
};

class Renderer {
public:
    virtual ~Renderer() = default;

    // ---- frame -----------------------------------------------------------------------------
    /// Starts a frame on the window (cleared to black).
    virtual void beginFrame() = 0;
    /// Ends the frame: presents it, and runs any screenshot asked for during the frame.
    virtual void endFrame() = 0;
    /// Size in pixels of what is being drawn now (the window, or the bound render target).
    virtual Size getTargetSize() const = 0;

    // ---- drawing ---------------------------------------------------------------------------
    /// Draws `indices.size() / 3` triangles. A null texture draws solid colour.
    virtual void drawTriangles(Texture* texture, const Vertex* vertices, int vertexCount,
                               const int* indices, int indexCount, BlendMode blend) = 0;
    /// Limits drawing to a world-space rectangle until the matching popClip (nested clips
    /// intersect).
    virtual void pushClip(const Rect& world) = 0;
    virtual void popClip() = 0;
};

}  // namespace eng
