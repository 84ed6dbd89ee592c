/*
 * Draws triangles through SDL into a window, a hidden window or a memory surface, and keeps SDL
 * textures for each Texture in a Copy that is refreshed when the texture's version changes. A
 * renderer that presents with OpenGL records the window's draw calls in shownDiff_ first; endFrame
 * replays them only when the frame changed or something needs its pixels, while a read in
 * mid-frame replays them early. Render targets form a stack, each with its own clips, and popping
 * one copies its pixels back into its texture. Screenshots and queued work run after the frame is
 * drawn and before it is presented.
 */
#include "engine/render/SdlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>

#include "engine/base/Log.h"
#include "engine/render/SdlCopy.h"
#include "engine/render/software/FrameDiff.h"
#include "engine/render/software/SoftwareRenderer.h"

namespace eng {

static_assert(sizeof(Color4B) == sizeof(SDL_Color), "vertex colours are handed to SDL as is");

namespace {

// Rounds to the nearest whole pixel but never below 1, so a size of 0.3 gives 1 and no window or
// surface is asked for with an empty side.
int whole(float v) {
    return std::max(1, static_cast<int>(std::lround(v)));
}

// Drawing with straight-alpha blending over a picture kept premultiplied gives the right
// premultiplied result (src * a + dst * (1 - a) for colour and alpha alike). A target starts
// transparent, so its contents are kept premultiplied and converted back on reading.
std::vector<uint8_t> premultiplied(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out(rgba.size());
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        unsigned a = rgba[i + 3];
        // Adding 127 before the division rounds to the nearest value: 201 at alpha 128 is 100.9
        // and becomes 101, where plain division would give 100.
        for (int k = 0; k < 3; ++k)
            out[i + k] = static_cast<uint8_t>((rgba[i + k] * a + 127) / 255);
        out[i + 3] = static_cast<uint8_t>(a);
    }
    return out;
}

void unpremultiply(std::vector<uint8_t>& rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        unsigned a = rgba[i + 3];
        if (a == 255) continue;
        // Adding half of alpha rounds the division: 101 at alpha 128 gives (25755 + 64) / 128 =
        // 201. A colour above its alpha would leave the byte's range, as 130 at alpha 128 gives
        // 259, hence the cap. Alpha 0 carries no colour and must not be divided by.
        for (int k = 0; k < 3; ++k)
            rgba[i + k] =
                a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (rgba[i + k] * 255 + a / 2) / a));
    }
}

