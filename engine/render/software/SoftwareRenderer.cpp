/*
 * Draws a frame through SDL's software renderer, redrawing just the rectangles that differ from
 * the last frame. Draws and clears of the window's frame are recorded into `diff_` from beginFrame
 * on; beforeFrameEnds works out the changed areas and replays the recorded draws there, in bands
 * on worker threads where it can, and presentFrame then shows the result. `recording_` steers all
 * of this: Off draws at once, Deferred records only, Immediate records and draws. A draw goes to
 * the compositor first and to SDL's geometry when that declines. The steps must run in the order
 * begin, draw, end, present.
 */
#include "engine/render/software/SoftwareRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/render/SdlCopy.h"
#include "engine/render/software/BandRedraw.h"
#include "engine/render/software/FrameDiff.h"
#include "engine/render/software/WindowPresenter.h"

namespace eng {

namespace {

// Rounds to the nearest pixel but never below 1: 719.6 gives 720 and 0.3 gives 1, so even an empty
// frame yields a rectangle with an area.
int whole(float v) {
    return std::max(1, static_cast<int>(std::lround(v)));
}

// Whether every pixel is opaque, and whether all are one colour (then `texel` holds it).
void describePixels(const std::vector<uint8_t>& rgba, SoftwareSource& out) {
    out.opaque = true;
    // With fewer than four bytes there is no texel to hold: `uniform` is false, while `opaque`
    // stays true because the loop never runs.
    out.uniform = rgba.size() >= 4;
    if (out.uniform) std::memcpy(&out.texel, rgba.data(), 4);
    // Ends as soon as both answers are false, so a varied, partly transparent image costs a few
    // pixels, not a full scan.
    for (std::size_t i = 0; i + 3 < rgba.size() && (out.opaque || out.uniform); i += 4) {
        out.opaque = out.opaque && rgba[i + 3] == 255;
        out.uniform = out.uniform && std::memcmp(&rgba[i], &out.texel, 4) == 0;
    }
}

}  // namespace

// ---- making ----------------------------------------------------------------------------------

std::unique_ptr<SoftwareRenderer> SoftwareRenderer::createHeadless(Size size) {
    Device device;
    if (!makeSoftwareDevice(size, device)) return nullptr;
    return std::make_unique<SoftwareRenderer>(device);
}

// What the compositor asks of the renderer.
struct SoftwareRenderer::Link final : CompositorHost {
    explicit Link(SoftwareRenderer& r) : r(r) {}
    // The window's frame reaches below the picture (the host's strip): all of it is drawn on.
    Size compositorTargetSize() const override {
        return r.onWindowFrame() ? r.getFrameSize() : r.getTargetSize();
    }
    bool compositorOnFrame() const override { return r.onWindowFrame(); }
    SDL_Texture* compositorUpload(Texture* texture, SoftwareSource* source) override {
        // The downcast relies on the source being one this renderer handed to the compositor;
        // those are all Copy objects.
        return r.uploadedSource(texture, static_cast<Copy*>(source));
    }
    void compositorGeometry(Texture* texture, SoftwareSource* source, const Vertex* vertices,
                            int vertexCount, const int* indices, int indexCount, float height,
                            BlendMode blend) override {
        r.drawGeometry(texture, static_cast<Copy*>(source), vertices, vertexCount, indices,
                       indexCount, height, blend);
    }
    SoftwareRenderer& r;
};

// The link comes before the compositor, which keeps a reference to it. Without a surface there is
// no `diff_`, so nothing is ever recorded and draws go out as they come.
SoftwareRenderer::SoftwareRenderer(const Device& device) : SdlRenderer(device) {
    link_ = std::make_unique<Link>(*this);
    compositor_ = std::make_unique<SoftwareCompositor>(*link_, sdl(), surface());
    if (surface()) diff_ = std::make_unique<FrameDiff>();
    if (device.screen) window_ = std::make_unique<WindowPresenter>(device.screen, surface());
}

SoftwareRenderer::~SoftwareRenderer() {
    if (diff_) diff_->clear();  // the textures it holds may go now, while their copies can
    releaseDevice();
    bands_.reset();
    compositor_.reset();
    window_.reset();
}

// ---- choices ---------------------------------------------------------------------------------

void SoftwareRenderer::setQuadShortcuts(bool on) {
    // The last frame was drawn under the other setting, so equal draws no longer promise equal
    // pixels.
    compositor_->setShortcuts(on);
    if (diff_) diff_->forget();
}

void SoftwareRenderer::setDirtyRects(bool on) {
    dirtyRects_ = on;
    if (diff_) diff_->forget();
}

void SoftwareRenderer::setDrawThreads(int threads) {
    // Counts the main thread: 4 means three workers, 1 means none. Dropping `bands_` makes the
    // next redraw build it again with the new count.
    drawThreads_ = std::max(threads, 1);
    bands_.reset();
}

void SoftwareRenderer::setDrawBands(int rows, long leastPixels) {
    bandRows_ = rows;
    leastBandPixels_ = leastPixels;
    bands_.reset();
}

int SoftwareRenderer::reloadTextures() {
    const int n = SdlRenderer::reloadTextures();
    if (onWindowFrame() && diff_) diff_->forget();  // the next frame is drawn whole
    if (window_) window_->reset();
    return n;
}

void SoftwareRenderer::showAgain() {
    if (window_) window_->showAgain();
}

// ---- frame -----------------------------------------------------------------------------------

void SoftwareRenderer::beginFrame() {
    // Finishing the abandoned frame here puts its recorded draws on the surface and rolls the
    // record, so the new frame is compared with what the pixels really show.
    if (recording_ != Recording::Off) {  // a frame that never ended
        std::vector<SDL_Rect> changed = finishFrame();
        if (window_) window_->changed(changed);
    }
    compositor_->beginFrame();
    resetTargets();
    if (dirtyRects_ && diff_ && compositor_->shortcuts()) {
        Size size = getFrameSize();
        diff_->begin(whole(size.width), whole(size.height));
        recording_ = Recording::Deferred;
    }
    // Comes after the recording is switched on, so that this clear is itself the first entry of
    // the record.
    clear({0, 0, 0, 255});
}

void SoftwareRenderer::beforeFrameEnds() {
    std::vector<SDL_Rect> changed = finishFrame();
    settle();  // a frame that drew nothing
    if (!window_) return;
    // SDL queues its drawing; until the flush, the surface may lack the last draws of the frame.
    SDL_RenderFlush(sdl());
    window_->changed(changed);
    window_->prepare();
}

void SoftwareRenderer::presentFrame() {
    SdlRenderer::presentFrame();
    if (window_ && window_->present()) countShown();
}

// ---- drawing ---------------------------------------------------------------------------------

void SoftwareRenderer::drawOnTarget(Texture* texture, Copy* copy, const Vertex* vertices,
                                    int vertexCount, const int* indices, int indexCount,
                                    float height, BlendMode blend) {
    // The clip is stored with the draw because a replay happens later, when SDL's clip may be
    // another one. In Immediate the draw is recorded and also falls through to drawNow, which
    // keeps the record complete for the next comparison. Draws into a render target skip both
    // branches.
    if (onWindowFrame() && recording_ != Recording::Off) {
        SDL_Rect clip;
        const bool clipped = SDL_RenderIsClipEnabled(sdl());
        if (clipped) SDL_RenderGetClipRect(sdl(), &clip);
        diff_->addTriangles(texture, vertices, vertexCount, indices, indexCount, blend,
                            clipped ? &clip : nullptr, height);
        if (recording_ == Recording::Deferred) return;
    } else if (onWindowFrame() && diff_) {
        diff_->forget();  // drawn outside a frame: the next frame cannot trust the last
    }
    drawNow(texture, copy, vertices, vertexCount, indices, indexCount, height, blend);
}

void SoftwareRenderer::drawNow(Texture* texture, Copy* copy, const Vertex* vertices,
                               int vertexCount, const int* indices, int indexCount, float height,
                               BlendMode blend) {
    // Replays enter here and not through drawOnTarget, so redrawing adds nothing to the record
    // being walked.
    if (compositor_->drawTriangles(texture, copy, vertices, vertexCount, indices, indexCount,
                                   height, blend))
        return;
    drawGeometry(texture, copy, vertices, vertexCount, indices, indexCount, height, blend);
}

// Takes the same three paths as drawOnTarget: recorded, recorded and made, or made outside a
// frame, which voids the comparison.
void SoftwareRenderer::clear(Color4B color) {
    if (onWindowFrame() && recording_ != Recording::Off) {
        diff_->addClear(color);
        if (recording_ == Recording::Deferred) return;
    } else if (onWindowFrame() && diff_) {
        diff_->forget();
    }
    if (compositor_->deferClear(color)) return;
    SdlRenderer::clear(color);
}

void SoftwareRenderer::settle() {
    compositor_->settleClear();
}

bool SoftwareRenderer::pushRenderTarget(Texture* target) {
    // A recorded draw holds the texture, not the pixels it had then. If a sprite target was drawn
    // to the frame and is now repainted, a later replay would show the new picture in the old
    // draw. This must run before the switch, while the window's frame is still the one drawn into.
    if (target && SDL_RenderTargetSupported(sdl()) && recording_ == Recording::Deferred &&
        diff_->uses(target))
        drawRecordedNow();
    return SdlRenderer::pushRenderTarget(target);
}

void SoftwareRenderer::beforeReading(bool frame) {
    if (frame) drawRecordedNow();
}

// ---- texture copies --------------------------------------------------------------------------

// The copy with what the compositor needs to know of the texture's pixels. The SDL texture is
// made only when SDL draws from it: much of the frame is drawn without one.
SdlRenderer::Copy* SoftwareRenderer::sourceCopy(Texture* texture) {
    Copy* copy = copyOf(texture);
    // The scan covers the pixels once per texture version, so an unchanged texture costs one
    // comparison per draw.
    if (!copy->seen || copy->seenVersion != texture->getVersion()) {
        describePixels(texture->getPixels(), *copy);
        copy->seenVersion = texture->getVersion();
        copy->seen = true;
    }
    return copy;
}

// The null test lets copies be dropped while no compositor exists.
void SoftwareRenderer::forgetCopy(Copy* copy) {
    if (compositor_) compositor_->forget(copy);
}

// ---- redrawing what changed ------------------------------------------------------------------

std::vector<SDL_Rect> SoftwareRenderer::redrawInBands(const std::vector<SDL_Rect>& areas) {
    // Returns the areas the main thread still has to draw: all of them when bands are not used,
    // else what the bands hand back. Each early return comes before any band has drawn, so falling
    // back loses nothing.
    if (!bands_) {
        constexpr int kMostThreads = 8;
        const int extra =
            drawThreads_ > 0 ? drawThreads_ - 1 : WorkerPool::threadsWorthStarting(kMostThreads);
        if (extra <= 0) return areas;
        bands_ = std::make_unique<BandRedraw>(surface(), extra);
        if (bandRows_ > 0) bands_->setBands(bandRows_, leastBandPixels_);
    }
    if (!bands_->worthIt(areas)) return areas;
    // Made here, on the main thread, what the bands only read: each draw's copy and its
    // decoded pixels, and the stretched blits the draws ask for.
    const float height = getTargetSize().height;
    const std::vector<FrameDiff::Draw>& draws = diff_->draws();
    // Runs parallel to the recorded draws by index; clears, untouched draws and failed copies keep
    // a null entry.
    bandSources_.assign(draws.size(), nullptr);
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const FrameDiff::Draw& d = draws[i];
        if (d.clear) continue;
        const Vertex* vertices = diff_->vertices(d);
        const int* indices = diff_->indices(d);
        bool touched = false;
        for (const SDL_Rect& a : areas)
            touched = touched || SDL_HasIntersection(&a, &d.bounds);
        if (!touched) continue;
        // One such draw sends every area back, but only if it touches a changed area.
        if (!SoftwareCompositor::bandsCanDraw(d.texture.get(), vertices, d.vertexCount, indices,
                                              d.indexCount))
            return areas;
        Copy* copy = sourceCopy(d.texture.get());
        if (copy->failed) continue;
        d.texture->getPixels();
        compositor_->prepareStretches(d.texture.get(), copy, vertices, d.vertexCount, indices,
                                      d.indexCount, height, d.blend);
        bandSources_[i] = copy;
    }
    // Empties SDL's queue first, so that no queued drawing lands on the surface during or after
    // the workers' drawing.
    SDL_RenderFlush(sdl());
    return bands_->draw(*diff_, bandSources_, areas, getFrameSize(), height);
}

