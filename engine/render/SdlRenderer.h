// The drawing backend over SDL2's renderer: OpenGL on a window or headless (SDL's offscreen
// video driver with Mesa), SDL's software renderer where no GL exists. It creates the SDL
// renderer, keeps the clips and render targets, reads pixels back and hands triangles to SDL;
// where the renderer it gets is not OpenGL, the software renderer (software/SoftwareRenderer.h)
// builds on it with its own drawing. Owned by the host, which hands it to the director; textures
// may outlive it and it may outlive textures. Main thread.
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

class FrameDiff;

class SdlRenderer : public Renderer, public TextureBackend {
public:
    // ---- making ----------------------------------------------------------------------------
    /// A renderer drawing into a hidden `size` window of SDL's offscreen video driver through
    /// OpenGL (Mesa's llvmpipe needs no display). Where no GL context can be made: the
    /// software renderer (SoftwareRenderer::createHeadless), and one log line says so. Starts SDL's
    /// video subsystem as needed (it and the GL library then stay loaded for the life of the
    /// process). Frames are not presented: they stay readable after endFrame. Null only when
    /// neither works (one log line). Main thread.
    static std::unique_ptr<SdlRenderer> createHeadless(Size size);
    /// How a window's frame is drawn.
    enum class WindowDrawing {
        Auto,      // OpenGL where it runs on a graphics processor, else Software
        Gl,        // OpenGL, whatever implements it (SDL's own renderer where none does)
        Software,  // ours, into a frame of our own shown through one streaming texture
    };
    /// A renderer for the host's `window` (not owned; it must outlive the renderer). OpenGL
    /// draws on the window itself; our software renderer (where `drawing` asks for it, where the
    /// GL is itself software, such as Mesa's llvmpipe, or where there is no GL: one log line
    /// then) draws into a surface of ours and uploads the rows that changed to the window, which
    /// shows a frame that changed nothing once only. endFrame presents. Null with one log line
    /// when none can be made. Main thread. The window's frame keeps the window's size at
    /// creation (resizing scales it, letterboxed); `picture`, when given, is the part of it at
    /// its top-left that world coordinates fill: what lies below it is drawn at negative y (the
    /// host's strip outside the game's picture), and screenshots hold the picture only.
    static std::unique_ptr<SdlRenderer> createForWindow(
        SDL_Window* window, Size picture = {}, WindowDrawing drawing = WindowDrawing::Auto);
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
    /// The whole window's frame as drawn so far (the picture and what lies below it), RGBA rows
    /// from the top; empty while a render target is bound.
    std::vector<uint8_t> readFrame();
    /// The window was uncovered or resized: the next frame is shown again even when nothing
    /// in it changed.
    virtual void showAgain() { showAgain_ = true; }
    /// Frames presented on the window so far: a frame that changed nothing is not.
    int getFramesShown() const { return framesShown_; }

    /// After the graphics device was reset (its textures and render targets lost): lets go of
    /// every copy on the device, so each texture is uploaded again from its pixels, and each
    /// render target from what was read back of it, when next drawn. Returns how many textures
    /// held one. Main thread, between frames.
    virtual int reloadTextures();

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
    void requestScreenshot(const std::string& path, ScreenshotDone done = {}) override;
    void runAtEndOfFrame(std::function<void()> work) override;

protected:
    /// What one texture has on the device (SdlCopy.h): ours, kept inside the texture.
    struct Copy;
    /// An SDL renderer made for a renderer of ours, and what comes with it.
    struct Device {
        SDL_Window* window = nullptr;
        SDL_Renderer* renderer = nullptr;
        SDL_Surface* surface = nullptr;  // the frame SDL's software renderer draws into, or null
        SDL_Renderer* screen = nullptr;  // the window's renderer showing `surface`, or null
        bool ownsWindow = false;
        bool quitVideo = false;  // we started SDL's video subsystem
        bool presents = false;   // a visible window gets each frame; headless targets keep theirs
        Size picture{};          // the window's game picture, when smaller than its frame
    };

