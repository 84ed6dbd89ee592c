// The drawing backend's interface. Everything is drawn as textured triangles in world
// coordinates (origin bottom-left, y up); the backend maps them onto its target. Owned by the
// host; nodes draw through the pointer they are handed during a visit.
#pragma once

#include <cstdint>
#include <functional>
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

    // The rest has harmless defaults so that recording test doubles need not implement it.

    // ---- render targets --------------------------------------------------------------------
    /// Draws into `target` (not owned; it must outlive the matching pop) until
    /// popRenderTarget: world (0, 0) is the texture's bottom-left pixel. Targets stack. The
    /// texture keeps what it held. Returns false when this backend cannot draw into textures.
    /// Works inside and outside a frame. Main thread.
    virtual bool pushRenderTarget(Texture* /*target*/) { return false; }
    /// Stops drawing into the top target and copies what was drawn into its pixels (straight
    /// alpha), then draws into the previous target (or the window) again.
    virtual void popRenderTarget() {}
    /// Fills the current target (the window, or the bound texture) with `color`, ignoring clips.
    virtual void clear(Color4B /*color*/) {}

    // ---- reading back ----------------------------------------------------------------------
    /// The pixels of `world` (whole pixels of the current target, clipped to it), 4 bytes each,
    /// rows from the top down. Empty when nothing can be read.
    virtual std::vector<uint8_t> readPixels(const Rect& /*world*/) { return {}; }
    /// Told whether a screenshot was written; on false, `error` names the file and the reason.
    using ScreenshotDone = std::function<void(bool written, const std::string& error)>;
    /// Writes the window's frame to `path` as PNG when the frame being drawn (or the next one)
    /// ends, whole or not at all, then emits trace "png" {path}. A failed write gives one log
    /// line, or goes to `done` when given (called either way).
    virtual void requestScreenshot(const std::string& /*path*/, ScreenshotDone /*done*/ = {}) {}
    /// Runs `work` when the current (or next) frame ends, after the screenshots.
    virtual void runAtEndOfFrame(std::function<void()> work) { work(); }
    /// Which backend draws ("opengl", "software", ...).
    virtual std::string getBackendName() const { return "none"; }
};

}  // namespace eng
