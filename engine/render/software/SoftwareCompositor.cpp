#include "engine/render/software/SoftwareCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/render/Texture.h"
#include "engine/render/software/PixelRows.h"

namespace eng {

struct SoftwareCompositor::DirectFrame {
    uint8_t* pixels = nullptr;
    int pitch = 0;
    SDL_Rect bounds{};  // the frame within its clip

    uint32_t* row(int y) const {
        return reinterpret_cast<uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * pitch);
    }
};

// A quad of two triangles that covers a target-aligned rectangle with its image laid straight or
// mirrored across it, in target pixels: what SDL's software renderer can copy as a blit.
struct SoftwareCompositor::Blit {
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

// A straight blit up to this many times the target's area is left to SDL's stretch.
constexpr float kLargestStretch = 16;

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

}  // namespace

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

SoftwareCompositor::SoftwareCompositor(CompositorHost& host, SDL_Renderer* renderer,
                                       SDL_Surface* frame)
    : host_(host), renderer_(renderer), frame_(frame) {}

SoftwareCompositor::SoftwareCompositor(CompositorHost& host, SDL_Surface* frame)
    : host_(host), renderer_(nullptr), frame_(frame) {}

bool SoftwareCompositor::currentClip(SDL_Rect& out) const {
    if (!renderer_) {
        if (hasClip_) out = clip_;
        return hasClip_;
    }
    if (!SDL_RenderIsClipEnabled(renderer_)) return false;
    SDL_RenderGetClipRect(renderer_, &out);
    return true;
}

SoftwareCompositor::~SoftwareCompositor() {
    if (sampledScratch_) SDL_DestroyTexture(sampledScratch_);
}

void SoftwareCompositor::beginFrame() {
    stretches_.beginFrame();
}

bool SoftwareCompositor::drawTriangles(Texture* texture, SoftwareSource* source,
                                       const Vertex* vertices, int vertexCount, const int* indices,
                                       int indexCount, float height, BlendMode blend) {
    if (!shortcuts_ || !texture) return false;
    int uses[4];
    if (isQuad(vertices, vertexCount, indices, indexCount, uses))
        return drawQuad(texture, source, vertices, uses, height, blend);
    return drawQuads(texture, source, vertices, vertexCount, indices, indexCount, height, blend);
}

bool SoftwareCompositor::drawQuad(Texture* texture, SoftwareSource* copy, const Vertex* vertices,
                                  const int uses[4], float height, BlendMode blend) {
    Blit blit{};
    // SDL stretches a straight blit whole before it clips it: one far larger than the target
    // (a dimming veil scaled to cover any window) needs more memory than there is, and SDL
    // draws nothing; our sampler draws only what lands on the target.
    const Size target = host_.compositorTargetSize();
    bool straight =
        findBlit(vertices, uses, height, texture->getWidth(), texture->getHeight(), blit);
    if (clearPending_) {
        // An opaque quad over all the clear would fill (the frame, or the area drawn again),
        // not clipped within it, hides the clear; anything else needs it.
        auto hidesClear = [&] {
            const SDL_FRect& d = blit.dest;
            const bool opaque = blend == BlendMode::None ||
                                (blend == BlendMode::Alpha && copy->opaque && blit.color.a == 255);
            SDL_Rect fill{0, 0, static_cast<int>(target.width), static_cast<int>(target.height)};
            if (hasArea_ && !SDL_IntersectRect(&area_, &fill, &fill)) return true;
            SDL_Rect clip, inside;
            const bool clipCovers =
                !currentClip(clip) ||
                (SDL_IntersectRect(&clip, &fill, &inside) && SDL_RectEquals(&inside, &fill));
            return opaque && clipCovers && d.x <= fill.x && d.y <= fill.y &&
                   d.x + d.w >= fill.x + fill.w && d.y + d.h >= fill.y + fill.h;
        };
        if (straight && hidesClear())
            clearPending_ = false;
        else
            settleClear();
    }
    if (straight && blit.dest.w * blit.dest.h > kLargestStretch * target.width * target.height) {
        if (blend != BlendMode::None && (fillFromOneTexel(texture, blit, blend) ||
                                         drawSampled(texture, copy, vertices, uses, height, blend)))
            return true;
    } else if (straight &&
               !(blit.modulated() && blit.pixelForTexel() && blend != BlendMode::None)) {
        if (drawBlit(texture, copy, blit, {vertices, uses, height}, blend)) return true;
    }
    // Turned quads, tinted or faded ones shown pixel for texel (SDL blends those through a slow
    // general path) and moving stretches go to our sampler. It cannot overwrite: that would also
    // clear the corners of the box around a turned quad.
    return blend != BlendMode::None && drawSampled(texture, copy, vertices, uses, height, blend);
}

