#include "engine/render/SdlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/render/PixelRows.h"

namespace eng {

static_assert(sizeof(Color4B) == sizeof(SDL_Color), "vertex colours are handed to SDL as is");

struct SdlRenderer::Copy {
    SDL_Texture* source = nullptr;  // what SDL samples: straight alpha; made when first needed
    uint64_t sourceVersion = 0;     // the texture version `source` holds
    uint64_t seenVersion = 0;       // the texture version `opaque` describes
    bool seen = false;
    SDL_Texture* target = nullptr;  // what is drawn into: premultiplied, see pushRenderTarget
    uint64_t targetVersion = 0;
    bool failed = false;  // upload failed once (logged); not retried
    bool opaque = false;  // every pixel of the uploaded source has alpha 255
    // Software path: one stretched blit as SDL drew it (the part inside its target), kept for
    // as long as the same blit is asked for again, frame after frame.
    struct StretchKey {
        SDL_Rect source{};
        SDL_FRect dest{};
        int flip = 0;
        int targetW = 0, targetH = 0;
        uint64_t version = 0;
        bool operator==(const StretchKey& o) const {
            return std::memcmp(&source, &o.source, sizeof source) == 0 &&
                   std::memcmp(&dest, &o.dest, sizeof dest) == 0 && flip == o.flip &&
                   targetW == o.targetW && targetH == o.targetH && version == o.version;
        }
    };
    struct Stretched {
        StretchKey key;  // what `pixels` show
        bool made = false;
        StretchKey asked;  // the last blit that had no copy
        bool askedOnce = false;
        std::vector<uint8_t> pixels;     // what SDL drew, rows of at.w; empty: SDL draws it
        SDL_Texture* texture = nullptr;  // made from them when SDL must draw the copy
        SDL_Rect at{};                   // target pixels
        uint64_t drawnIn = 0;            // the frame it was last drawn in
    } stretched;
};

struct SdlRenderer::DirectFrame {
    uint8_t* pixels = nullptr;
    int pitch = 0;
    SDL_Rect bounds{};  // the frame within its clip

    uint32_t* row(int y) const {
        return reinterpret_cast<uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * pitch);
    }
};

// A quad of two triangles that covers a target-aligned rectangle with its image laid straight or
// mirrored across it, in target pixels: what SDL's software renderer can copy as a blit.
struct SdlRenderer::Blit {
    SDL_Rect source;
    SDL_FRect dest;
    SDL_RendererFlip flip;
    Color4B color;

    bool modulated() const {
        return color.r != 255 || color.g != 255 || color.b != 255 || color.a != 255;
    }
    // Unscaled at a whole-pixel place: each target pixel shows one texel whole.
    bool pixelForTexel() const {
        auto whole = [](float f) { return std::fabs(f - std::round(f)) < 1e-3f; };
        return std::fabs(dest.w - static_cast<float>(source.w)) < 1e-3f &&
               std::fabs(dest.h - static_cast<float>(source.h)) < 1e-3f && whole(dest.x) &&
               whole(dest.y);
    }
};

namespace {

// Stretched blits kept at once: enough for a background covering the window and some large
// sprites over it, little beside the images themselves.
constexpr std::size_t kStretchedBudget = 4u << 20;

// A straight blit up to this many times the target's area is left to SDL's stretch.
constexpr float kLargestStretch = 16;

int whole(float v) {
    return std::max(1, static_cast<int>(std::lround(v)));
}

SDL_BlendMode toSdl(BlendMode mode) {
    switch (mode) {
        case BlendMode::Alpha:
            return SDL_BLENDMODE_BLEND;
        case BlendMode::Additive:
            return SDL_BLENDMODE_ADD;
        case BlendMode::None:
            return SDL_BLENDMODE_NONE;
    }
    return SDL_BLENDMODE_BLEND;
}

// Drawing with straight-alpha blending over a picture kept premultiplied gives the right
// premultiplied result (src * a + dst * (1 - a) for colour and alpha alike). A target starts
// transparent, so its contents are kept premultiplied and converted back on reading.
std::vector<uint8_t> premultiplied(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out(rgba.size());
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        unsigned a = rgba[i + 3];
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
        for (int k = 0; k < 3; ++k)
            rgba[i + k] =
                a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (rgba[i + k] * 255 + a / 2) / a));
    }
}

bool allOpaque(const std::vector<uint8_t>& rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) return false;
    return true;
}

// Sprites, labels and bars draw one quad: four corners of one colour, two triangles of distinct
// corners that share one diagonal. Fills `uses` with how many triangles use each corner.
bool isQuad(const Vertex* v, int vertexCount, const int* indices, int indexCount, int uses[4]) {
    if (vertexCount != 4 || indexCount != 6) return false;
    for (int i = 1; i < 4; ++i)
        if (std::memcmp(&v[i].color, &v[0].color, sizeof(Color4B)) != 0) return false;
    std::fill(uses, uses + 4, 0);
    for (int k = 0; k < 6; ++k) {
        if (indices[k] < 0 || indices[k] > 3) return false;
        ++uses[indices[k]];
    }
    for (int tri = 0; tri < 6; tri += 3)
        if (indices[tri] == indices[tri + 1] || indices[tri] == indices[tri + 2] ||
            indices[tri + 1] == indices[tri + 2])
            return false;
    int once = 0;
    for (int i = 0; i < 4; ++i)
        once += uses[i] == 1;
    return once == 2;  // then the other two are used twice
}

std::string rendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return "unknown";
    return info.name;
}

}  // namespace

// ---- making ----------------------------------------------------------------------------------