// Triangles are cut to a band one target size wide around the target before SDL draws them:
// SDL's software rasteriser overflows on corners a million pixels away, and GL's fills them.
// `xy` are the vertices' target pixels. False when every triangle lies inside (nothing to do);
// else `out` holds the cut triangles' corners (position in target pixels), three by three.
bool cutToBand(const float* xy, const Vertex* vertices, int vertexCount, const int* indices,
               int indexCount, Size target, std::vector<Vertex>& out) {
    // A 1024x680 target gets a band from -1024 to 2048 across and from -1024 to 1704 down.
    const float band = std::max(target.width, target.height);
    const float lo[2] = {-band, -band}, hi[2] = {target.width + band, target.height + band};
    // The index is checked before xy is read through it. A bad index or a NaN position counts as
    // outside, which sends the whole call down the cutting path, where such triangles are dropped.
    auto inBand = [&](int i) {
        return i >= 0 && i < vertexCount && xy[2 * i] >= lo[0] && xy[2 * i] <= hi[0] &&
               xy[2 * i + 1] >= lo[1] && xy[2 * i + 1] <= hi[1];
    };
    bool allIn = true;
    for (int k = 0; k < indexCount && allIn; ++k)
        allIn = inBand(indices[k]);
    if (allIn) return false;
    out.clear();
    // In double: corners a billion pixels away leave float no precision for the cut points.
    struct Corner {
        double p[2], c[4], t[2];
    };
    // Position, colour and texture coordinate move by the same fraction, so the part that is left
    // looks as it did before the cut.
    auto lerp = [](const Corner& a, const Corner& b, double f) {
        Corner m;
        for (int i = 0; i < 2; ++i)
            m.p[i] = a.p[i] + (b.p[i] - a.p[i]) * f, m.t[i] = a.t[i] + (b.t[i] - a.t[i]) * f;
        for (int i = 0; i < 4; ++i)
            m.c[i] = a.c[i] + (b.c[i] - a.c[i]) * f;
        return m;
    };
    std::vector<Corner> poly, next;
    for (int k = 0; k + 2 < indexCount; k += 3) {
        poly.clear();
        // A bad index or a position that is not finite ends this loop early. The polygon then has
        // fewer than three corners and the triangle is skipped below.
        for (int j = 0; j < 3; ++j) {
            const int i = indices[k + j];
            if (i < 0 || i >= vertexCount || !std::isfinite(xy[2 * i]) ||
                !std::isfinite(xy[2 * i + 1]))
                break;
            const Vertex& v = vertices[i];
            poly.push_back(
                {{xy[2 * i], xy[2 * i + 1]},
                 {double(v.color.r), double(v.color.g), double(v.color.b), double(v.color.a)},
                 {v.texCoord.x, v.texCoord.y}});
        }
        if (poly.size() < 3) continue;
        // One side of the band at a time: what lies past it is cut off (Sutherland-Hodgman).
        for (int side = 0; side < 4 && poly.size() >= 3; ++side) {
            // Sides 0 and 1 are the low and high edge in x, sides 2 and 3 the same in y.
            const int axis = side / 2;
            const double edge = side % 2 ? hi[axis] : lo[axis];
            auto distance = [&](const Corner& v) {
                return side % 2 ? edge - v.p[axis] : v.p[axis] - edge;  // >= 0 inside
            };
            next.clear();
            for (std::size_t j = 0; j < poly.size(); ++j) {
                const Corner& a = poly[j];
                // The remainder pairs the last corner with the first, which closes the polygon.
                const Corner& b = poly[(j + 1) % poly.size()];
                const double da = distance(a), db = distance(b);
                if (da >= 0) next.push_back(a);
                // One distance is negative and the other is not, so the divisor cannot be 0. With
                // the edge at x = 2048, a at 100 and b at 5000, da is 1948 and db is -2952; the
                // fraction 1948 / 4900 puts the new corner at 2048.
                if ((da >= 0) != (db >= 0)) next.push_back(lerp(a, b, da / (da - db)));
            }
            poly.swap(next);
        }
        auto vertex = [](const Corner& c) {
            auto channel = [](double v) {
                return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            };
            return Vertex{{static_cast<float>(c.p[0]), static_cast<float>(c.p[1])},
                          {channel(c.c[0]), channel(c.c[1]), channel(c.c[2]), channel(c.c[3])},
                          {static_cast<float>(c.t[0]), static_cast<float>(c.t[1])}};
        };
        // The cut polygon is convex, so a fan around corner 0 covers it: five corners give the
        // triangles 0-1-2, 0-2-3 and 0-3-4. A polygon cut down to fewer than three corners adds
        // nothing.
        for (std::size_t j = 1; j + 1 < poly.size(); ++j)
            for (std::size_t n : {std::size_t{0}, j, j + 1})
                out.push_back(vertex(poly[n]));
    }
    // The result is true even when out is empty; the caller must then draw nothing rather than
    // fall back to the uncut triangles.
    return true;
}

std::string rendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return "unknown";
    return info.name;
}

#ifdef _WIN32
#define LUMO_GL_CALL __stdcall
#else
#define LUMO_GL_CALL
#endif

// The name of the OpenGL implementation of the current context when it draws on the processor
// itself (Mesa's llvmpipe or softpipe, SwiftShader), else empty: there our own software renderer
// draws a frame for far less processor time than the GL's shaders take to draw it again.
std::string softwareGl() {
    using GetString = const unsigned char*(LUMO_GL_CALL*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* got = get ? get(kGlRenderer) : nullptr;
    if (!got) return {};
    std::string name(reinterpret_cast<const char*>(got)), lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The search uses the lower-case copy, but the name is returned as the driver spelled it.
    for (const char* software : {"llvmpipe", "softpipe", "swiftshader"})
        if (lower.find(software) != std::string::npos) return name;
    return {};
}

}  // namespace

// ---- making ----------------------------------------------------------------------------------

SdlRenderer::SdlRenderer(const Device& device)
    : window_(device.window),
      renderer_(device.renderer),
      surface_(device.surface),
      ownsWindow_(device.ownsWindow),
      presents_(device.presents),
      quitVideo_(device.quitVideo),
      picture_(device.picture) {
    // Comparing only the start of the name also accepts SDL's OpenGL ES renderers, such as
    // "opengles2".
    gl_ = rendererName(renderer_).rfind("opengl", 0) == 0;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Without shownDiff_ nothing is recorded, and each draw call goes to SDL as it arrives.
    if (gl_ && presents_) shownDiff_ = std::make_unique<FrameDiff>();
}