    explicit SdlRenderer(const Device& device);
    // SDL's software renderer drawing into a `size` surface of ours; false with one log line.
    static bool makeSoftwareDevice(Size size, Device& out);
    // Subclasses call this first in their destructor, while what the hooks reach still lives:
    // runs the queued frame-end work and gives every texture copy back.
    void releaseDevice();

    // ---- hooks for a renderer drawing on its own -------------------------------------------
    // Triangles drawn now, on a target `height` pixels high: by default handed to SDL.
    virtual void drawOnTarget(Texture* texture, Copy* copy, const Vertex* vertices, int vertexCount,
                              const int* indices, int indexCount, float height, BlendMode blend);
    // SDL is about to draw or read: anything the subclass holds back is made first.
    virtual void settle() {}
    // The window's frame (`frame`), or the bound target, is about to be read.
    virtual void beforeReading(bool /*frame*/) {}
    // The frame is about to end: every target is closed; the screenshots follow.
    virtual void beforeFrameEnds() {}
    // The frame is drawn, its screenshots and frame-end work are done: it goes to the window.
    virtual void presentFrame();
    // `copy` is going.
    virtual void forgetCopy(Copy* /*copy*/) {}
    // The copy of `texture` for drawing from (made when missing).
    virtual Copy* sourceCopy(Texture* texture) { return copyOf(texture); }

    // ---- what the subclass draws with ------------------------------------------------------
    SDL_Renderer* sdl() const { return renderer_; }
    SDL_Surface* surface() const { return surface_; }
    // The frame's size in pixels: the window's whole frame (the picture and what lies below
    // it), or the headless picture.
    Size getFrameSize() const;
    bool onWindowFrame() const { return targets_.empty(); }
    // Pops every target and clip left from the last frame (what beginFrame does before its
    // clear).
    void resetTargets();
    Copy* copyOf(Texture* texture);
    SDL_Texture* uploadedSource(Texture* texture, Copy* copy);  // null when it cannot be made
    // Hands triangles to SDL.
    void drawGeometry(Texture* texture, Copy* copy, const Vertex* vertices, int vertexCount,
                      const int* indices, int indexCount, float height, BlendMode blend);
    // Sets SDL's clip to the clip in force again.
    void applyClip();
    void countShown() { ++framesShown_; }

private:
    struct Target {
        Texture* texture;  // not owned: the caller keeps it alive until the pop (null once dead)
        Copy* copy;        // ours, inside the texture
        Size size;
        std::vector<Rect> clips;  // world rectangles, each already cut by the one before
    };

    void onTextureDestroyed(Texture* texture, void* handle) override;
    SDL_Texture* targetTexture(Texture* texture);
    void destroyCopy(Copy* copy);
    std::vector<Rect>& clips();
    std::vector<uint8_t> readTarget(int x, int y, int w, int h);
    // A GL window's frame is recorded as it comes (FrameDiff) and drawn at its end only when
    // it differs from the frame before: SDL gets the recorded draws now.
    void drawRecorded();
    // The end of the recorded frame: whether it is drawn and shown.
    void finishRecordedFrame();

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Surface* surface_;  // the software path's frame, else null
    bool ownsWindow_;
    bool gl_ = false;
    bool presents_ = false;
    bool clippedAway_ = false;  // the current clip is empty: draw nothing

    std::vector<Rect> windowClips_;
    std::vector<Target> targets_;
    std::unordered_set<Texture*> uploaded_;  // textures holding a copy of ours
    std::vector<std::pair<std::string, ScreenshotDone>> screenshots_;
    std::vector<std::function<void()>> frameEndWork_;
    std::vector<float> scratchXy_;     // target-pixel positions of the vertices being drawn
    std::vector<Vertex> cutVertices_;  // triangles cut to the band around the target
    bool quitVideo_ = false;
    Size picture_{};
    std::unique_ptr<FrameDiff> shownDiff_;  // a GL window's frames, else null
    bool framing_ = false;                  // begun and recorded, not yet ended
    bool recording_ = false;                // the window's draws are recorded, not drawn yet
    bool drawn_ = false;                    // this frame drew on the window before its end
    bool showFrame_ = true;                 // the frame ending is presented
    bool showAgain_ = true;
    int framesShown_ = 0;
};

}  // namespace eng