SdlRenderer::SdlRenderer(SDL_Window* window, SDL_Renderer* renderer, SDL_Surface* surface,
                         bool ownsWindow)
    : window_(window), renderer_(renderer), surface_(surface), ownsWindow_(ownsWindow) {
    gl_ = rendererName(renderer_).rfind("opengl", 0) == 0;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

std::unique_ptr<SdlRenderer> SdlRenderer::createHeadless(Size size, bool preferGl) {
    if (!preferGl) return createSoftware(size);

    std::string why;
    // The offscreen driver needs no display server; Mesa gives it a GL context through EGL.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started) {
        // The GL library stays loaded for the life of the process: unloading Mesa each time the
        // last renderer goes is slow, and leaves the memory its globals held unreachable.
        static bool glKept = false;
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
            if (renderer && rendererName(renderer).rfind("opengl", 0) == 0) {
                std::unique_ptr<SdlRenderer> r(new SdlRenderer(window, renderer, nullptr, true));
                r->quitVideo_ = true;
                return r;
            }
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
    return createSoftware(size);
}

std::unique_ptr<SdlRenderer> SdlRenderer::createSoftware(Size size) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, whole(size.width), whole(size.height),
                                                          32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        logf("renderer: cannot make a software renderer of %dx%d: %s", whole(size.width),
             whole(size.height), SDL_GetError());
        if (surface) SDL_FreeSurface(surface);
        return nullptr;
    }
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(nullptr, renderer, surface, false));
}

