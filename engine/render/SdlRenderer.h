// The drawing backend over SDL2's renderer: OpenGL on a window or headless (SDL's offscreen
// video driver with Mesa), SDL's software renderer where no GL exists. Owned by the host, which
// hands it to the director; textures may outlive it and it may outlive textures. Main thread.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace eng {

class BandRedraw;
class FrameDiff;
class SoftwareCompositor;
struct SoftwareSource;

class SdlRenderer final : public Renderer, public TextureBackend {
public:
    // ---- making ----------------------------------------------------------------------------
    /// A renderer drawing into a hidden `size` window of SDL's offscreen video driver through
    /// OpenGL (Mesa's llvmpipe needs no display). With `preferGl` false: SDL's software
    /// renderer on an RGBA surface; it is also the fallback when no GL context can be made, and
    /// then one log line says so. Starts SDL's video subsystem as needed (it and the GL library
    /// then stay loaded for the life of the process). Frames are not presented: they stay
    /// readable after endFrame. Null only when neither works (one log line). Main thread.
    static std::unique_ptr<SdlRenderer> createHeadless(Size size, bool preferGl = true);
    /// A renderer for the host's `window` (not owned; it must outlive the renderer), OpenGL
    /// first, then whatever SDL offers (one log line then). endFrame presents. Null with one
    /// log line when none can be made. Main thread. The window's frame keeps the window's size
    /// at creation (resizing scales it, letterboxed); `picture`, when given, is the part of it
    /// at its top-left that world coordinates fill: what lies below it is drawn at negative y
    /// (the host's strip outside the game's picture), and screenshots hold the picture only.
    static std::unique_ptr<SdlRenderer> createForWindow(SDL_Window* window, Size picture = {});
    ~SdlRenderer() override;

    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // ---- what it is ------------------------------------------------------------------------
    /// SDL's name of the backend in use ("opengl", "software", ...).
    std::string getBackendName() const override;
    /// True when drawing goes through OpenGL.
    bool isGl() const { return gl_; }
    /// Size of the window's frame in pixels.
    Size getWindowSize() const;
    /// On SDL's software renderer, sprite quads that sit square to the target are copied as
    /// blits (an opaque image at full opacity without blending), and turned ones, or tinted ones
    /// shown pixel for texel, are sampled by our own loop; off, every quad goes to SDL as
    /// triangles. On by default; tests and
    /// benchmarks turn it off to compare. No effect on OpenGL.
    void setQuadShortcuts(bool on);
    /// On SDL's software renderer drawing headless, each frame draws again only the parts that
    /// may differ from the frame before (the draws are recorded during the frame, compared with
    /// the last frame's and drawn at its end); the rest keeps its pixels. Off, every frame is
    /// drawn whole as it comes. On by default; no effect elsewhere.
    void setDirtyRects(bool on);
    /// Threads that draw those parts again, the main thread's among them, each its own bands
    /// of rows (1: the main thread alone). By default one fewer than the processors, at most 8;
    /// the pictures are the same whatever the count.
    void setDrawThreads(int threads);
    /// Tests: bands of `rows` rows, used whenever `leastPixels` or more changed (by default as
    /// tall as suits the threads, from 24 K pixels).
    void setDrawBands(int rows, long leastPixels);

    /// After the graphics device was reset (its textures and render targets lost): lets go of
    /// every copy on the device, so each texture is uploaded again from its pixels, and each
    /// render target from what was read back of it, when next drawn. Returns how many textures
    /// held one. Main thread, between frames.
    int reloadTextures();

    // ---- frame -----------------------------------------------------------------------------
    void beginFrame() override;
    void endFrame() override;
    Size getTargetSize() const override;

    // ---- drawing ---------------------------------------------------------------------------
    void drawTriangles(Texture* texture, const Vertex* vertices, int vertexCount,
                       const int* indices, int indexCount, BlendMode blend) override;
    void pushClip(const Rect& world) override;
    void popClip() override;
    void clear(Color4B color) override;

    // ---- render targets --------------------------------------------------------------------
    bool pushRenderTarget(Texture* target) override;
    void popRenderTarget() override;