std::unique_ptr<SdlRenderer> SdlRenderer::createHeadless(Size size) {
    std::string why;
    // The offscreen driver needs no display server; Mesa gives it a GL context through EGL.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // SDL reads the hint when video starts, so it is taken back at once and does not decide the
    // driver of a later start.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started) {
        // The GL library stays loaded for the life of the process: unloading Mesa each time the
        // last renderer goes is slow, and leaves the memory its globals held unreachable.
        static bool glKept = false;
        // The second start of the video subsystem has no matching quit. It keeps SDL's count above
        // zero when the last renderer quits its own start, and so keeps the library loaded. The
        // static flag makes this happen once per process.
        if (!glKept && SDL_GL_LoadLibrary(nullptr) == 0) {
            glKept = true;
            SDL_InitSubSystem(SDL_INIT_VIDEO);
        }
        // Without an alpha channel Mesa picks a frame that reads back through a slow path.
        for (SDL_GLattr bits :
             {SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE, SDL_GL_ALPHA_SIZE})
            SDL_GL_SetAttribute(bits, 8);
        SDL_Window* window = SDL_CreateWindow(
            "eng", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, whole(size.width),
            whole(size.height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window) {
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
            SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
            SDL_Renderer* renderer = SDL_CreateRenderer(
                window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
            // The driver hint is only a preference and SDL may hand back another renderer, so the
            // name is checked before the device is accepted.
            if (renderer && rendererName(renderer).rfind("opengl", 0) == 0) {
                Device device;
                device.window = window;
                device.renderer = renderer;
                device.ownsWindow = true;
                // Passes on the start of the video subsystem made above; the destructor gives it
                // back. The failing paths call SDL_QuitSubSystem here instead.
                device.quitVideo = true;
                return std::unique_ptr<SdlRenderer>(new SdlRenderer(device));
            }
            // The reason is taken before the destroy calls below, which could replace SDL's error
            // text.
            why = renderer ? "SDL gave the " + rendererName(renderer) + " renderer"
                           : std::string(SDL_GetError());
            if (renderer) SDL_DestroyRenderer(renderer);
            SDL_DestroyWindow(window);
        } else {
            why = SDL_GetError();
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    } else {
        why = SDL_GetError();
    }
    logf("renderer: no OpenGL context (%s); drawing with SDL's software renderer", why.c_str());
    return SoftwareRenderer::createHeadless(size);
}

bool SdlRenderer::makeSoftwareDevice(Size size, Device& out) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, whole(size.width), whole(size.height),
                                                          32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    // The check covers both steps, since a missing surface leaves the renderer null too. On
    // failure `out` is untouched; on success the caller owns the renderer and the surface it draws
    // into.
    if (!renderer) {
        logf("renderer: cannot make a software renderer of %dx%d: %s", whole(size.width),
             whole(size.height), SDL_GetError());
        if (surface) SDL_FreeSurface(surface);
        return false;
    }
    out = Device{};
    out.renderer = renderer;
    out.surface = surface;
    return true;
}

std::unique_ptr<SdlRenderer> SdlRenderer::createForWindow(SDL_Window* window, Size picture,
                                                          WindowDrawing drawing) {
    if (!window) {
        logLine("renderer: no window given; nothing to draw on");
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer) {
        // Kept now, because the second attempt may overwrite SDL's error. The hint is reset so
        // that this attempt can pick any driver.
        std::string why = SDL_GetError();
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
        if (!renderer) {
            logf("renderer: cannot draw on the window: %s; %s", why.c_str(), SDL_GetError());
            return nullptr;
        }
        logf("renderer: no OpenGL context (%s); drawing with SDL's %s renderer", why.c_str(),
             rendererName(renderer).c_str());
    }
    // The game's size is fixed for a run: resizing the window scales the picture, letterboxed
    // (SDL maps mouse positions back to this logical size too).
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_RenderSetLogicalSize(renderer, w, h);
    Device device;
    device.window = window;
    device.renderer = renderer;
    device.presents = true;
    if (picture.width > 0 && picture.height > 0) device.picture = picture;
    const bool gl = rendererName(renderer).rfind("opengl", 0) == 0;
    // softwareGl asks the current GL context, which exists only because the renderer above was
    // just made. The order of the conditions keeps it from being called without OpenGL or when the
    // caller has already chosen how to draw.
    const bool softwareGlOnly = gl && drawing == WindowDrawing::Auto && !softwareGl().empty();
    if (gl && (drawing == WindowDrawing::Gl || (drawing == WindowDrawing::Auto && !softwareGlOnly)))
        return std::unique_ptr<SdlRenderer>(new SdlRenderer(device));
    // Ours into a surface of the window's frame, which the window's renderer shows: SDL's
    // software one copying it into the window's own pixels (a software GL would draw the copy
    // with its shaders, each frame whole), else the GL that cannot be replaced.
    Device own;
    // Reached without OpenGL, with a software GL under Auto, or when the caller asked for neither
    // Auto nor Gl. The surface is made before the window's renderer is given up, so a failure here
    // still leaves something to draw with.
    if (drawing != WindowDrawing::Gl && makeSoftwareDevice({float(w), float(h)}, own)) {
        if (gl) {
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window's pixels, not GL's
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
            // SDL allows one renderer per window, so the old one has to go before the next is
            // created.
            SDL_DestroyRenderer(renderer);
            renderer = SDL_CreateRenderer(window, -1, 0);
            if (!renderer) {
                // The window has no renderer at this point, so OpenGL is asked for again, now only
                // to show the finished surface.
                SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
                renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
            }
            SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
            if (!renderer) {
                logf("renderer: cannot show a frame on the window: %s", SDL_GetError());
                // No SdlRenderer owns these two yet, so they are freed by hand, the renderer
                // before the surface it draws into.
                SDL_DestroyRenderer(own.renderer);
                SDL_FreeSurface(own.surface);
                return nullptr;
            }
            // The logical size belonged to the renderer that was destroyed and must be set again
            // on its replacement.
            SDL_RenderSetLogicalSize(renderer, w, h);
        }
        own.window = window;
        own.screen = renderer;
        own.picture = device.picture;
        return std::unique_ptr<SdlRenderer>(new SoftwareRenderer(own));
    }
    // With OpenGL this is reached only when the memory surface could not be made; the GL renderer
    // is still whole and is used after all.
    if (gl) return std::unique_ptr<SdlRenderer>(new SdlRenderer(device));
    return std::unique_ptr<SdlRenderer>(new SoftwareRenderer(device));
}

void SdlRenderer::releaseDevice() {
    // Queued saves still happen: they only need pixels already copied.
    std::vector<std::function<void()>> work;
    // Swapped out before running, so that work which queues more work appends to the emptied
    // member and not to the list being walked.
    work.swap(frameEndWork_);
    for (auto& w : work)
        w();
    // An entry whose texture has died holds the only pointer to its copy. Copies of living
    // textures are taken back by reloadTextures, which does nothing while a target is bound, so
    // the stack must be emptied first.
    for (const Target& t : targets_)
        if (!t.texture) destroyCopy(t.copy);
    targets_.clear();
    SdlRenderer::reloadTextures();  // textures may live on: take our copies back from them
}

SdlRenderer::~SdlRenderer() {
    if (shownDiff_) shownDiff_->clear();  // the textures it holds may go now, while copies can
    // The SDL textures belong to renderer_, so the copies are destroyed while it still exists. The
    // surface and the window follow after the renderer that draws on them.
    releaseDevice();
    SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (ownsWindow_ && window_) SDL_DestroyWindow(window_);
    if (quitVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---- what it is ------------------------------------------------------------------------------

std::string SdlRenderer::getBackendName() const {
    return rendererName(renderer_);
}

// The size the world is laid out in: the picture size when one was given, else the size of the
// real frame. The two may differ, so code that needs the frame's own pixels uses getFrameSize.
Size SdlRenderer::getWindowSize() const {
    return picture_.width > 0 ? picture_ : getFrameSize();
}

Size SdlRenderer::getFrameSize() const {
    // A memory surface knows its own size. Otherwise the logical size counts, since it stays fixed
    // when the window is resized; SDL reports 0 for it when none was set, and then the output size
    // is used.
    if (surface_) return {static_cast<float>(surface_->w), static_cast<float>(surface_->h)};
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(renderer_, &lw, &lh);
    if (lw > 0 && lh > 0) return {static_cast<float>(lw), static_cast<float>(lh)};
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

Size SdlRenderer::getTargetSize() const {
    return targets_.empty() ? getWindowSize() : targets_.back().size;
}

// Frees the SDL textures of each uploaded texture and returns how many textures that concerned, or
// 0 while a target is bound. The textures keep their pixels, so the next use makes and fills new
// copies.
int SdlRenderer::reloadTextures() {
    if (!targets_.empty()) return 0;  // only between frames, when no target is bound
    std::vector<Texture*> textures(uploaded_.begin(), uploaded_.end());
    uploaded_.clear();
    for (Texture* t : textures)
        destroyCopy(static_cast<Copy*>(t->takeBackendCopy(this)));
    if (shownDiff_) shownDiff_->forget();
    return int(textures.size());
}

// ---- frame -----------------------------------------------------------------------------------

void SdlRenderer::resetTargets() {
    // Popping in order still copies what was drawn into each texture. The window's clips go as
    // well, so a push left unmatched in one frame does not limit the next.
    while (!targets_.empty())
        popRenderTarget();
    windowClips_.clear();
    applyClip();
}

void SdlRenderer::beginFrame() {
    resetTargets();
    if (shownDiff_) {
        if (framing_) finishRecordedFrame();  // a frame that never ended
        const Size size = getFrameSize();
        shownDiff_->begin(whole(size.width), whole(size.height));
        // framing_ lasts until the frame is finished, while recording_ ends as soon as the
        // recorded calls are drawn. Both are set before the clear below, which makes that clear
        // the first recorded entry.
        framing_ = recording_ = true;
        drawn_ = false;
    }
    clear({0, 0, 0, 255});
}

void SdlRenderer::drawRecorded() {
    if (!recording_) return;
    // Switched off before the replay, so a second call does nothing and later draws in this frame
    // go straight to SDL, on top of what was replayed.
    recording_ = false;
    drawn_ = true;
    const float height = getWindowSize().height;
    for (const FrameDiff::Draw& d : shownDiff_->draws()) {
        if (d.clear) {
            SDL_SetRenderDrawColor(renderer_, d.color.r, d.color.g, d.color.b, d.color.a);
            SDL_RenderClear(renderer_);  // the whole frame, whatever the clip
            continue;
        }
        // Each call is replayed under the clip that was in force when it was recorded. The
        // applyClip after the loop brings back the clip of the current stack.
        SDL_RenderSetClipRect(renderer_, d.clipped ? &d.clip : nullptr);
        Copy* copy = d.texture ? sourceCopy(d.texture.get()) : nullptr;
        if (copy && copy->failed) continue;
        drawGeometry(d.texture.get(), copy, shownDiff_->vertices(d), d.vertexCount,
                     shownDiff_->indices(d), d.indexCount, height, d.blend);
    }
    applyClip();
}

void SdlRenderer::finishRecordedFrame() {
    // The back buffer holds nothing of the frame before once it was presented: a frame is drawn
    // whole or not at all. One read, or shown again, is drawn whatever changed.
    const bool early = drawn_;
    bool draw = early || showAgain_ || !screenshots_.empty() || !frameEndWork_.empty();
    if (framing_) {
        // finish() stands on the left of || so that it runs even when the frame is to be drawn
        // anyway. If a read has already caused the replay, drawRecorded returns at once.
        draw = !shownDiff_->finish().empty() || draw;
        if (draw) drawRecorded();
        shownDiff_->roll();
    }
    // Drawn as it came (after a read, or outside a frame): the next frame cannot trust this one.
    if (!framing_ || early) shownDiff_->forget();
    framing_ = recording_ = drawn_ = false;
    // When false, presentFrame leaves the picture on the window as it is.
    showFrame_ = draw;
}

void SdlRenderer::endFrame() {
    if (!targets_.empty()) {
        logf("renderer: %zu render target(s) still bound at the end of the frame; closed",
             targets_.size());
        while (!targets_.empty())
            popRenderTarget();
    }
    if (shownDiff_) finishRecordedFrame();
    beforeFrameEnds();
    if (!screenshots_.empty()) {
        std::vector<std::pair<std::string, ScreenshotDone>> shots;
        // The list is emptied before any callback runs, so a screenshot requested from `done`
        // waits for the next frame.
        shots.swap(screenshots_);
        Size size = getWindowSize();
        int w = whole(size.width), h = whole(size.height);
        std::vector<uint8_t> pixels = readTarget(0, 0, w, h);
        // The window's frame is opaque, whatever a BlendMode::None draw left in its alpha.
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
        // The frame is read once and this one texture is saved to each requested path.
        RefPtr<Texture> shot(Texture::createWithPixels(w, h, std::move(pixels)));
        for (const auto& [path, done] : shots) {
            std::string error;
            bool written = shot->saveToPng(path, done ? &error : nullptr);
            if (done) done(written, error);
        }
    }
    std::vector<std::function<void()>> work;
    work.swap(frameEndWork_);
    for (auto& w : work)
        w();
    // Presenting comes last, because the back buffer need not keep its contents afterwards and
    // both the screenshots and the queued work may read the frame.
    presentFrame();
}

void SdlRenderer::presentFrame() {
    if (presents_ && showFrame_) {
        SDL_RenderPresent(renderer_);
        countShown();
        // Cleared only after a real present, so the request to show the frame again lasts until it
        // has been met.
        showAgain_ = false;
    } else {
        // Batched commands, such as those for render targets, are still sent when nothing is
        // shown.
        SDL_RenderFlush(renderer_);
    }
}

// ---- drawing ---------------------------------------------------------------------------------

void SdlRenderer::drawTriangles(Texture* texture, const Vertex* vertices, int vertexCount,
                                const int* indices, int indexCount, BlendMode blend) {
    // Drops an incomplete last triangle: 8 indices draw as 6.
    indexCount -= indexCount % 3;
    if (clippedAway_ || !vertices || vertexCount <= 0 || !indices || indexCount <= 0) return;
    Copy* copy = nullptr;
    if (texture) {
        copy = sourceCopy(texture);
        if (copy->failed) return;
    }
    // World y runs up from the bottom; target pixels run down from the top.
    drawOnTarget(texture, copy, vertices, vertexCount, indices, indexCount, getTargetSize().height,
                 blend);
}

void SdlRenderer::drawOnTarget(Texture* texture, Copy* copy, const Vertex* vertices,
                               int vertexCount, const int* indices, int indexCount, float height,
                               BlendMode blend) {
    if (shownDiff_ && onWindowFrame()) {
        if (recording_) {
            SDL_Rect clip;
            // The clip is stored with the call, because the stack may have changed by the time of
            // the replay. `clip` is filled only when clipping is on; otherwise a null pointer is
            // passed.
            const bool clipped = SDL_RenderIsClipEnabled(renderer_);
            if (clipped) SDL_RenderGetClipRect(renderer_, &clip);
            shownDiff_->addTriangles(texture, vertices, vertexCount, indices, indexCount, blend,
                                     clipped ? &clip : nullptr, height);
            return;
        }
        // Something reached the window's frame outside the recording. finishRecordedFrame then
        // shows this frame and makes shownDiff_ forget it.
        drawn_ = true;
    }
    drawGeometry(texture, copy, vertices, vertexCount, indices, indexCount, height, blend);
}

void SdlRenderer::drawGeometry(Texture* texture, Copy* copy, const Vertex* vertices,
                               int vertexCount, const int* indices, int indexCount, float height,
                               BlendMode blend) {
    settle();
    scratchXy_.resize(static_cast<std::size_t>(vertexCount) * 2);
    for (int i = 0; i < vertexCount; ++i) {
        scratchXy_[2 * i] = vertices[i].position.x;
        // In a target 680 high, a vertex at world y 100 lands on row 580.
        scratchXy_[2 * i + 1] = height - vertices[i].position.y;
    }
    SDL_Texture* sdlTexture = nullptr;
    if (texture && !(sdlTexture = uploadedSource(texture, copy))) return;
    SDL_BlendMode mode = toSdl(blend);
    // SDL takes the blend mode from the texture when there is one and from the renderer otherwise,
    // so the mode has to be set on the matching one.
    if (sdlTexture)
        SDL_SetTextureBlendMode(sdlTexture, mode);
    else
        SDL_SetRenderDrawBlendMode(renderer_, mode);
    if (cutToBand(scratchXy_.data(), vertices, vertexCount, indices, indexCount, getTargetSize(),
                  cutVertices_)) {
        if (cutVertices_.empty()) return;
        // The cut corners are already in target pixels, so they are not flipped again. Position,
        // colour and texture coordinate are read from the same array with one stride, and without
        // an index list SDL takes the corners three by three.
        const Vertex& first = cutVertices_[0];
        SDL_RenderGeometryRaw(renderer_, sdlTexture, &first.position.x, sizeof(Vertex),
                              reinterpret_cast<const SDL_Color*>(&first.color), sizeof(Vertex),
                              &first.texCoord.x, sizeof(Vertex),
                              static_cast<int>(cutVertices_.size()), nullptr, 0, 0);
        return;
    }
    // Only the positions come from the scratch array, two floats apart per vertex. Colours and
    // texture coordinates are read in place from the caller's vertices, hence the different
    // strides.
    SDL_RenderGeometryRaw(renderer_, sdlTexture, scratchXy_.data(), 2 * sizeof(float),
                          reinterpret_cast<const SDL_Color*>(&vertices[0].color), sizeof(Vertex),
                          &vertices[0].texCoord.x, sizeof(Vertex), vertexCount, indices, indexCount,
                          sizeof(int));
}

// Clips belong to what is being drawn into: those of the window do not limit a render target, and
// they apply again once the target is popped.
std::vector<Rect>& SdlRenderer::clips() {
    return targets_.empty() ? windowClips_ : targets_.back().clips;
}

void SdlRenderer::pushClip(const Rect& world) {
    std::vector<Rect>& stack = clips();
    Rect r = world;
    if (!stack.empty()) {
        const Rect& outer = stack.back();
        // The stack holds rectangles that are already intersected, so only the top one matters. An
        // outer range of 0 to 100 and an inner one of 80 to 150 leave 80 to 100; an inner one of
        // 120 to 150 gives a width of -20, stored as 0, which applyClip treats as nothing visible.
        float x0 = std::max(r.getMinX(), outer.getMinX());
        float y0 = std::max(r.getMinY(), outer.getMinY());
        float x1 = std::min(r.getMaxX(), outer.getMaxX());
        float y1 = std::min(r.getMaxY(), outer.getMaxY());
        r = Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    stack.push_back(r);
    applyClip();
}

void SdlRenderer::popClip() {
    std::vector<Rect>& stack = clips();
    if (stack.empty()) return;
    stack.pop_back();
    applyClip();
}

void SdlRenderer::applyClip() {
    const std::vector<Rect>& stack = clips();
    clippedAway_ = false;
    if (stack.empty()) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    const Rect& r = stack.back();
    const float height = getTargetSize().height;
    // The edges are rounded, not the size, so rectangles that share an edge in the world share it
    // in pixels too. In a target 680 high, world y 100 to 300 becomes rows 380 to 580, the upper
    // world edge giving the smaller row.
    int x0 = static_cast<int>(std::lround(r.getMinX()));
    int x1 = static_cast<int>(std::lround(r.getMaxX()));
    int y0 = static_cast<int>(std::lround(height - r.getMaxY()));
    int y1 = static_cast<int>(std::lround(height - r.getMinY()));
    if (x1 <= x0 || y1 <= y0) {
        // SDL takes an empty clip rectangle as no clipping at all.
        clippedAway_ = true;
        return;
    }
    SDL_Rect rect{x0, y0, x1 - x0, y1 - y0};
    SDL_RenderSetClipRect(renderer_, &rect);
}

void SdlRenderer::clear(Color4B color) {
    if (shownDiff_ && targets_.empty()) {
        if (recording_) {
            shownDiff_->addClear(color);
            return;
        }
        drawn_ = true;
    }
    // Render targets hold premultiplied colour, so the clear colour must match: (200, 100, 50,
    // 128) is written as (100, 50, 25, 128). The window's frame takes the colour as given.
    if (!targets_.empty()) {
        auto pre = premultiplied({color.r, color.g, color.b, color.a});
        color = {pre[0], pre[1], pre[2], pre[3]};
    }
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    SDL_RenderClear(renderer_);
}

// ---- render targets --------------------------------------------------------------------------

bool SdlRenderer::pushRenderTarget(Texture* target) {
    if (!target || !SDL_RenderTargetSupported(renderer_)) return false;
    // The replay uploads a texture's pixels as they are at that moment. Recorded calls that use
    // this texture therefore have to be drawn before new drawing changes it.
    if (recording_ && shownDiff_->uses(target)) drawRecorded();  // it shows what it was
    settle();
    SDL_Texture* sdlTarget = targetTexture(target);
    if (!sdlTarget || SDL_SetRenderTarget(renderer_, sdlTarget) != 0) return false;
    // Pushed only after SDL has accepted the target, so a false result leaves the stack unchanged
    // and needs no pop. The new entry starts with no clips.
    targets_.push_back({target, copyOf(target), target->getContentSize(), {}});
    applyClip();
    return true;
}

void SdlRenderer::popRenderTarget() {
    if (targets_.empty()) return;
    Target& top = targets_.back();
    if (top.texture) {
        // Read while the entry is still on the stack, because readTarget chooses the pixel format
        // and the conversion from premultiplied alpha by looking at targets_.
        std::vector<uint8_t> pixels =
            readTarget(0, 0, top.texture->getWidth(), top.texture->getHeight());
        if (!pixels.empty()) {
            top.texture->setPixels(std::move(pixels));
            // The SDL target already holds these pixels, so marking it current saves an upload at
            // the next push. sourceVersion is left alone, and drawing with the texture compares it
            // with the new version.
            top.copy->targetVersion = top.texture->getVersion();
        }
    }
    // When the texture died while bound, this entry is the last holder of its copy. The copy is
    // destroyed only after SDL has been switched to the previous target, since until then it is
    // the one being drawn into.
    Copy* orphan = top.texture ? nullptr : top.copy;
    targets_.pop_back();
    SDL_SetRenderTarget(renderer_, targets_.empty() ? nullptr : targets_.back().copy->target);
    destroyCopy(orphan);
    applyClip();
}

// ---- reading back ----------------------------------------------------------------------------

std::vector<uint8_t> SdlRenderer::readPixels(const Rect& world) {
    Size size = getTargetSize();
    int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    // Rounded to pixels and then held inside the target: with a height of 680, world y 600 to 700
    // gives rows -20 to 80, read as 0 to 80. A rectangle wholly outside collapses to nothing and
    // gives an empty result.
    int x0 = std::clamp(static_cast<int>(std::lround(world.getMinX())), 0, w);
    int x1 = std::clamp(static_cast<int>(std::lround(world.getMaxX())), 0, w);
    int y0 = std::clamp(static_cast<int>(std::lround(size.height - world.getMaxY())), 0, h);
    int y1 = std::clamp(static_cast<int>(std::lround(size.height - world.getMinY())), 0, h);
    if (x1 <= x0 || y1 <= y0) return {};
    return readTarget(x0, y0, x1 - x0, y1 - y0);
}

std::vector<uint8_t> SdlRenderer::readTarget(int x, int y, int w, int h) {
    // Until the replay the window's frame holds none of the recorded calls, so they are drawn
    // before it is read.
    if (recording_ && targets_.empty()) drawRecorded();
    beforeReading(targets_.empty());
    settle();
    std::vector<uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    SDL_Rect rect{x, y, w, h};
    // Reading in the target's own format spares SDL's slow general conversion; swapping red and
    // blue here is cheap.
    const bool bgra = targets_.empty() && !surface_;
    if (SDL_RenderReadPixels(renderer_, &rect,
                             bgra ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGBA32,
                             pixels.data(), w * 4) != 0) {
        logf("renderer: cannot read back %dx%d pixels: %s", w, h, SDL_GetError());
        return {};
    }
    // ARGB8888 lies in memory as blue, green, red, alpha on little-endian machines; swapping bytes
    // 0 and 2 of each pixel gives the RGBA order that callers get.
    if (bgra)
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            std::swap(pixels[i], pixels[i + 2]);
    if (!targets_.empty()) unpremultiply(pixels);
    return pixels;
}

std::vector<uint8_t> SdlRenderer::readFrame() {
    if (!targets_.empty()) return {};
    Size size = getFrameSize();
    // Reads the real frame, whose size can differ from the picture size that getTargetSize reports
    // for the window.
    return readTarget(0, 0, whole(size.width), whole(size.height));
}

void SdlRenderer::requestScreenshot(const std::string& path, ScreenshotDone done) {
    screenshots_.emplace_back(path, std::move(done));
}

void SdlRenderer::runAtEndOfFrame(std::function<void()> work) {
    // An empty function is dropped here, because calling it at the end of the frame would throw.
    if (work) frameEndWork_.push_back(std::move(work));
}

// ---- texture copies --------------------------------------------------------------------------

SdlRenderer::Copy* SdlRenderer::copyOf(Texture* texture) {
    // The texture stores the handle under this renderer's address, so several renderers can each
    // keep a copy of one texture. uploaded_ remembers which textures hold one, so that
    // reloadTextures can take them back.
    if (void* handle = texture->getBackendCopy(this)) return static_cast<Copy*>(handle);
    auto* copy = new Copy;
    texture->setBackendCopy(this, copy);
    uploaded_.insert(texture);
    return copy;
}

SDL_Texture* SdlRenderer::uploadedSource(Texture* texture, Copy* copy) {
    if (copy->failed) return nullptr;
    if (!copy->source) {
        copy->source =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                              texture->getWidth(), texture->getHeight());
        if (!copy->source) {
            // Stays set for the life of the copy, so the failure is logged once and later draws
            // with this texture are skipped.
            copy->failed = true;
            logf("renderer: cannot upload the %dx%d texture \"%s\": %s", texture->getWidth(),
                 texture->getHeight(), texture->getSourceFile().c_str(), SDL_GetError());
            return nullptr;
        }
        SDL_SetTextureScaleMode(copy->source, SDL_ScaleModeLinear);
        copy->sourceVersion = texture->getVersion() + 1;  // anything but the current one
    }
    // The pixels are sent again only after the texture has changed; drawing it repeatedly costs
    // one comparison.
    if (copy->sourceVersion != texture->getVersion()) {
        SDL_UpdateTexture(copy->source, nullptr, texture->getPixels().data(),
                          texture->getWidth() * 4);
        copy->sourceVersion = texture->getVersion();
    }
    return copy->source;
}

// A texture can have both a source and a target, because they hold different data: straight alpha
// to sample from and premultiplied colour to draw into. A failure to make the target is not
// remembered in `failed`, so the next push tries again.
SDL_Texture* SdlRenderer::targetTexture(Texture* texture) {
    Copy* copy = copyOf(texture);
    if (!copy->target) {
        copy->target =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                              texture->getWidth(), texture->getHeight());
        if (!copy->target) {
            logf("renderer: cannot make a %dx%d render target: %s", texture->getWidth(),
                 texture->getHeight(), SDL_GetError());
            return nullptr;
        }
        SDL_SetTextureBlendMode(copy->target, SDL_BLENDMODE_NONE);
        copy->targetVersion = 0;
    }
    if (copy->targetVersion != texture->getVersion()) {
        std::vector<uint8_t> pre = premultiplied(texture->getPixels());
        SDL_UpdateTexture(copy->target, nullptr, pre.data(), texture->getWidth() * 4);
        copy->targetVersion = texture->getVersion();
    }
    return copy->target;
}

// Accepts null, which popRenderTarget passes when the texture is still alive. It must run before
// renderer_ is destroyed, as it frees textures that belong to it.
void SdlRenderer::destroyCopy(Copy* copy) {
    if (!copy) return;
    if (copy->source) SDL_DestroyTexture(copy->source);
    if (copy->target) SDL_DestroyTexture(copy->target);
    forgetCopy(copy);
    delete copy;
}

void SdlRenderer::onTextureDestroyed(Texture* texture, void* handle) {
    uploaded_.erase(texture);
    for (Target& t : targets_) {
        if (t.texture == texture) {
            // Keep drawing into the dying target's copy until the pop; only the read-back goes.
            t.texture = nullptr;
            return;
        }
    }
    destroyCopy(static_cast<Copy*>(handle));
}

}  // namespace eng