std::unique_ptr<SdlRenderer> SdlRenderer::createForWindow(SDL_Window* window, Size picture) {
    if (!window) {
        logLine("renderer: no window given; nothing to draw on");
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer) {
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
    std::unique_ptr<SdlRenderer> r(new SdlRenderer(window, renderer, nullptr, false));
    r->presents_ = true;
    if (picture.width > 0 && picture.height > 0) r->picture_ = picture;
    return r;
}

SdlRenderer::~SdlRenderer() {
    // Queued saves still happen: they only need pixels already copied.
    std::vector<std::function<void()>> work;
    work.swap(frameEndWork_);
    for (auto& w : work)
        w();
    for (const Target& t : targets_)
        if (!t.texture) destroyCopy(t.copy);
    targets_.clear();
    reloadTextures();  // textures may live on: take our copies back from them
    SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (ownsWindow_ && window_) SDL_DestroyWindow(window_);
    if (quitVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---- what it is ------------------------------------------------------------------------------

std::string SdlRenderer::getBackendName() const {
    return rendererName(renderer_);
}

Size SdlRenderer::getWindowSize() const {
    if (picture_.width > 0) return picture_;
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

int SdlRenderer::reloadTextures() {
    if (!targets_.empty()) return 0;  // only between frames, when no target is bound
    std::vector<Texture*> textures(uploaded_.begin(), uploaded_.end());
    uploaded_.clear();
    for (Texture* t : textures)
        destroyCopy(static_cast<Copy*>(t->takeBackendCopy(this)));
    if (sampledScratch_) SDL_DestroyTexture(sampledScratch_);
    sampledScratch_ = nullptr;
    sampledWidth_ = sampledHeight_ = 0;
    return int(textures.size());
}

// ---- frame -----------------------------------------------------------------------------------

void SdlRenderer::beginFrame() {
    dropUnusedStretches();
    ++frame_;
    while (!targets_.empty())
        popRenderTarget();
    windowClips_.clear();
    applyClip();
    clear({0, 0, 0, 255});
}

void SdlRenderer::endFrame() {
    settleClear();  // a frame that drew nothing
    if (!targets_.empty()) {
        logf("renderer: %zu render target(s) still bound at the end of the frame; closed",
             targets_.size());
        while (!targets_.empty())
            popRenderTarget();
    }
    if (!screenshots_.empty()) {
        std::vector<std::string> paths;
        paths.swap(screenshots_);
        Size size = getWindowSize();
        int w = whole(size.width), h = whole(size.height);
        std::vector<uint8_t> pixels = readTarget(0, 0, w, h);
        // The window's frame is opaque, whatever a BlendMode::None draw left in its alpha.
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
        RefPtr<Texture> shot(Texture::createWithPixels(w, h, std::move(pixels)));
        for (const std::string& path : paths)
            shot->saveToPng(path);
    }
    std::vector<std::function<void()>> work;
    work.swap(frameEndWork_);
    for (auto& w : work)
        w();
    if (presents_)
        SDL_RenderPresent(renderer_);
    else
        SDL_RenderFlush(renderer_);
}

// ---- drawing ---------------------------------------------------------------------------------

void SdlRenderer::drawTriangles(Texture* texture, const Vertex* vertices, int vertexCount,
                                const int* indices, int indexCount, BlendMode blend) {
    indexCount -= indexCount % 3;
    if (clippedAway_ || !vertices || vertexCount <= 0 || !indices || indexCount <= 0) return;
    Copy* copy = nullptr;
    if (texture) {
        copy = sourceCopy(texture);
        if (copy->failed) return;
    }
    // World y runs up from the bottom; target pixels run down from the top.
    const float height = getTargetSize().height;
    if (!gl_ && quadShortcuts_ && texture) {
        int uses[4];
        if (isQuad(vertices, vertexCount, indices, indexCount, uses)) {
            if (drawQuad(texture, copy, vertices, uses, height, blend)) return;
        } else if (drawQuads(texture, copy, vertices, vertexCount, indices, indexCount, height,
                             blend)) {
            return;
        }
    }
    drawGeometry(texture, copy, vertices, vertexCount, indices, indexCount, height, blend);
}

bool SdlRenderer::drawQuad(Texture* texture, Copy* copy, const Vertex* vertices, const int uses[4],
                           float height, BlendMode blend) {
    Blit blit{};
    // SDL stretches a straight blit whole before it clips it: one far larger than the target
    // (a dimming veil scaled to cover any window) needs more memory than there is, and SDL
    // draws nothing; our sampler draws only what lands on the target.
    const Size target = getTargetSize();
    bool straight =
        findBlit(vertices, uses, height, texture->getWidth(), texture->getHeight(), blit);
    if (clearPending_) {
        // An opaque quad over the whole unclipped frame hides the clear; anything else needs it.
        auto hidesClear = [&] {
            const SDL_FRect& d = blit.dest;
            const bool opaque = blend == BlendMode::None ||
                                (blend == BlendMode::Alpha && copy->opaque && blit.color.a == 255);
            return opaque && !SDL_RenderIsClipEnabled(renderer_) && d.x <= 0 && d.y <= 0 &&
                   d.x + d.w >= target.width && d.y + d.h >= target.height;
        };
        if (straight && hidesClear())
            clearPending_ = false;
        else
            settleClear();
    }
    if (straight && blit.dest.w * blit.dest.h > kLargestStretch * target.width * target.height) {
        if (blend != BlendMode::None && (fillFromOneTexel(texture, blit, blend) ||
                                         drawSampled(texture, vertices, uses, height, blend)))
            return true;
    } else if (straight &&
               !(blit.modulated() && blit.pixelForTexel() && blend != BlendMode::None)) {
        if (drawBlit(texture, copy, blit, blend)) return true;
    }
    // Turned quads, tinted or faded ones shown pixel for texel (SDL blends those through a slow
    // general path) and moving stretches go to our sampler. It cannot overwrite: that would also
    // clear the corners of the box around a turned quad.
    return blend != BlendMode::None && drawSampled(texture, vertices, uses, height, blend);
}

bool SdlRenderer::drawQuads(Texture* texture, Copy* copy, const Vertex* vertices, int vertexCount,
                            const int* indices, int indexCount, float height, BlendMode blend) {
    // A batch of quads (particles): every six indices name four neighbouring vertices of their
    // own. Checked whole before anything is drawn, so that SDL never draws the batch twice.
    if (indexCount % 6 != 0) return false;
    quads_.clear();
    for (int k = 0; k < indexCount; k += 6) {
        BatchQuad q{};
        q.base = *std::min_element(indices + k, indices + k + 6);
        if (q.base < 0 || q.base + 4 > vertexCount) return false;
        for (int i = 0; i < 6; ++i)
            q.local[i] = indices[k + i] - q.base;
        if (!isQuad(vertices + q.base, 4, q.local, 6, q.uses)) return false;
        quads_.push_back(q);
    }
    for (const BatchQuad& q : quads_)
        if (!drawQuad(texture, copy, vertices + q.base, q.uses, height, blend))
            drawGeometry(texture, copy, vertices + q.base, 4, q.local, 6, height, blend);
    return true;
}

void SdlRenderer::drawGeometry(Texture* texture, Copy* copy, const Vertex* vertices,
                               int vertexCount, const int* indices, int indexCount, float height,
                               BlendMode blend) {
    settleClear();
    scratchXy_.resize(static_cast<std::size_t>(vertexCount) * 2);
    for (int i = 0; i < vertexCount; ++i) {
        scratchXy_[2 * i] = vertices[i].position.x;
        scratchXy_[2 * i + 1] = height - vertices[i].position.y;
    }
    SDL_Texture* sdlTexture = nullptr;
    if (texture && !(sdlTexture = uploadedSource(texture, copy))) return;
    SDL_BlendMode mode = toSdl(blend);
    if (sdlTexture)
        SDL_SetTextureBlendMode(sdlTexture, mode);
    else
        SDL_SetRenderDrawBlendMode(renderer_, mode);
    SDL_RenderGeometryRaw(renderer_, sdlTexture, scratchXy_.data(), 2 * sizeof(float),
                          reinterpret_cast<const SDL_Color*>(&vertices[0].color), sizeof(Vertex),
                          &vertices[0].texCoord.x, sizeof(Vertex), vertexCount, indices, indexCount,
                          sizeof(int));
}

bool SdlRenderer::findBlit(const Vertex* v, const int uses[4], float height, int textureWidth,
                           int textureHeight, Blit& out) {
    constexpr float kSamePlace = 1e-3f;  // target pixels
    constexpr float kSameTexel = 1e-2f;  // texels
    float x0 = v[0].position.x, x1 = x0, y0 = v[0].position.y, y1 = y0;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, v[i].position.x), x1 = std::max(x1, v[i].position.x);
        y0 = std::min(y0, v[i].position.y), y1 = std::max(y1, v[i].position.y);
    }
    if (x1 - x0 <= kSamePlace || y1 - y0 <= kSamePlace) return false;
    // Each vertex sits on one corner, and the texture coordinate follows its side.
    int corner[4];
    float u[2], t[2];  // u at the left and right side, t at the bottom and top (world y up)
    int seen = 0;
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = v[i].position;
        int cx = std::fabs(p.x - x0) <= kSamePlace ? 0 : std::fabs(p.x - x1) <= kSamePlace ? 1 : -1;
        int cy = std::fabs(p.y - y0) <= kSamePlace ? 0 : std::fabs(p.y - y1) <= kSamePlace ? 1 : -1;
        if (cx < 0 || cy < 0) return false;
        corner[i] = cx | cy << 1;
        if (seen & 1 << corner[i]) return false;
        for (int k = 0; k < 4; ++k) {
            if (!(seen & 1 << k)) continue;
            bool sameX = (k & 1) == cx, sameY = (k >> 1) == cy;
            float uk = u[k & 1], tk = t[k >> 1];
            if (sameX && std::fabs(uk - v[i].texCoord.x) * textureWidth > kSameTexel) return false;
            if (sameY && std::fabs(tk - v[i].texCoord.y) * textureHeight > kSameTexel) return false;
        }
        u[cx] = v[i].texCoord.x;
        t[cy] = v[i].texCoord.y;
        seen |= 1 << corner[i];
    }
    // The triangles share a diagonal of the rectangle, not a side.
    int shared = 0;
    for (int i = 0; i < 4; ++i)
        if (uses[i] == 2) shared ^= corner[i];
    if (shared != 3) return false;  // the two shared corners differ in x and y

    // Target rows run down: the top of the picture is world y1, sampled at t[1].
    int flip = SDL_FLIP_NONE;
    float uLeft = u[0], uRight = u[1], vTop = t[1], vBottom = t[0];
    if (uLeft > uRight) std::swap(uLeft, uRight), flip |= SDL_FLIP_HORIZONTAL;
    if (vTop > vBottom) std::swap(vTop, vBottom), flip |= SDL_FLIP_VERTICAL;
    const float sx0 = uLeft * textureWidth, sx1 = uRight * textureWidth;
    const float sy0 = vTop * textureHeight, sy1 = vBottom * textureHeight;
    auto texel = [](float f, int limit, int* out) {
        long n = std::lround(f);
        if (std::fabs(f - static_cast<float>(n)) > kSameTexel || n < 0 || n > limit) return false;
        *out = static_cast<int>(n);
        return true;
    };
    int a = 0, b = 0, c = 0, d = 0;
    if (!texel(sx0, textureWidth, &a) || !texel(sx1, textureWidth, &b) ||
        !texel(sy0, textureHeight, &c) || !texel(sy1, textureHeight, &d) || b <= a || d <= c)
        return false;
    out.source = {a, c, b - a, d - c};
    out.dest = {x0, height - y1, x1 - x0, y1 - y0};
    out.flip = static_cast<SDL_RendererFlip>(flip);
    out.color = v[0].color;
    return true;
}

bool SdlRenderer::drawBlit(Texture* texture, Copy* copy, const Blit& blit, BlendMode blend) {
    // SDL's software renderer turns such a quad into the same copy itself; asking for it here
    // lets an opaque image over full opacity skip blending, which is a plain row copy.
    const Color4B c = blit.color;
    SDL_BlendMode mode = toSdl(blend);
    if (blend == BlendMode::Alpha && copy->opaque && c.a == 255) mode = SDL_BLENDMODE_NONE;
    // SDL places a whole-pixel blit at the truncated corner; so does this.
    if (!blit.modulated() && blit.pixelForTexel() &&
        composeBlit(texture->getPixels().data(), texture->getWidth() * 4, blit.source,
                    static_cast<int>(blit.dest.x), static_cast<int>(blit.dest.y), blit.flip, mode))
        return true;
    if (drawStretchedFromCache(texture, copy, blit, mode)) return true;
    // A stretch that moves, on the window's frame: SDL would stretch the whole image into a
    // scratch surface at every draw; our sampler draws just its pixels (nearest texels, where
    // SDL filters, until it holds still and the kept copy takes over).
    if (blend != BlendMode::None && surface_ && targets_.empty()) return false;
    SDL_Texture* source = uploadedSource(texture, copy);
    if (!source) return true;
    SDL_SetTextureBlendMode(source, mode);
    // Always set: SDL leaves the last quad's colour on a texture it drew itself.
    SDL_SetTextureColorMod(source, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(source, c.a);
    SDL_RenderCopyExF(renderer_, source, &blit.source, &blit.dest, 0, nullptr, blit.flip);
    // The modulation is taken when the copy is queued; triangles carry their own colour.
    if (blit.modulated()) {
        SDL_SetTextureColorMod(source, 255, 255, 255);
        SDL_SetTextureAlphaMod(source, 255);
    }
    return true;
}

bool SdlRenderer::drawStretchedFromCache(Texture* texture, Copy* copy, const Blit& blit, int mode) {
    if (gl_ || blit.modulated() || blit.pixelForTexel()) return false;
    Size size = getTargetSize();
    const Copy::StretchKey key{blit.source,
                               blit.dest,
                               blit.flip,
                               static_cast<int>(size.width),
                               static_cast<int>(size.height),
                               texture->getVersion()};
    Copy::Stretched& c = copy->stretched;
    if (!c.made || !(c.key == key)) {
        // SDL stretches an image anew at every draw (all of it, even what falls outside the
        // target): a blit that stays put is stretched once, the second frame it is asked for;
        // moving ones are left to SDL, so they never pay for a copy they cannot use.
        if (!c.askedOnce || !(c.asked == key)) {
            c.asked = key;
            c.askedOnce = true;
            return false;
        }
        if (!stretchIntoCache(texture, copy, blit, key.targetW, key.targetH)) return false;
    }
    if (c.pixels.empty()) return false;
    c.drawnIn = frame_;
    if (composeBlit(c.pixels.data(), c.at.w * 4, {0, 0, c.at.w, c.at.h}, c.at.x, c.at.y,
                    SDL_FLIP_NONE, mode))
        return true;
    if (!c.texture) {
        c.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                      c.at.w, c.at.h);
        if (!c.texture) return false;
        SDL_UpdateTexture(c.texture, nullptr, c.pixels.data(), c.at.w * 4);
    }
    SDL_SetTextureBlendMode(c.texture, static_cast<SDL_BlendMode>(mode));
    SDL_RenderCopy(renderer_, c.texture, nullptr, &c.at);
    return true;
}

bool SdlRenderer::stretchIntoCache(Texture* texture, Copy* copy, const Blit& blit, int targetW,
                                   int targetH) {
    Copy::Stretched& c = copy->stretched;
    forgetStretch(copy);
    // Drawn on a scratch frame: the target's own size for a blit reaching past it (SDL's rounding
    // of places below zero is its own), else just around the blit, moved by whole pixels.
    SDL_FRect d = blit.dest;
    const bool inside = d.x >= 0 && d.y >= 0 && d.x + d.w <= static_cast<float>(targetW) &&
                        d.y + d.h <= static_cast<float>(targetH);
    int ox = 0, oy = 0, fw = targetW, fh = targetH;
    if (inside) {
        ox = static_cast<int>(std::floor(d.x)), oy = static_cast<int>(std::floor(d.y));
        fw = static_cast<int>(std::ceil(d.x + d.w)) - ox + 1;
        fh = static_cast<int>(std::ceil(d.y + d.h)) - oy + 1;
        d.x -= static_cast<float>(ox), d.y -= static_cast<float>(oy);
    }
    struct Frame {
        SDL_Surface* surface = nullptr;
        SDL_Renderer* renderer = nullptr;
        SDL_Texture* source = nullptr;
        ~Frame() {
            if (source) SDL_DestroyTexture(source);
            if (renderer) SDL_DestroyRenderer(renderer);
            if (surface) SDL_FreeSurface(surface);
        }
    } f;
    f.surface = SDL_CreateRGBSurfaceWithFormat(0, fw, fh, 32, SDL_PIXELFORMAT_RGBA32);
    f.renderer = f.surface ? SDL_CreateSoftwareRenderer(f.surface) : nullptr;
    f.source = f.renderer
                   ? SDL_CreateTexture(f.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                       texture->getWidth(), texture->getHeight())
                   : nullptr;
    if (!f.source) return false;
    SDL_UpdateTexture(f.source, nullptr, texture->getPixels().data(), texture->getWidth() * 4);
    SDL_SetTextureScaleMode(f.source, SDL_ScaleModeLinear);  // as every source copy
    SDL_SetTextureBlendMode(f.source, SDL_BLENDMODE_NONE);
    auto pixel = [&f](int x, int y) {
        return static_cast<const uint8_t*>(f.surface->pixels) +
               static_cast<std::ptrdiff_t>(y) * f.surface->pitch + x * 4;
    };
    // A stretched blit writes one rectangle: found through its middle row and column, drawn over
    // two different clears; the pixels it wrote are the ones alike in both, whatever their colour.
    const int midX = std::clamp(static_cast<int>(d.x + d.w / 2), 0, fw - 1);
    const int midY = std::clamp(static_cast<int>(d.y + d.h / 2), 0, fh - 1);
    std::vector<uint8_t> row(static_cast<std::size_t>(fw) * 4), column;
    for (int k = 0; k < 2; ++k) {
        const uint8_t clear = k == 0 ? 0 : 255;
        SDL_SetRenderDrawColor(f.renderer, clear, clear, clear, clear);
        SDL_RenderClear(f.renderer);
        SDL_RenderCopyExF(f.renderer, f.source, &blit.source, &d, 0, nullptr, blit.flip);
        SDL_RenderFlush(f.renderer);
        if (k == 0) {
            std::memcpy(row.data(), pixel(0, midY), row.size());
            for (int y = 0; y < fh; ++y)
                column.insert(column.end(), pixel(midX, y), pixel(midX, y) + 4);
        }
    }
    auto inRow = [&](int x) { return std::memcmp(&row[x * 4], pixel(x, midY), 4) == 0; };
    auto inColumn = [&](int y) { return std::memcmp(&column[y * 4], pixel(midX, y), 4) == 0; };
    int x0 = 0, x1 = fw, y0 = 0, y1 = fh;
    while (x0 < fw && !inRow(x0))
        ++x0;
    while (x1 > x0 && !inRow(x1 - 1))
        --x1;
    while (y0 < fh && !inColumn(y0))
        ++y0;
    while (y1 > y0 && !inColumn(y1 - 1))
        --y1;
    // Under a pixel's worth on the target the middle may miss it, and past the budget nothing is
    // kept: SDL draws those itself.
    const std::size_t bytes = static_cast<std::size_t>(std::max(0, x1 - x0)) *
                              static_cast<std::size_t>(std::max(0, y1 - y0)) * 4;
    if (bytes > 0 && stretchedBytes_ + bytes <= kStretchedBudget) {
        const std::size_t rowBytes = static_cast<std::size_t>(x1 - x0) * 4;
        c.pixels.resize(bytes);
        for (int y = y0; y < y1; ++y)
            std::memcpy(&c.pixels[static_cast<std::size_t>(y - y0) * rowBytes], pixel(x0, y),
                        rowBytes);
        stretchedCopies_.insert(copy);
        stretchedBytes_ += bytes;
        c.at = {x0 + ox, y0 + oy, x1 - x0, y1 - y0};
    }
    c.key = {blit.source, blit.dest, blit.flip, targetW, targetH, texture->getVersion()};
    c.made = true;
    return true;
}

bool SdlRenderer::fillFromOneTexel(Texture* texture, const Blit& blit, BlendMode blend) {
    const Size size = getTargetSize();
    const SDL_FRect& d = blit.dest;
    const int left = std::max(0, static_cast<int>(std::floor(d.x)));
    const int top = std::max(0, static_cast<int>(std::floor(d.y)));
    const int right =
        std::min(static_cast<int>(size.width), static_cast<int>(std::ceil(d.x + d.w)));
    const int bottom =
        std::min(static_cast<int>(size.height), static_cast<int>(std::ceil(d.y + d.h)));
    if (right <= left || bottom <= top) return true;
    // The texel under a pixel's centre, as our sampler picks it; the first and the last pixel
    // each way bound the texels shown, and when those few are all alike the quad is one colour.
    auto texel = [](int px, float start, float length, int from, int count, bool flipped) {
        float f = (static_cast<float>(px) + 0.5f - start) / length;
        if (flipped) f = 1 - f;
        return from + std::clamp(static_cast<int>(std::floor(f * static_cast<float>(count))), 0,
                                 count - 1);
    };
    const bool flipX = blit.flip & SDL_FLIP_HORIZONTAL, flipY = blit.flip & SDL_FLIP_VERTICAL;
    const SDL_Rect& src = blit.source;
    // The list form returns values: the two-argument form would bind to these temporaries.
    const auto [sx0, sx1] = std::minmax({texel(left, d.x, d.w, src.x, src.w, flipX),
                                         texel(right - 1, d.x, d.w, src.x, src.w, flipX)});
    const auto [sy0, sy1] = std::minmax({texel(top, d.y, d.h, src.y, src.h, flipY),
                                         texel(bottom - 1, d.y, d.h, src.y, src.h, flipY)});
    constexpr int kFewTexels = 16;
    if ((sx1 - sx0 + 1) * (sy1 - sy0 + 1) > kFewTexels) return false;
    const uint8_t* pixels = texture->getPixels().data();
    auto at = [&](int x, int y) {
        return pixels + (static_cast<std::size_t>(y) * texture->getWidth() + x) * 4;
    };
    const uint8_t* p = at(sx0, sy0);
    for (int y = sy0; y <= sy1; ++y)
        for (int x = sx0; x <= sx1; ++x)
            if (std::memcmp(at(x, y), p, 4) != 0) return false;
    const Color4B t = blit.color;
    auto mod = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * b + 127) / 255); };
    const Color4B color{mod(p[0], t.r), mod(p[1], t.g), mod(p[2], t.b), mod(p[3], t.a)};
    SDL_Rect rect{left, top, right - left, bottom - top};
    DirectFrame frame;
    if (blend == BlendMode::Alpha && directFrame(frame)) {
        SDL_Rect drawn;
        if (!SDL_IntersectRect(&rect, &frame.bounds, &drawn)) return true;
        for (int y = drawn.y; y < drawn.y + drawn.h; ++y)
            pixels::fillRow(frame.row(y) + drawn.x, drawn.w, color);
        return true;
    }
    SDL_SetRenderDrawBlendMode(renderer_, toSdl(blend));
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    SDL_RenderFillRect(renderer_, &rect);
    return true;
}