void SoftwareRenderer::redraw(const std::vector<SDL_Rect>& allAreas) {
    const std::vector<SDL_Rect> areas = redrawInBands(allAreas);
    const float height = getTargetSize().height;
    // Each area replays the whole record in its original order, so overlapping draws stack as they
    // did when recorded.
    for (const SDL_Rect& area : areas) {
        compositor_->setArea(&area);
        for (const FrameDiff::Draw& d : diff_->draws()) {
            SDL_Rect clip = area;
            // An area of 0,0,100,100 and a draw clipped to 50,50,100,100 leave 50,50,50,50 to
            // draw; when nothing is left, the draw is skipped.
            if (!SDL_HasIntersection(&d.bounds, &area) ||
                (d.clipped && !SDL_IntersectRect(&d.clip, &area, &clip)))
                continue;
            SDL_RenderSetClipRect(sdl(), &clip);
            if (d.clear) {
                if (!compositor_->deferClear(d.color)) {
                    SDL_SetRenderDrawColor(sdl(), d.color.r, d.color.g, d.color.b, d.color.a);
                    // A filled rectangle, since SDL's own clear ignores the clip and would wipe
                    // pixels outside the area.
                    SDL_RenderFillRect(sdl(), &clip);
                }
                continue;
            }
            Copy* copy = d.texture ? sourceCopy(d.texture.get()) : nullptr;
            if (copy && copy->failed) continue;
            drawNow(d.texture.get(), copy, diff_->vertices(d), d.vertexCount, diff_->indices(d),
                    d.indexCount, height, d.blend);
        }
        // A clear with no draw after it is still waiting; it must be made before `area_` moves on
        // to the next rectangle.
        compositor_->settleClear();
    }
    compositor_->setArea(nullptr);
    applyClip();
}