bool SoftwareCompositor::batchOfQuads(const Vertex* vertices, int vertexCount, const int* indices,
                                      int indexCount, std::vector<BatchQuad>* out) {
    // A batch of quads (particles): every six indices name four neighbouring vertices of their
    // own.
    if (indexCount % 6 != 0) return false;
    if (out) out->clear();
    for (int k = 0; k < indexCount; k += 6) {
        BatchQuad q{};
        q.base = *std::min_element(indices + k, indices + k + 6);
        if (q.base < 0 || q.base + 4 > vertexCount) return false;
        for (int i = 0; i < 6; ++i)
            q.local[i] = indices[k + i] - q.base;
        if (!isQuad(vertices + q.base, 4, q.local, 6, q.uses)) return false;
        if (out) out->push_back(q);
    }
    return true;
}

bool SoftwareCompositor::drawQuads(Texture* texture, SoftwareSource* copy, const Vertex* vertices,
                                   int vertexCount, const int* indices, int indexCount,
                                   float height, BlendMode blend) {
    // Checked whole before anything is drawn, so that SDL never draws the batch twice.
    if (!batchOfQuads(vertices, vertexCount, indices, indexCount, &quads_)) return false;
    for (const BatchQuad& q : quads_) {
        if (drawQuad(texture, copy, vertices + q.base, q.uses, height, blend)) continue;
        if (!renderer_)
            refused_ = true;
        else
            host_.compositorGeometry(texture, copy, vertices + q.base, 4, q.local, 6, height,
                                     blend);
    }
    return true;
}