bool SdlRenderer::drawSampled(Texture* texture, const Vertex* v, const int uses[4], float height,
                              BlendMode blend) {
    // A corner used by one triangle, the two on the shared diagonal, and the one across.
    int once[2], twice[2], n1 = 0, n2 = 0;
    for (int i = 0; i < 4; ++i)
        (uses[i] == 1 ? once[n1++] : twice[n2++]) = i;
    const Vertex& a = v[once[0]];
    const Vertex& b = v[twice[0]];
    const Vertex& c = v[twice[1]];
    const Vertex& d = v[once[1]];
    // Target pixels, y down. Only parallelograms with an affine image map are sprites' quads.
    const float ax = a.position.x, ay = height - a.position.y;
    const float e1x = b.position.x - a.position.x, e1y = a.position.y - b.position.y;
    const float e2x = c.position.x - a.position.x, e2y = a.position.y - c.position.y;
    const float dx = d.position.x - a.position.x, dy = a.position.y - d.position.y;
    constexpr float kSamePlace = 1e-2f;
    if (std::fabs(dx - e1x - e2x) > kSamePlace || std::fabs(dy - e1y - e2y) > kSamePlace)
        return false;
    const float tw = static_cast<float>(texture->getWidth());
    const float th = static_cast<float>(texture->getHeight());
    const float s0 = a.texCoord.x * tw, t0 = a.texCoord.y * th;
    const float s1 = (b.texCoord.x - a.texCoord.x) * tw, t1 = (b.texCoord.y - a.texCoord.y) * th;
    const float s2 = (c.texCoord.x - a.texCoord.x) * tw, t2 = (c.texCoord.y - a.texCoord.y) * th;
    if (std::fabs(d.texCoord.x * tw - s0 - s1 - s2) > kSamePlace ||
        std::fabs(d.texCoord.y * th - t0 - t1 - t2) > kSamePlace)
        return false;
    const float det = e1x * e2y - e1y * e2x;
    if (std::fabs(det) < 1e-4f) return false;
    // Whole-pixel and texel numbers below are made from these: keep them far inside int.
    constexpr float kFar = 1e6f;
    for (float f : {ax, ay, e1x, e1y, e2x, e2y, s0, t0, s1, t1, s2, t2})
        if (!(std::fabs(f) < kFar)) return false;

    // The pixels whose centres fall inside, within the target and its clip.
    Size size = getTargetSize();
    int left = 0, top = 0, right = static_cast<int>(size.width),
        bottom = static_cast<int>(size.height);
    if (SDL_RenderIsClipEnabled(renderer_)) {
        SDL_Rect clip;
        SDL_RenderGetClipRect(renderer_, &clip);
        left = std::max(left, clip.x), top = std::max(top, clip.y);
        right = std::min(right, clip.x + clip.w), bottom = std::min(bottom, clip.y + clip.h);
    }
    const float xs[4] = {ax, ax + e1x, ax + e2x, ax + dx};
    const float ys[4] = {ay, ay + e1y, ay + e2y, ay + dy};
    const auto [xLo, xHi] = std::minmax_element(xs, xs + 4);
    const auto [yLo, yHi] = std::minmax_element(ys, ys + 4);
    left = std::max(left, static_cast<int>(std::floor(*xLo)));
    right = std::min(right, static_cast<int>(std::ceil(*xHi)));
    top = std::max(top, static_cast<int>(std::floor(*yLo)));
    bottom = std::min(bottom, static_cast<int>(std::ceil(*yHi)));
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0) return true;

    // Straight into the frame when it can be, else laid out on a scratch texture SDL blends.
    SDL_Rect area{0, 0, w, h};
    void* locked = nullptr;
    int pitch = 0;
    DirectFrame frame;
    const bool direct = blend != BlendMode::None && directFrame(frame);
    if (direct) {
        sampledPixels_.resize(static_cast<std::size_t>(w) * 4);  // one row at a time
    } else if (!sampledScratch_ || sampledWidth_ < w || sampledHeight_ < h) {
        if (sampledScratch_) SDL_DestroyTexture(sampledScratch_);
        sampledWidth_ = std::max(sampledWidth_, (w + 63) / 64 * 64);
        sampledHeight_ = std::max(sampledHeight_, (h + 63) / 64 * 64);
        sampledScratch_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                              sampledWidth_, sampledHeight_);
        if (!sampledScratch_) {
            sampledWidth_ = sampledHeight_ = 0;
            return false;
        }
    }
    if (!direct) {
        // A copy from the scratch still queued must be made before its pixels are overwritten.
        SDL_RenderFlush(renderer_);
        if (SDL_LockTexture(sampledScratch_, &area, &locked, &pitch) != 0) return false;
    }

    // Nearest texel at each pixel centre, as SDL samples turned triangles; clamped to the part of
    // the image the quad shows so that an atlas neighbour never bleeds in.
    const int sMin = static_cast<int>(std::floor(std::min({s0, s0 + s1, s0 + s2, s0 + s1 + s2})));
    const int sMax =
        static_cast<int>(std::ceil(std::max({s0, s0 + s1, s0 + s2, s0 + s1 + s2}))) - 1;
    const int tMin = static_cast<int>(std::floor(std::min({t0, t0 + t1, t0 + t2, t0 + t1 + t2})));
    const int tMax =
        static_cast<int>(std::ceil(std::max({t0, t0 + t1, t0 + t2, t0 + t1 + t2}))) - 1;
    const int texW = texture->getWidth(), texH = texture->getHeight();
    const int sLo = std::clamp(sMin, 0, texW - 1), sHi = std::clamp(sMax, 0, texW - 1);
    const int tLo = std::clamp(tMin, 0, texH - 1), tHi = std::clamp(tMax, 0, texH - 1);
    const uint8_t* pixels = texture->getPixels().data();
    const Color4B tint = a.color;
    const bool plain = tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255;
    // (p - A) = alpha * E1 + beta * E2, solved for alpha and beta along each row; the texel
    // position steps along with them. Truncation floors here: below zero it clamps to zero.
    const float alphaDx = e2y / det, betaDx = -e1y / det;
    const float sDx = alphaDx * s1 + betaDx * s2, tDx = alphaDx * t1 + betaDx * t2;
    auto texelAt = [&](float sf, float tf) {
        int sx = std::clamp(static_cast<int>(sf), sLo, sHi);
        int sy = std::clamp(static_cast<int>(tf), tLo, tHi);
        return pixels + (static_cast<std::size_t>(sy) * texW + sx) * 4;
    };
    // The columns where f0 + col * step lies in [0, 1), narrowed within [from, to) and widened
    // by two against rounding; the ends are then tested pixel by pixel.
    auto narrow = [](float f0, float step, int& from, int& to) {
        if (step == 0) {
            if (!(f0 >= 0 && f0 < 1)) to = from;
            return;
        }
        const float a = -f0 / step, b = (1 - f0) / step;
        const float lo = std::min(a, b) - 2, hi = std::max(a, b) + 2;
        if (!(lo < static_cast<float>(to)) || !(hi > static_cast<float>(from))) {
            to = from;
            return;
        }
        from = std::max(from, static_cast<int>(std::floor(lo)));
        to = std::min(to, static_cast<int>(std::ceil(hi)));
    };
    auto rowOut = pixels::blendRow;
    if (blend == BlendMode::Additive) rowOut = pixels::addRow;
    // A straight quad (stretched, not turned) reads one texel row per pixel row and one texel
    // column per pixel column: the columns are found once.
    const float alphaDy = -e2x / det, betaDy = e1x / det;
    const bool straight = std::fabs(alphaDy * s1 + betaDy * s2) < 1e-6f && std::fabs(tDx) < 1e-6f;
    if (straight) {
        const float px = static_cast<float>(left) + 0.5f - ax,
                    py = static_cast<float>(top) + 0.5f - ay;
        const float alpha = (px * e2y - py * e2x) / det, beta = (e1x * py - e1y * px) / det;
        const float sf = s0 + alpha * s1 + beta * s2;
        sampledColumns_.resize(static_cast<std::size_t>(w));
        for (int col = 0; col < w; ++col)
            sampledColumns_[static_cast<std::size_t>(col)] =
                std::clamp(static_cast<int>(sf + static_cast<float>(col) * sDx), sLo, sHi);
    }
    for (int row = 0; row < h; ++row) {
        const float py = static_cast<float>(top + row) + 0.5f - ay;
        const float px = static_cast<float>(left) + 0.5f - ax;
        const float alpha0 = (px * e2y - py * e2x) / det;
        const float beta0 = (e1x * py - e1y * px) / det;
        int from = 0, to = w;
        narrow(alpha0, alphaDx, from, to);
        narrow(beta0, betaDx, from, to);
        // A row crosses a parallelogram once: the pixels inside are one run, found at its ends.
        auto inside = [&](int col) {
            const float alpha = alpha0 + static_cast<float>(col) * alphaDx;
            const float beta = beta0 + static_cast<float>(col) * betaDx;
            return alpha >= 0 && alpha < 1 && beta >= 0 && beta < 1;
        };
        while (from < to && !inside(from))
            ++from;
        while (to > from && !inside(to - 1))
            --to;
        uint8_t* out =
            direct ? sampledPixels_.data()
                   : static_cast<uint8_t*>(locked) + static_cast<std::ptrdiff_t>(row) * pitch;
        if (!direct) std::memset(out, 0, static_cast<std::size_t>(w) * 4);
        if (from >= to) continue;
        uint8_t* const span = direct ? out : out + static_cast<std::ptrdiff_t>(from) * 4;
        const float alpha = alpha0 + static_cast<float>(from) * alphaDx;
        const float beta = beta0 + static_cast<float>(from) * betaDx;
        float sf = s0 + alpha * s1 + beta * s2, tf = t0 + alpha * t1 + beta * t2;
        const uint8_t* texelRow =
            pixels +
            static_cast<std::size_t>(std::clamp(static_cast<int>(tf), tLo, tHi)) * texW * 4;
        // The texels first, as they are; the tint after, over the run.
        auto* run = reinterpret_cast<uint32_t*>(span);
        const int count = to - from;
        if (straight) {
            const auto* texels = reinterpret_cast<const uint32_t*>(texelRow);
            const int* columns = sampledColumns_.data() + from;
            for (int i = 0; i < count; ++i)
                run[i] = texels[columns[i]];
        } else {
            for (int i = 0; i < count; ++i, sf += sDx, tf += tDx)
                std::memcpy(&run[i], texelAt(sf, tf), 4);
        }
        if (!plain) pixels::tintRow(run, count, tint);
        if (direct)
            rowOut(frame.row(top + row) + left + from, reinterpret_cast<const uint32_t*>(span),
                   to - from, false);
    }
    if (direct) return true;
    SDL_UnlockTexture(sampledScratch_);
    SDL_SetTextureBlendMode(sampledScratch_, toSdl(blend));
    SDL_Rect dest{left, top, w, h};
    SDL_RenderCopy(renderer_, sampledScratch_, &area, &dest);
    return true;
}