    // ---- reading back ----------------------------------------------------------------------
    std::vector<uint8_t> readPixels(const Rect& world) override;
    void requestScreenshot(const std::string& path) override;
    void runAtEndOfFrame(std::function<void()> work) override;

private:
    struct Copy;
    struct Link;
    struct Target {
        Texture* texture;  // not owned: the caller keeps it alive until the pop (null once dead)
        Copy* copy;        // ours, inside the texture
        Size size;
        std::vector<Rect> clips;  // world rectangles, each already cut by the one before
    };

    SdlRenderer(SDL_Window* window, SDL_Renderer* renderer, SDL_Surface* surface, bool ownsWindow);
    static std::unique_ptr<SdlRenderer> createSoftware(Size size);

    void onTextureDestroyed(Texture* texture, void* handle) override;
    Copy* copyOf(Texture* texture);
    // The copy with what the software compositor needs to know of the texture's pixels. The
    // SDL texture is made only when SDL draws from it: much of the software frame is drawn
    // without one.
    Copy* sourceCopy(Texture* texture);
    SDL_Texture* uploadedSource(Texture* texture, Copy* copy);  // null when it cannot be made
    void drawGeometry(Texture* texture, Copy* copy, const Vertex* vertices, int vertexCount,
                      const int* indices, int indexCount, float height, BlendMode blend);
    void settleClear();  // makes a clear the compositor keeps waiting
    void drawNow(Texture* texture, Copy* copy, const Vertex* vertices, int vertexCount,
                 const int* indices, int indexCount, float height, BlendMode blend);
    // Redrawing what changed: the frame's recorded draws within `areas` of the window's frame;
    // all that was recorded, at once, when the frame is read or a drawn texture is drawn into
    // before the frame ends; and the end of a frame.
    void redraw(const std::vector<SDL_Rect>& areas);
    // Those of `areas` the band compositors draw on the worker threads; returns what is left
    // for redraw's own pass (all of it when the frame holds draws they cannot make).
    std::vector<SDL_Rect> redrawInBands(const std::vector<SDL_Rect>& areas);
    void drawRecordedNow();
    void finishFrame();
    SDL_Texture* targetTexture(Texture* texture);
    void destroyCopy(Copy* copy);
    void applyClip();
    std::vector<Rect>& clips();
    std::vector<uint8_t> readTarget(int x, int y, int w, int h);

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Surface* surface_;  // the software path's frame, else null
    bool ownsWindow_;
    bool gl_ = false;
    bool presents_ = false;     // a visible window gets each frame; headless targets keep theirs
    bool clippedAway_ = false;  // the current clip is empty: draw nothing

    std::vector<Rect> windowClips_;
    std::vector<Target> targets_;
    std::unordered_set<Texture*> uploaded_;  // textures holding a copy of ours
    std::vector<std::string> screenshots_;
    std::vector<std::function<void()>> frameEndWork_;
    std::vector<float> scratchXy_;     // target-pixel positions of the vertices being drawn
    std::vector<Vertex> cutVertices_;  // triangles cut to the band around the target
    std::unique_ptr<Link> link_;
    std::unique_ptr<SoftwareCompositor> compositor_;  // every renderer but OpenGL
    std::unique_ptr<FrameDiff> diff_;                 // the software renderer drawing headless
    bool dirtyRects_ = true;
    int drawThreads_ = 0;  // asked for; 0: as the machine suggests
    int bandRows_ = 0;     // asked for; 0: the bands' own
    long leastBandPixels_ = -1;
    std::unique_ptr<BandRedraw> bands_;         // made at the first redraw worth it
    std::vector<SoftwareSource*> bandSources_;  // each recorded draw's source, for the bands
    enum class Recording {
        Off,        // drawn as it comes
        Deferred,   // recorded, drawn where it changed at the end of the frame
        Immediate,  // recorded and drawn as it comes (the frame was read before its end)
    } recording_ = Recording::Off;
    bool quitVideo_ = false;  // we started SDL's video subsystem
    Size picture_{};          // the window's game picture, when smaller than its frame
};

}  // namespace eng