bool SoftwareCompositor::findBlit(const Vertex* v, const int uses[4], float height,
                                  int textureWidth, int textureHeight, Blit& out) {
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

bool SoftwareCompositor::drawBlit(Texture* texture, SoftwareSource* copy, const Blit& blit,
                                  const QuadCorners& quad, BlendMode blend) {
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
    if (drawStretchedFromCache(texture, copy, blit, quad, blend, mode)) return true;
    // A stretch that moves, on the window's frame: SDL would stretch the whole image into a
    // scratch surface at every draw; our sampler draws just its pixels, and SDL's triangles
    // those it cannot (overwriting ones). Neither depends on the clip or on earlier frames, so a
    // part of the frame drawn again shows what drawing all of it would.
    if ((frame_ && host_.compositorOnFrame()) || !renderer_) return false;
    SDL_Texture* source = host_.compositorUpload(texture, copy);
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

bool SoftwareCompositor::drawStretchedFromCache(Texture* texture, SoftwareSource* copy,
                                                const Blit& blit, const QuadCorners& quad,
                                                BlendMode blend, int mode) {
    // The kept copy is what the sampler draws of the quad: it stands for it on the frame alone.
    if (blend == BlendMode::None || !frame_ || !host_.compositorOnFrame()) return false;
    const SoftwareSource::Stretched* c = stretchFor(texture, copy, blit, quad);
    if (!c) return false;
    return composeBlit(c->pixels.data(), c->at.w * 4, {0, 0, c->at.w, c->at.h}, c->at.x, c->at.y,
                       SDL_FLIP_NONE, mode);
}

const SoftwareSource::Stretched* SoftwareCompositor::stretchFor(Texture* texture,
                                                                SoftwareSource* copy,
                                                                const Blit& blit,
                                                                const QuadCorners& quad) {
    if (blit.modulated() || blit.pixelForTexel()) return nullptr;
    Size size = host_.compositorTargetSize();
    const SoftwareSource::StretchKey key{blit.source,
                                         blit.dest,
                                         blit.flip,
                                         static_cast<int>(size.width),
                                         static_cast<int>(size.height),
                                         texture->getVersion()};
    if (!renderer_) return StretchCache::kept(copy, key);
    if (!StretchCache::madeFor(copy, key)) {
        if (!StretchCache::askedAgain(copy, key)) return nullptr;
        QuadSampler::Quad q;
        const bool solved =
            solveSampled(texture, copy, quad.vertices, quad.uses, quad.height, false, q);
        if (!stretches_.make(copy, key, solved ? &q : nullptr, sampler_)) return nullptr;
    }
    return stretches_.use(copy);
}

void SoftwareCompositor::prepareStretches(Texture* texture, SoftwareSource* copy,
                                          const Vertex* vertices, int vertexCount,
                                          const int* indices, int indexCount, float height,
                                          BlendMode blend) {
    if (!shortcuts_ || !texture || blend == BlendMode::None || !frame_ ||
        !host_.compositorOnFrame())
        return;
    const Size target = host_.compositorTargetSize();
    // The quads drawQuad hands to drawStretchedFromCache: straight, within the largest stretch,
    // neither tinted nor shown pixel for texel.
    auto prepare = [&](const Vertex* v, const int uses[4]) {
        Blit blit{};
        if (!findBlit(v, uses, height, texture->getWidth(), texture->getHeight(), blit) ||
            blit.dest.w * blit.dest.h > kLargestStretch * target.width * target.height)
            return;
        stretchFor(texture, copy, blit, {v, uses, height});
    };
    int uses[4];
    if (isQuad(vertices, vertexCount, indices, indexCount, uses)) {
        prepare(vertices, uses);
        return;
    }
    if (!batchOfQuads(vertices, vertexCount, indices, indexCount, &quads_)) return;
    for (const BatchQuad& q : quads_)
        prepare(vertices + q.base, q.uses);
}

bool SoftwareCompositor::bandsCanDraw(const Texture* texture, const Vertex* vertices,
                                      int vertexCount, const int* indices, int indexCount) {
    int uses[4];
    return texture && (isQuad(vertices, vertexCount, indices, indexCount, uses) ||
                       batchOfQuads(vertices, vertexCount, indices, indexCount, nullptr));
}

bool SoftwareCompositor::fillFromOneTexel(Texture* texture, const Blit& blit, BlendMode blend) {
    const Size size = host_.compositorTargetSize();
    const SDL_FRect& d = blit.dest;
    // Clamped before they become whole numbers: the quad may reach billions of pixels away.
    auto onTarget = [](float v, float limit) {
        return static_cast<int>(std::clamp(v, 0.0f, std::floor(limit)));
    };
    const int left = onTarget(std::floor(d.x), size.width);
    const int top = onTarget(std::floor(d.y), size.height);
    const int right = onTarget(std::ceil(d.x + d.w), size.width);
    const int bottom = onTarget(std::ceil(d.y + d.h), size.height);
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
    if (!renderer_) {
        refused_ = true;
        return true;
    }
    SDL_SetRenderDrawBlendMode(renderer_, toSdl(blend));
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    SDL_RenderFillRect(renderer_, &rect);
    return true;
}

bool SoftwareCompositor::solveSampled(Texture* texture, const SoftwareSource* source,
                                      const Vertex* v, const int uses[4], float height,
                                      bool clipped, QuadSampler::Quad& q) const {
    SDL_Rect clip;
    const bool inClip = clipped && currentClip(clip);
    return QuadSampler::solve(texture, source, v, uses, height, host_.compositorTargetSize(),
                              inClip ? &clip : nullptr, q);
}

bool SoftwareCompositor::drawSampled(Texture* texture, const SoftwareSource* source,
                                     const Vertex* v, const int uses[4], float height,
                                     BlendMode blend) {
    QuadSampler::Quad q;
    if (!solveSampled(texture, source, v, uses, height, true, q)) return false;
    const int w = q.w, h = q.h;
    if (w <= 0 || h <= 0) return true;

    // Straight into the frame when it can be, else laid out on a scratch texture SDL blends.
    SDL_Rect area{0, 0, w, h};
    void* locked = nullptr;
    int pitch = 0;
    DirectFrame frame;
    const bool direct = blend != BlendMode::None && directFrame(frame);
    if (!direct && !renderer_) {
        refused_ = true;
        return true;
    }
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
    sampler_.prepareColumns(q);
    const Color4B tint = q.tint;
    const bool plain = tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255;
    auto rowOut = blend == BlendMode::Additive ? pixels::addRow : pixels::blendRow;
    for (int row = 0; row < h; ++row) {
        // The texels first, as they are; the tint after, over the run.
        auto* out = reinterpret_cast<uint32_t*>(
            direct ? sampledPixels_.data()
                   : static_cast<uint8_t*>(locked) + static_cast<std::ptrdiff_t>(row) * pitch);
        if (!direct) std::memset(out, 0, static_cast<std::size_t>(w) * 4);
        int from = 0, to = 0;
        sampler_.sampleRow(q, row, out, from, to);
        if (from >= to) continue;
        if (!plain) pixels::tintRow(out + from, to - from, tint);
        if (direct) rowOut(frame.row(q.top + row) + q.left + from, out + from, to - from, false);
    }
    if (direct) return true;
    SDL_UnlockTexture(sampledScratch_);
    SDL_SetTextureBlendMode(sampledScratch_, toSdl(blend));
    SDL_Rect dest{q.left, q.top, w, h};
    SDL_RenderCopy(renderer_, sampledScratch_, &area, &dest);
    return true;
}

void SoftwareCompositor::settleClear() {
    if (!clearPending_) return;
    clearPending_ = false;
    flushSdl();
    const DirectFrame frame{static_cast<uint8_t*>(frame_->pixels), frame_->pitch, {}};
    SDL_Rect fill{0, 0, frame_->w, frame_->h};
    if (hasArea_ && !SDL_IntersectRect(&area_, &fill, &fill)) return;
    for (int y = fill.y; y < fill.y + fill.h; ++y)
        pixels::setRow(frame.row(y) + fill.x, fill.w, pendingColor_);
}

bool SoftwareCompositor::directFrame(DirectFrame& out) {
    if (!frame_ || !host_.compositorOnFrame() || !shortcuts_) return false;
    // What SDL still has queued lands first, so that the frame keeps the order of the draws.
    flushSdl();
    settleClear();
    out.pixels = static_cast<uint8_t*>(frame_->pixels);
    out.pitch = frame_->pitch;
    out.bounds = {0, 0, frame_->w, frame_->h};
    if (SDL_Rect clip; currentClip(clip)) {
        if (!SDL_IntersectRect(&out.bounds, &clip, &out.bounds)) out.bounds = {0, 0, 0, 0};
    }
    return true;
}

bool SoftwareCompositor::composeBlit(const uint8_t* pixels, int pitch, const SDL_Rect& source,
                                     int x, int y, int flip, int mode) {
    if (mode != SDL_BLENDMODE_BLEND && mode != SDL_BLENDMODE_NONE && mode != SDL_BLENDMODE_ADD)
        return false;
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
    auto row = mode == SDL_BLENDMODE_BLEND ? pixels::blendRow
               : mode == SDL_BLENDMODE_ADD ? pixels::addRow
                                           : pixels::copyRow;
    for (int r = 0; r < drawn.h; ++r, src += stepY)
        row(frame.row(drawn.y + r) + drawn.x, reinterpret_cast<const uint32_t*>(src), drawn.w,
            mirrorX);
    return true;
}

bool SoftwareCompositor::deferClear(Color4B color) {
    // On the window's frame the clear waits for the first draw: a background that covers the
    // frame opaquely makes it needless. SDL's fill also bypasses the cache the draws then read.
    if (!frame_ || !host_.compositorOnFrame() || !shortcuts_) return false;
    flushSdl();  // what was drawn before goes under it
    clearPending_ = true;
    pendingColor_ = color;
    return true;
}

}  // namespace eng