void SdlRenderer::settleClear() {
    if (!clearPending_) return;
    clearPending_ = false;
    SDL_RenderFlush(renderer_);
    const DirectFrame frame{static_cast<uint8_t*>(surface_->pixels), surface_->pitch, {}};
    for (int y = 0; y < surface_->h; ++y)
        pixels::setRow(frame.row(y), surface_->w, pendingColor_);
}

bool SdlRenderer::directFrame(DirectFrame& out, bool clipped) {
    if (!surface_ || !targets_.empty() || !quadShortcuts_ || (clipped && clippedAway_))
        return false;
    // What SDL still has queued lands first, so that the frame keeps the order of the draws.
    SDL_RenderFlush(renderer_);
    settleClear();
    out.pixels = static_cast<uint8_t*>(surface_->pixels);
    out.pitch = surface_->pitch;
    out.bounds = {0, 0, surface_->w, surface_->h};
    if (clipped && SDL_RenderIsClipEnabled(renderer_)) {
        SDL_Rect clip;
        SDL_RenderGetClipRect(renderer_, &clip);
        if (!SDL_IntersectRect(&out.bounds, &clip, &out.bounds)) out.bounds = {0, 0, 0, 0};
    }
    return true;
}

bool SdlRenderer::composeBlit(const uint8_t* pixels, int pitch, const SDL_Rect& source, int x,
                              int y, int flip, int mode) {
    if (mode != SDL_BLENDMODE_BLEND && mode != SDL_BLENDMODE_NONE) return false;
    DirectFrame frame;
    if (!directFrame(frame)) return false;
    const SDL_Rect wanted{x, y, source.w, source.h};
    SDL_Rect drawn;
    if (!SDL_IntersectRect(&wanted, &frame.bounds, &drawn)) return true;
    // The source texel for the drawn corner, and the steps to the next one along and down.
    const bool mirrorX = flip & SDL_FLIP_HORIZONTAL, mirrorY = flip & SDL_FLIP_VERTICAL;
    const int offX = drawn.x - x, offY = drawn.y - y;
    const int sx = mirrorX ? source.x + source.w - 1 - offX : source.x + offX;
    const int sy = mirrorY ? source.y + source.h - 1 - offY : source.y + offY;
    const std::ptrdiff_t stepY = mirrorY ? -pitch : pitch;
    const uint8_t* src = pixels + static_cast<std::ptrdiff_t>(sy) * pitch + sx * 4;
    auto row = mode == SDL_BLENDMODE_BLEND ? pixels::blendRow : pixels::copyRow;
    for (int r = 0; r < drawn.h; ++r, src += stepY)
        row(frame.row(drawn.y + r) + drawn.x, reinterpret_cast<const uint32_t*>(src), drawn.w,
            mirrorX);
    return true;
}

