// The project's software renderer: SDL's software renderer drawing into a surface of ours
// (headless, or a window's frame the window then shows, WindowPresenter.h) or onto a window, with
// our own drawing on top of it. The compositor draws the quads SDL would draw slowly (blits,
// fills, sampled quads); in a surface, each frame is recorded and only the parts that may differ
// from the frame before are drawn again, in bands on worker threads when enough changed. Creation,
// clips, render targets and reading back are the SDL renderer's it builds on. Owned by the host,
// which hands it to the director. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "engine/render/SdlRenderer.h"

namespace eng {

class BandRedraw;
class FrameDiff;
class SoftwareCompositor;
class WindowPresenter;
struct SoftwareSource;

class SoftwareRenderer final : public SdlRenderer {
public:
    /// A renderer drawing into a `size` surface of ours: no window, no display, no GL. Frames
    /// stay readable after endFrame. Null with one log line when SDL cannot make one. Main
    /// thread.
    static std::unique_ptr<SoftwareRenderer> createHeadless(Size size);
    /// Draws with `device`'s SDL renderer (not OpenGL), which it owns from now on.
    explicit SoftwareRenderer(const Device& device);
    ~SoftwareRenderer() override;

    /// Sprite quads that sit square to the target are copied as blits (an opaque image at full
    /// opacity without blending), and turned ones, or tinted ones shown pixel for texel, are
    /// sampled by our own loop; off, every quad goes to SDL as triangles. On by default; tests
    /// and benchmarks turn it off to compare.
    void setQuadShortcuts(bool on);
    /// Drawing headless, each frame draws again only the parts that may differ from the frame
    /// before (the draws are recorded during the frame, compared with the last frame's and
    /// drawn at its end); the rest keeps its pixels. Off, every frame is drawn whole as it
    /// comes. On by default; no effect when drawing on a window's own renderer.
    void setDirtyRects(bool on);
    /// Threads that draw those parts again, the main thread's among them, each its own bands
    /// of rows (1: the main thread alone). By default the processors the process may use, at most
    /// 8; the pictures are the same whatever the count.
    void setDrawThreads(int threads);
    /// Tests: bands of `rows` rows, used whenever `leastPixels` or more changed (by default as
    /// tall as suits the threads, from 256 K pixels).
    void setDrawBands(int rows, long leastPixels);

    int reloadTextures() override;
    void showAgain() override;
    void beginFrame() override;
    void clear(Color4B color) override;
    bool pushRenderTarget(Texture* target) override;

private:
    void drawOnTarget(Texture* texture, Copy* copy, const Vertex* vertices, int vertexCount,
                      const int* indices, int indexCount, float height, BlendMode blend) override;
    void settle() override;
    void beforeReading(bool frame) override;
    void beforeFrameEnds() override;
    void presentFrame() override;
    void forgetCopy(Copy* copy) override;
    Copy* sourceCopy(Texture* texture) override;

    struct Link;  // what the compositor asks of the renderer

    // Draws now: the compositor's way where it can, else SDL's.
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
    // Ends the frame's recording and draws what changed; returns the areas of the frame that
    // may now differ from the frame before.
    std::vector<SDL_Rect> finishFrame();

    std::unique_ptr<Link> link_;
    std::unique_ptr<SoftwareCompositor> compositor_;
    std::unique_ptr<FrameDiff> diff_;          // drawing into our surface
    std::unique_ptr<WindowPresenter> window_;  // the window showing our surface, if any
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
};

}  // namespace eng