void SoftwareRenderer::drawRecordedNow() {
    // Just the first call in a frame does anything, as the state is Immediate afterwards.
    if (recording_ != Recording::Deferred) return;
    // Something reads the frame, or changes a texture the frame's draws show, before the frame
    // ends: what was recorded is drawn whole now, and the rest of the frame as it comes.
    Size size = getFrameSize();
    redraw({SDL_Rect{0, 0, whole(size.width), whole(size.height)}});
    recording_ = Recording::Immediate;
}

std::vector<SDL_Rect> SoftwareRenderer::finishFrame() {
    Size size = getFrameSize();
    std::vector<SDL_Rect> areas{SDL_Rect{0, 0, whole(size.width), whole(size.height)}};
    if (recording_ == Recording::Off) return areas;  // drawn as it came: all of it may differ
    // Remembered now because `recording_` is reset before the return needs it. In Immediate the
    // draws are already on the surface, so the record is finished and rolled but not replayed.
    const bool deferred = recording_ == Recording::Deferred;
    std::vector<SDL_Rect> changed = diff_->finish();
    if (deferred && !changed.empty()) redraw(changed);
    // What kept its pixels still shows its kept stretches.
    for (const FrameDiff::Draw& d : diff_->draws())
        if (d.texture) compositor_->keep(copyOf(d.texture.get()));
    diff_->roll();
    recording_ = Recording::Off;
    // Drawn whole before the end (the frame was read): taken as changed all over.
    return deferred ? changed : areas;
}

}  // namespace eng
