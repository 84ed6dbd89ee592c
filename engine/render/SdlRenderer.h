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
    void setQuadShortcuts(bool on) { quadShortcuts_ = on; }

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
    struct Blit;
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
    // The copy with what the shortcuts need to know of the texture's pixels. The SDL texture
    // is made only when SDL draws from it: much of the software frame is drawn without one.
    Copy* sourceCopy(Texture* texture);
    SDL_Texture* uploadedSource(Texture* texture, Copy* copy);  // null when it cannot be made
    // Software shortcuts for one quad; `uses` counts the triangles at each corner.
    static bool findBlit(const Vertex* vertices, const int uses[4], float height, int textureWidth,
                         int textureHeight, Blit& out);
    // The shortcuts for one quad, and for a batch of them; false when SDL is to draw it.
    bool drawQuad(Texture* texture, Copy* copy, const Vertex* vertices, const int uses[4],
                  float height, BlendMode blend);
    bool drawQuads(Texture* texture, Copy* copy, const Vertex* vertices, int vertexCount,
                   const int* indices, int indexCount, float height, BlendMode blend);
    void drawGeometry(Texture* texture, Copy* copy, const Vertex* vertices, int vertexCount,
                      const int* indices, int indexCount, float height, BlendMode blend);
    bool drawBlit(Texture* texture, Copy* copy, const Blit& blit, BlendMode blend);
    // A large stretched blit that reaches past the target, drawn from a kept copy of what SDL
    // drew of it; false when it does not qualify or the copy cannot be made.
    bool drawStretchedFromCache(Texture* texture, Copy* copy, const Blit& blit, int mode);
    bool stretchIntoCache(Texture* texture, Copy* copy, const Blit& blit, int targetW, int targetH);
    // A straight quad showing one texel over all of the target it covers, as a plain fill.
    bool fillFromOneTexel(Texture* texture, const Blit& blit, BlendMode blend);
    bool drawSampled(Texture* texture, const Vertex* vertices, const int uses[4], float height,
                     BlendMode blend);
    // Software path, window frame only: SDL's own blits blend one pixel at a time and fill and
    // copy past the cache; these write the frame's pixels directly. False when drawing goes
    // elsewhere (a render target, a window, the shortcuts off); the caller then asks SDL.
    struct DirectFrame;
    bool directFrame(DirectFrame& out, bool clipped = true);
    void settleClear();  // makes a clear still waiting for the first draw
    // Lays `source` (straight alpha, rows `pitch` bytes apart) at whole pixel (x, y), mirrored
    // by `flip`, blended or copied as `mode` says (SDL_BLENDMODE_BLEND or _NONE only).
    bool composeBlit(const uint8_t* pixels, int pitch, const SDL_Rect& source, int x, int y,
                     int flip, int mode);
    SDL_Texture* targetTexture(Texture* texture);
    void destroyCopy(Copy* copy);
    // Lets go of the stretched blits no longer drawn, so they hold only what is on screen.
    void dropUnusedStretches();
    void forgetStretch(Copy* copy);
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
    bool quadShortcuts_ = true;

    std::vector<Rect> windowClips_;
    std::vector<Target> targets_;
    std::unordered_set<Texture*> uploaded_;      // textures holding a copy of ours
    std::unordered_set<Copy*> stretchedCopies_;  // those that keep a stretched blit
    std::size_t stretchedBytes_ = 0;             // what their stretched blits hold
    uint64_t frame_ = 0;                         // frames begun
    std::vector<std::string> screenshots_;
    std::vector<std::function<void()>> frameEndWork_;
    struct BatchQuad {  // one quad of a batch: its first vertex and its indices from there
        int base;
        int local[6];
        int uses[4];
    };
    std::vector<BatchQuad> quads_;
    std::vector<float> scratchXy_;           // target-pixel positions of the vertices being drawn
    SDL_Texture* sampledScratch_ = nullptr;  // software path: where sampled quads are laid out
    int sampledWidth_ = 0, sampledHeight_ = 0;
    bool clearPending_ = false;  // the window's frame is to be cleared to pendingColor_
    Color4B pendingColor_{};
    std::vector<uint8_t> sampledPixels_;
    std::vector<int> sampledColumns_;  // a straight sampled quad's texel column per pixel column //
                                       // the same, when they go straight into the frame
    bool quitVideo_ = false;           // we started SDL's video subsystem
    Size picture_{};                   // the window's game picture, when smaller than its frame
};

}  // namespace eng
