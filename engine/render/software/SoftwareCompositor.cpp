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

// Stretched blits kept at once: enough for a background covering the window and some large
// sprites over it, little beside the images themselves.
constexpr std::size_t kStretchedBudget = 4u << 20;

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

// A quad solved for sampling: its pixel bounds on the target and how the texel position steps
// across them.
struct SoftwareCompositor::SampledQuad {
    const uint8_t* pixels;  // the texture's
    int texW;
    int sLo, sHi, tLo, tHi;  // the texels the quad shows, clamped to the image
    float ax, ay, e1x, e1y, e2x, e2y, det;
    float s0, t0, s1, t1, s2, t2;
    float alphaDx, betaDx, sDx, tDx;  // steps along a pixel row
    int left, top, w, h;              // the pixels whose centres may fall inside
    int ox, oy;     // the corner of the quad's own bounds: every pixel's texel position is found
                    // from it, so that a clip never moves what a pixel shows
    bool straight;  // stretched, not turned: one texel column per pixel column
    bool filtered;  // texels blended as GL's linear filter does
    Color4B tint;
    bool uniform;  // every texel is `texel`: so is every pixel, filtered or not
    uint32_t texel;
};

namespace {

// Texel positions in 1/256 of a texel, rounded to the nearest, less the half texel to the texel
// centres (GL's linear filter weighs the four texels whose centres surround the point).
int filterPosition(float f) {
    return static_cast<int>(std::lround((f - 0.5f) * 256.0f));
}

// The two texels a filter position falls between, clamped to [lo, hi], and the weight of the
// second.
struct FilterTap {
    int first, second;
    uint32_t weight;
};

FilterTap filterTap(int position, int lo, int hi) {
    const int texel = position >> 8;  // floors below zero too
    return {std::clamp(texel, lo, hi), std::clamp(texel + 1, lo, hi),
            static_cast<uint32_t>(position & 255)};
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
    dropUnusedStretches();
    ++frames_;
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
    SoftwareSource::Stretched& c = copy->stretched;
    if (!renderer_) return c.made && c.key == key && !c.pixels.empty() ? &c : nullptr;
    if (!c.made || !(c.key == key)) {
        // A blit that stays put is sampled once into a copy, the second frame it is asked for;
        // moving ones are sampled straight into the frame, so they never pay for a copy they
        // cannot use.
        if (!c.askedOnce || !(c.asked == key)) {
            c.asked = key;
            c.askedOnce = true;
            return nullptr;
        }
        if (!stretchIntoCache(texture, copy, quad, key)) return nullptr;
    }
    if (c.pixels.empty()) return nullptr;
    c.drawnIn = frames_;
    return &c;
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

bool SoftwareCompositor::stretchIntoCache(Texture* texture, SoftwareSource* copy,
                                          const QuadCorners& quad,
                                          const SoftwareSource::StretchKey& key) {
    SoftwareSource::Stretched& c = copy->stretched;
    forget(copy);
    c.key = key;
    c.made = true;
    // The part on the target, whatever the clip: the copy serves any clip after.
    SampledQuad q;
    if (!solveSampled(texture, copy, quad.vertices, quad.uses, quad.height, false, q)) return false;
    if (q.w <= 0 || q.h <= 0) return true;
    prepareColumns(q);
    // A straight quad covers one rectangle: the same run on every row it crosses.
    std::vector<uint32_t> rows;
    int from = 0, to = 0, top = -1, bottom = -1;
    sampledPixels_.resize(static_cast<std::size_t>(q.w) * 4);
    auto* line = reinterpret_cast<uint32_t*>(sampledPixels_.data());
    for (int row = 0; row < q.h; ++row) {
        int f = 0, t = 0;
        sampleRow(q, row, line, f, t);
        if (f >= t) {
            if (top >= 0 && bottom < 0) bottom = row;
            continue;
        }
        if (bottom >= 0 || (top >= 0 && (f != from || t != to))) return false;
        if (top < 0) top = row, from = f, to = t;
        if (stretchedBytes_ + (rows.size() + static_cast<std::size_t>(t - f)) * 4 >
            kStretchedBudget)
            return true;  // past the budget nothing is kept: the sampler draws it
        rows.insert(rows.end(), line + f, line + t);
    }
    if (rows.empty()) return true;
    if (bottom < 0) bottom = q.h;
    c.pixels.resize(rows.size() * 4);
    std::memcpy(c.pixels.data(), rows.data(), c.pixels.size());
    stretchedCopies_.insert(copy);
    stretchedBytes_ += c.pixels.size();
    c.at = SDL_Rect{q.left + from, q.top + top, to - from, bottom - top};
    return true;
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
                                      bool clipped, SampledQuad& q) const {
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
    if (det == 0) {
        // No area (a sprite scaled to nothing): no pixel centre falls inside.
        q = SampledQuad{};
        return true;
    }
    if (std::fabs(det) < 1e-4f) return false;
    // Whole-pixel and texel numbers below are made from these: keep them far inside int.
    constexpr float kFar = 1e6f;
    for (float f : {ax, ay, e1x, e1y, e2x, e2y, s0, t0, s1, t1, s2, t2})
        if (!(std::fabs(f) < kFar)) return false;

    // The pixels whose centres fall inside, within the target and its clip.
    Size size = host_.compositorTargetSize();
    int left = 0, top = 0, right = static_cast<int>(size.width),
        bottom = static_cast<int>(size.height);
    SDL_Rect clip;
    if (clipped && currentClip(clip)) {
        left = std::max(left, clip.x), top = std::max(top, clip.y);
        right = std::min(right, clip.x + clip.w), bottom = std::min(bottom, clip.y + clip.h);
    }
    const float xs[4] = {ax, ax + e1x, ax + e2x, ax + dx};
    const float ys[4] = {ay, ay + e1y, ay + e2y, ay + dy};
    const auto [xLo, xHi] = std::minmax_element(xs, xs + 4);
    const auto [yLo, yHi] = std::minmax_element(ys, ys + 4);
    const int ox = static_cast<int>(std::floor(*xLo)), oy = static_cast<int>(std::floor(*yLo));
    left = std::max(left, ox);
    right = std::min(right, static_cast<int>(std::ceil(*xHi)));
    top = std::max(top, oy);
    bottom = std::min(bottom, static_cast<int>(std::ceil(*yHi)));

    // Nearest texel at each pixel centre, as SDL samples turned triangles; clamped to the part of
    // the image the quad shows so that an atlas neighbour never bleeds in.
    const int sMin = static_cast<int>(std::floor(std::min({s0, s0 + s1, s0 + s2, s0 + s1 + s2})));
    const int sMax =
        static_cast<int>(std::ceil(std::max({s0, s0 + s1, s0 + s2, s0 + s1 + s2}))) - 1;
    const int tMin = static_cast<int>(std::floor(std::min({t0, t0 + t1, t0 + t2, t0 + t1 + t2})));
    const int tMax =
        static_cast<int>(std::ceil(std::max({t0, t0 + t1, t0 + t2, t0 + t1 + t2}))) - 1;
    const int texW = texture->getWidth(), texH = texture->getHeight();
    // (p - A) = alpha * E1 + beta * E2, solved for alpha and beta along each row; the texel
    // position steps along with them.
    const float alphaDx = e2y / det, betaDx = -e1y / det;
    const float sDx = alphaDx * s1 + betaDx * s2, tDx = alphaDx * t1 + betaDx * t2;
    // A straight quad (stretched, not turned) reads one texel row per pixel row and one texel
    // column per pixel column.
    const float alphaDy = -e2x / det, betaDy = e1x / det;
    const bool straight = std::fabs(alphaDy * s1 + betaDy * s2) < 1e-6f && std::fabs(tDx) < 1e-6f;
    // Shown pixel for texel with texel centres on pixel centres, the filter picks one texel:
    // then it is not run.
    const float tDy = alphaDy * t1 + betaDy * t2;
    const float px0 = static_cast<float>(ox) + 0.5f - ax, py0 = static_cast<float>(oy) + 0.5f - ay;
    const float alphaFirst = (px0 * e2y - py0 * e2x) / det,
                betaFirst = (e1x * py0 - e1y * px0) / det;
    const float sFirst = s0 + alphaFirst * s1 + betaFirst * s2;
    const float tFirst = t0 + alphaFirst * t1 + betaFirst * t2;
    auto onTexelCentre = [](float f) { return (filterPosition(f) & 255) == 0; };
    const bool texelForPixel = straight && std::fabs(std::fabs(sDx) - 1) < 1e-4f &&
                               std::fabs(std::fabs(tDy) - 1) < 1e-4f && onTexelCentre(sFirst) &&
                               onTexelCentre(tFirst);
    q = {texture->getPixels().data(),
         texW,
         std::clamp(sMin, 0, texW - 1),
         std::clamp(sMax, 0, texW - 1),
         std::clamp(tMin, 0, texH - 1),
         std::clamp(tMax, 0, texH - 1),
         ax,
         ay,
         e1x,
         e1y,
         e2x,
         e2y,
         det,
         s0,
         t0,
         s1,
         t1,
         s2,
         t2,
         alphaDx,
         betaDx,
         sDx,
         tDx,
         left,
         top,
         right - left,
         bottom - top,
         ox,
         oy,
         straight,
         !texelForPixel,
         a.color,
         source && source->uniform,
         source ? source->texel : 0};
    return true;
}

void SoftwareCompositor::prepareColumns(const SampledQuad& q) {
    if (!q.straight) return;
    // The texel columns of each pixel column, found once for all rows.
    const float px = static_cast<float>(q.ox) + 0.5f - q.ax,
                py = static_cast<float>(q.oy) + 0.5f - q.ay;
    const float alpha = (px * q.e2y - py * q.e2x) / q.det, beta = (q.e1x * py - q.e1y * px) / q.det;
    const float sf = q.s0 + alpha * q.s1 + beta * q.s2;
    sampledColumns_.resize(static_cast<std::size_t>(q.w));
    for (int col = 0; col < q.w; ++col) {
        const float s = sf + static_cast<float>(q.left + col - q.ox) * q.sDx;
        SampledColumn& c = sampledColumns_[static_cast<std::size_t>(col)];
        if (q.filtered) {
            const FilterTap x = filterTap(filterPosition(s), q.sLo, q.sHi);
            c = {x.first, x.second, x.weight};
        } else {
            const int texel = std::clamp(static_cast<int>(s), q.sLo, q.sHi);
            c = {texel, texel, 0};
        }
    }
}

void SoftwareCompositor::sampleRow(const SampledQuad& q, int row, uint32_t* run, int& from,
                                   int& to) const {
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
    // alpha and beta at the origin column of this row.
    const float py = static_cast<float>(q.top + row) + 0.5f - q.ay;
    const float px = static_cast<float>(q.ox) + 0.5f - q.ax;
    const float alphaO = (px * q.e2y - py * q.e2x) / q.det;
    const float betaO = (q.e1x * py - q.e1y * px) / q.det;
    const float skip = static_cast<float>(q.left - q.ox);
    from = 0, to = q.w;
    narrow(alphaO + skip * q.alphaDx, q.alphaDx, from, to);
    narrow(betaO + skip * q.betaDx, q.betaDx, from, to);
    // A row crosses a parallelogram once: the pixels inside are one run, found at its ends.
    auto inside = [&](int col) {
        const float x = static_cast<float>(q.left + col - q.ox);
        const float alpha = alphaO + x * q.alphaDx;
        const float beta = betaO + x * q.betaDx;
        return alpha >= 0 && alpha < 1 && beta >= 0 && beta < 1;
    };
    while (from < to && !inside(from))
        ++from;
    while (to > from && !inside(to - 1))
        --to;
    if (from >= to) return;
    const float sO = q.s0 + alphaO * q.s1 + betaO * q.s2, tO = q.t0 + alphaO * q.t1 + betaO * q.t2;
    const int count = to - from;
    const int first = q.left + from - q.ox;  // columns from the origin
    run += from;
    if (q.uniform) {
        std::fill(run, run + count, q.texel);
        return;
    }
    const auto* texels = reinterpret_cast<const uint32_t*>(q.pixels);
    auto texelRow = [&](int y) { return texels + static_cast<std::size_t>(y) * q.texW; };
    if (!q.filtered) {
        // Truncation floors here: below zero it clamps to zero.
        const uint32_t* line = texelRow(std::clamp(static_cast<int>(tO), q.tLo, q.tHi));
        const SampledColumn* columns = sampledColumns_.data() + from;
        for (int i = 0; i < count; ++i)
            run[i] = line[columns[i].first];
        return;
    }
    if (q.straight) {
        // One pair of texel rows for the whole row, the columns' taps found once per quad.
        const FilterTap y = filterTap(filterPosition(tO), q.tLo, q.tHi);
        const uint32_t *upper = texelRow(y.first), *lower = texelRow(y.second);
        const SampledColumn* columns = sampledColumns_.data() + from;
        for (int i = 0; i < count; ++i) {
            const SampledColumn& c = columns[i];
            run[i] = c.second == c.first + 1
                         ? pixels::filterTexelPairsToDraw(upper + c.first, lower + c.first,
                                                          c.weight, y.weight)
                         : pixels::filterTexels(upper[c.first], upper[c.second], lower[c.first],
                                                lower[c.second], c.weight, y.weight);
        }
        return;
    }
    // Turned: the filter position steps in 1/65536 of a texel; the weights are its next eight
    // bits.
    const double kFixed = 65536.0;
    const int64_t dfs = std::llround(static_cast<double>(q.sDx) * kFixed),
                  dft = std::llround(static_cast<double>(q.tDx) * kFixed);
    const int64_t fs0 = std::llround((sO - 0.5) * kFixed) + first * dfs,
                  ft0 = std::llround((tO - 0.5) * kFixed) + first * dft;
    auto clamped = [&](int i) {
        const int64_t fs = fs0 + i * dfs, ft = ft0 + i * dft;
        const FilterTap x = filterTap(static_cast<int>(fs >> 8), q.sLo, q.sHi);
        const FilterTap y = filterTap(static_cast<int>(ft >> 8), q.tLo, q.tHi);
        const uint32_t *upper = texelRow(y.first), *lower = texelRow(y.second);
        return pixels::filterTexels(upper[x.first], upper[x.second], lower[x.first],
                                    lower[x.second], x.weight, y.weight);
    };
    // Inside, where all four texels lie within the part shown, no clamping is needed: that is
    // one run of the row (the positions are linear), found roughly and then pixel by pixel.
    const int64_t sFrom = int64_t{q.sLo} << 16, sTo = int64_t{q.sHi} << 16;
    const int64_t tFrom = int64_t{q.tLo} << 16, tTo = int64_t{q.tHi} << 16;
    auto unclamped = [&](int i) {
        const int64_t fs = fs0 + i * dfs, ft = ft0 + i * dft;
        return fs >= sFrom && fs < sTo && ft >= tFrom && ft < tTo;
    };
    int lo = 0, hi = count;
    auto bound = [&](int64_t f0, int64_t d, int64_t from, int64_t to) {
        if (d == 0) {
            if (f0 < from || f0 >= to) hi = lo;
            return;
        }
        const double a = static_cast<double>(from - f0) / static_cast<double>(d),
                     b = static_cast<double>(to - f0) / static_cast<double>(d);
        lo = std::max(lo, static_cast<int>(std::clamp(std::ceil(std::min(a, b)), -1.0, 1e9)));
        hi = std::min(hi, static_cast<int>(std::clamp(std::floor(std::max(a, b)) + 1, -1.0, 1e9)));
    };
    bound(fs0, dfs, sFrom, sTo);
    bound(ft0, dft, tFrom, tTo);
    lo = std::clamp(lo, 0, count), hi = std::clamp(hi, lo, count);
    while (lo < hi && !unclamped(lo))
        ++lo;
    while (hi > lo && !unclamped(hi - 1))
        --hi;
    for (int i = 0; i < lo; ++i)
        run[i] = clamped(i);
    const uint32_t* base = texels;
    const std::ptrdiff_t stride = q.texW;
    int64_t fs = fs0 + lo * dfs, ft = ft0 + lo * dft;
    int i = lo;
#if defined(__SSE2__)
    for (; i + 2 <= hi; i += 2, fs += 2 * dfs, ft += 2 * dft) {
        const int64_t fsB = fs + dfs, ftB = ft + dft;
        pixels::filterTwoToDraw(
            base + (ft >> 16) * stride + (fs >> 16), base + (ftB >> 16) * stride + (fsB >> 16),
            stride, static_cast<uint32_t>(fs >> 8) & 255, static_cast<uint32_t>(ft >> 8) & 255,
            static_cast<uint32_t>(fsB >> 8) & 255, static_cast<uint32_t>(ftB >> 8) & 255, run + i);
    }
#endif
    for (; i < hi; ++i, fs += dfs, ft += dft) {
        const uint32_t* p = base + (ft >> 16) * stride + (fs >> 16);
        run[i] = pixels::filterTexelPairsToDraw(p, p + stride, static_cast<uint32_t>(fs >> 8) & 255,
                                                static_cast<uint32_t>(ft >> 8) & 255);
    }
    for (int i = hi; i < count; ++i)
        run[i] = clamped(i);
}

bool SoftwareCompositor::drawSampled(Texture* texture, const SoftwareSource* source,
                                     const Vertex* v, const int uses[4], float height,
                                     BlendMode blend) {
    SampledQuad q;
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
    prepareColumns(q);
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
        sampleRow(q, row, out, from, to);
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

void SoftwareCompositor::dropUnusedStretches() {
    std::vector<SoftwareSource*> unused;
    for (SoftwareSource* copy : stretchedCopies_)
        if (copy->stretched.drawnIn < frames_) unused.push_back(copy);
    for (SoftwareSource* copy : unused)
        forget(copy);
}

void SoftwareCompositor::forget(SoftwareSource* copy) {
    SoftwareSource::Stretched& c = copy->stretched;
    stretchedBytes_ -= c.pixels.size();
    std::vector<uint8_t>().swap(c.pixels);
    stretchedCopies_.erase(copy);
    c.made = false;
}

}  // namespace eng