std::vector<Rect>& SdlRenderer::clips() {
    return targets_.empty() ? windowClips_ : targets_.back().clips;
}

void SdlRenderer::pushClip(const Rect& world) {
    std::vector<Rect>& stack = clips();
    Rect r = world;
    if (!stack.empty()) {
        const Rect& outer = stack.back();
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
    // On the window's frame the clear waits for the first draw: a background that covers the
    // frame opaquely makes it needless. SDL's fill also bypasses the cache the draws then read.
    if (surface_ && targets_.empty() && quadShortcuts_) {
        SDL_RenderFlush(renderer_);  // what was drawn before goes under it
        clearPending_ = true;
        pendingColor_ = color;
        return;
    }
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
    settleClear();
    SDL_Texture* sdlTarget = targetTexture(target);
    if (!sdlTarget || SDL_SetRenderTarget(renderer_, sdlTarget) != 0) return false;
    targets_.push_back({target, copyOf(target), target->getContentSize(), {}});
    applyClip();
    return true;
}

void SdlRenderer::popRenderTarget() {
    if (targets_.empty()) return;
    Target& top = targets_.back();
    if (top.texture) {
        std::vector<uint8_t> pixels =
            readTarget(0, 0, top.texture->getWidth(), top.texture->getHeight());
        if (!pixels.empty()) {
            top.texture->setPixels(std::move(pixels));
            top.copy->targetVersion = top.texture->getVersion();
        }
    }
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
    int x0 = std::clamp(static_cast<int>(std::lround(world.getMinX())), 0, w);
    int x1 = std::clamp(static_cast<int>(std::lround(world.getMaxX())), 0, w);
    int y0 = std::clamp(static_cast<int>(std::lround(size.height - world.getMaxY())), 0, h);
    int y1 = std::clamp(static_cast<int>(std::lround(size.height - world.getMinY())), 0, h);
    if (x1 <= x0 || y1 <= y0) return {};
    return readTarget(x0, y0, x1 - x0, y1 - y0);
}

std::vector<uint8_t> SdlRenderer::readTarget(int x, int y, int w, int h) {
    settleClear();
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
    if (bgra)
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            std::swap(pixels[i], pixels[i + 2]);
    if (!targets_.empty()) unpremultiply(pixels);
    return pixels;
}

void SdlRenderer::requestScreenshot(const std::string& path) {
    screenshots_.push_back(path);
}

void SdlRenderer::runAtEndOfFrame(std::function<void()> work) {
    if (work) frameEndWork_.push_back(std::move(work));
}

// ---- texture copies --------------------------------------------------------------------------

SdlRenderer::Copy* SdlRenderer::copyOf(Texture* texture) {
    if (void* handle = texture->getBackendCopy(this)) return static_cast<Copy*>(handle);
    auto* copy = new Copy;
    texture->setBackendCopy(this, copy);
    uploaded_.insert(texture);
    return copy;
}

SdlRenderer::Copy* SdlRenderer::sourceCopy(Texture* texture) {
    Copy* copy = copyOf(texture);
    if (!copy->seen || copy->seenVersion != texture->getVersion()) {
        copy->opaque = !gl_ && allOpaque(texture->getPixels());
        copy->seenVersion = texture->getVersion();
        copy->seen = true;
    }
    return copy;
}

SDL_Texture* SdlRenderer::uploadedSource(Texture* texture, Copy* copy) {
    if (copy->failed) return nullptr;
    if (!copy->source) {
        copy->source =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                              texture->getWidth(), texture->getHeight());
        if (!copy->source) {
            copy->failed = true;
            logf("renderer: cannot upload the %dx%d texture \"%s\": %s", texture->getWidth(),
                 texture->getHeight(), texture->getSourceFile().c_str(), SDL_GetError());
            return nullptr;
        }
        SDL_SetTextureScaleMode(copy->source, SDL_ScaleModeLinear);
        copy->sourceVersion = texture->getVersion() + 1;  // anything but the current one
    }
    if (copy->sourceVersion != texture->getVersion()) {
        SDL_UpdateTexture(copy->source, nullptr, texture->getPixels().data(),
                          texture->getWidth() * 4);
        copy->sourceVersion = texture->getVersion();
    }
    return copy->source;
}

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

void SdlRenderer::destroyCopy(Copy* copy) {
    if (!copy) return;
    if (copy->source) SDL_DestroyTexture(copy->source);
    if (copy->target) SDL_DestroyTexture(copy->target);
    forgetStretch(copy);
    delete copy;
}

void SdlRenderer::dropUnusedStretches() {
    std::vector<Copy*> unused;
    for (Copy* copy : stretchedCopies_)
        if (copy->stretched.drawnIn < frame_) unused.push_back(copy);
    for (Copy* copy : unused)
        forgetStretch(copy);
}

void SdlRenderer::forgetStretch(Copy* copy) {
    Copy::Stretched& c = copy->stretched;
    if (c.texture) SDL_DestroyTexture(c.texture);
    stretchedBytes_ -= c.pixels.size();
    std::vector<uint8_t>().swap(c.pixels);
    stretchedCopies_.erase(copy);
    c.texture = nullptr;
    c.made = false;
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
