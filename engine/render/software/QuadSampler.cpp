#include "engine/render/software/QuadSampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/render/Texture.h"
#include "engine/render/software/PixelRows.h"
#include "engine/render/software/StretchCache.h"

namespace eng {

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

// A quad's corners in target pixels (y down) and its image map in texels: corner A, the edges
// to the two corners on the shared diagonal (E1, E2) and to the one across (D).
struct QuadMap {
    const Vertex* a;
    float ax, ay, e1x, e1y, e2x, e2y, dx, dy;
    float s0, t0, s1, t1, s2, t2;
    float det;
};

enum class Shape { NotSampled, NoArea, Sampled };

Shape mapQuad(Texture* texture, const Vertex* v, const int uses[4], float height, QuadMap& m) {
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
        return Shape::NotSampled;
    const float tw = static_cast<float>(texture->getWidth());
    const float th = static_cast<float>(texture->getHeight());
    const float s0 = a.texCoord.x * tw, t0 = a.texCoord.y * th;
    const float s1 = (b.texCoord.x - a.texCoord.x) * tw, t1 = (b.texCoord.y - a.texCoord.y) * th;
    const float s2 = (c.texCoord.x - a.texCoord.x) * tw, t2 = (c.texCoord.y - a.texCoord.y) * th;
    if (std::fabs(d.texCoord.x * tw - s0 - s1 - s2) > kSamePlace ||
        std::fabs(d.texCoord.y * th - t0 - t1 - t2) > kSamePlace)
        return Shape::NotSampled;
    const float det = e1x * e2y - e1y * e2x;
    // No area (a sprite scaled to nothing): no pixel centre falls inside.
    if (det == 0) return Shape::NoArea;
    if (std::fabs(det) < 1e-4f) return Shape::NotSampled;
    // Whole-pixel and texel numbers below are made from these: keep them far inside int.
    constexpr float kFar = 1e6f;
    for (float f : {ax, ay, e1x, e1y, e2x, e2y, s0, t0, s1, t1, s2, t2})
        if (!(std::fabs(f) < kFar)) return Shape::NotSampled;
    m = {&a, ax, ay, e1x, e1y, e2x, e2y, dx, dy, s0, t0, s1, t1, s2, t2, det};
    return Shape::Sampled;
}

// The pixels whose centres may fall inside, within the target and `clip`: [left, right) x
// [top, bottom), and the corner (ox, oy) of the quad's own bounds.
struct PixelBounds {
    int left, top, right, bottom, ox, oy;
};

PixelBounds pixelBounds(const QuadMap& m, Size size, const SDL_Rect* clip) {
    int left = 0, top = 0, right = static_cast<int>(size.width),
        bottom = static_cast<int>(size.height);
    if (clip) {
        left = std::max(left, clip->x), top = std::max(top, clip->y);
        right = std::min(right, clip->x + clip->w), bottom = std::min(bottom, clip->y + clip->h);
    }
    const float xs[4] = {m.ax, m.ax + m.e1x, m.ax + m.e2x, m.ax + m.dx};
    const float ys[4] = {m.ay, m.ay + m.e1y, m.ay + m.e2y, m.ay + m.dy};
    const auto [xLo, xHi] = std::minmax_element(xs, xs + 4);
    const auto [yLo, yHi] = std::minmax_element(ys, ys + 4);
    const int ox = static_cast<int>(std::floor(*xLo)), oy = static_cast<int>(std::floor(*yLo));
    left = std::max(left, ox);
    right = std::min(right, static_cast<int>(std::ceil(*xHi)));
    top = std::max(top, oy);
    bottom = std::min(bottom, static_cast<int>(std::ceil(*yHi)));
    return {left, top, right, bottom, ox, oy};
}

// The texels the quad shows, clamped to the image: nearest texel at each pixel centre, as SDL
// samples turned triangles, kept to the part of the image the quad shows so that an atlas
// neighbour never bleeds in.
struct TexelBounds {
    int sLo, sHi, tLo, tHi;
};

TexelBounds texelBounds(const QuadMap& m, int texW, int texH) {
    const float s0 = m.s0, t0 = m.t0, s1 = m.s1, t1 = m.t1, s2 = m.s2, t2 = m.t2;
    const int sMin = static_cast<int>(std::floor(std::min({s0, s0 + s1, s0 + s2, s0 + s1 + s2})));
    const int sMax =
        static_cast<int>(std::ceil(std::max({s0, s0 + s1, s0 + s2, s0 + s1 + s2}))) - 1;
    const int tMin = static_cast<int>(std::floor(std::min({t0, t0 + t1, t0 + t2, t0 + t1 + t2})));
    const int tMax =
        static_cast<int>(std::ceil(std::max({t0, t0 + t1, t0 + t2, t0 + t1 + t2}))) - 1;
    return {std::clamp(sMin, 0, texW - 1), std::clamp(sMax, 0, texW - 1),
            std::clamp(tMin, 0, texH - 1), std::clamp(tMax, 0, texH - 1)};
}

}  // namespace

bool QuadSampler::solve(Texture* texture, const SoftwareSource* source, const Vertex* v,
                        const int uses[4], float height, Size target, const SDL_Rect* clip,
                        Quad& q) {
    QuadMap m{};  // filled by mapQuad; zeroed so -O1 builds see no unset field
    switch (mapQuad(texture, v, uses, height, m)) {
        case Shape::NotSampled:
            return false;
        case Shape::NoArea:
            q = Quad{};
            return true;
        case Shape::Sampled:
            break;
    }
    const float ax = m.ax, ay = m.ay, e1x = m.e1x, e1y = m.e1y, e2x = m.e2x, e2y = m.e2y;
    const float s0 = m.s0, t0 = m.t0, s1 = m.s1, t1 = m.t1, s2 = m.s2, t2 = m.t2, det = m.det;
    const PixelBounds px = pixelBounds(m, target, clip);

    const TexelBounds texels = texelBounds(m, texture->getWidth(), texture->getHeight());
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
    const float px0 = static_cast<float>(px.ox) + 0.5f - ax,
                py0 = static_cast<float>(px.oy) + 0.5f - ay;
    const float alphaFirst = (px0 * e2y - py0 * e2x) / det,
                betaFirst = (e1x * py0 - e1y * px0) / det;
    const float sFirst = s0 + alphaFirst * s1 + betaFirst * s2;
    const float tFirst = t0 + alphaFirst * t1 + betaFirst * t2;
    auto onTexelCentre = [](float f) { return (filterPosition(f) & 255) == 0; };
    const bool texelForPixel = straight && std::fabs(std::fabs(sDx) - 1) < 1e-4f &&
                               std::fabs(std::fabs(tDy) - 1) < 1e-4f && onTexelCentre(sFirst) &&
                               onTexelCentre(tFirst);
    q = {texture->getPixels().data(),
         texture->getWidth(),
         texels.sLo,
         texels.sHi,
         texels.tLo,
         texels.tHi,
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
         px.left,
         px.top,
         px.right - px.left,
         px.bottom - px.top,
         px.ox,
         px.oy,
         straight,
         !texelForPixel,
         m.a->color,
         source && source->uniform,
         source ? source->texel : 0};
    return true;
}

void QuadSampler::prepareColumns(const Quad& q) {
    if (!q.straight) return;
    // The texel columns of each pixel column, found once for all rows.
    const float px = static_cast<float>(q.ox) + 0.5f - q.ax,
                py = static_cast<float>(q.oy) + 0.5f - q.ay;
    const float alpha = (px * q.e2y - py * q.e2x) / q.det, beta = (q.e1x * py - q.e1y * px) / q.det;
    const float sf = q.s0 + alpha * q.s1 + beta * q.s2;
    columns_.resize(static_cast<std::size_t>(q.w));
    for (int col = 0; col < q.w; ++col) {
        const float s = sf + static_cast<float>(q.left + col - q.ox) * q.sDx;
        Column& c = columns_[static_cast<std::size_t>(col)];
        if (q.filtered) {
            const FilterTap x = filterTap(filterPosition(s), q.sLo, q.sHi);
            c = {x.first, x.second, x.weight};
        } else {
            const int texel = std::clamp(static_cast<int>(s), q.sLo, q.sHi);
            c = {texel, texel, 0};
        }
    }
}

void QuadSampler::findRun(const Quad& q, int row, float& alphaO, float& betaO, int& from, int& to) {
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
    alphaO = (px * q.e2y - py * q.e2x) / q.det;
    betaO = (q.e1x * py - q.e1y * px) / q.det;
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
}

void QuadSampler::sampleRow(const Quad& q, int row, uint32_t* run, int& from, int& to) const {
    float alphaO = 0, betaO = 0;
    findRun(q, row, alphaO, betaO, from, to);
    if (from >= to) return;
    const float sO = q.s0 + alphaO * q.s1 + betaO * q.s2, tO = q.t0 + alphaO * q.t1 + betaO * q.t2;
    const int count = to - from;
    run += from;
    if (q.uniform) {
        std::fill(run, run + count, q.texel);
        return;
    }
    if (!q.filtered)
        nearestRun(q, tO, from, count, run);
    else if (q.straight)
        straightRun(q, tO, from, count, run);
    else
        turnedRun(q, sO, tO, q.left + from - q.ox, count, run);
}

void QuadSampler::nearestRun(const Quad& q, float tO, int from, int count, uint32_t* run) const {
    const auto* texels = reinterpret_cast<const uint32_t*>(q.pixels);
    // Truncation floors here: below zero it clamps to zero.
    const uint32_t* line =
        texels + static_cast<std::size_t>(std::clamp(static_cast<int>(tO), q.tLo, q.tHi)) * q.texW;
    const Column* columns = columns_.data() + from;
    for (int i = 0; i < count; ++i)
        run[i] = line[columns[i].first];
}

void QuadSampler::straightRun(const Quad& q, float tO, int from, int count, uint32_t* run) const {
    const auto* texels = reinterpret_cast<const uint32_t*>(q.pixels);
    auto texelRow = [&](int y) { return texels + static_cast<std::size_t>(y) * q.texW; };
    // One pair of texel rows for the whole row, the columns' taps found once per quad.
    const FilterTap y = filterTap(filterPosition(tO), q.tLo, q.tHi);
    const uint32_t *upper = texelRow(y.first), *lower = texelRow(y.second);
    const Column* columns = columns_.data() + from;
    int i = 0;
#if defined(__SSE2__)
    // Four columns at once where each reads two texels side by side.
    const __m128i wy = _mm_set1_epi32(static_cast<int>(y.weight));
    for (; i + 4 <= count; i += 4) {
        const Column* c = columns + i;
        if (c[0].second != c[0].first + 1 || c[1].second != c[1].first + 1 ||
            c[2].second != c[2].first + 1 || c[3].second != c[3].first + 1)
            break;
        const uint32_t* p[4] = {upper + c[0].first, upper + c[1].first, upper + c[2].first,
                                upper + c[3].first};
        pixels::filterFourToDraw(
            p, lower - upper,
            _mm_set_epi32(static_cast<int>(c[3].weight), static_cast<int>(c[2].weight),
                          static_cast<int>(c[1].weight), static_cast<int>(c[0].weight)),
            wy, run + i);
    }
#endif
    for (; i < count; ++i) {
        const Column& c = columns[i];
        run[i] = c.second == c.first + 1
                     ? pixels::filterTexelPairsToDraw(upper + c.first, lower + c.first, c.weight,
                                                      y.weight)
                     : pixels::filterTexels(upper[c.first], upper[c.second], lower[c.first],
                                            lower[c.second], c.weight, y.weight);
    }
}

// One function for the turned quad's run: its clamped ends and unclamped middle share the fixed
// point positions, and the middle is the renderer's hottest loop.
void QuadSampler::turnedRun(const Quad& q, float sO, float tO, int first, int count,
                            uint32_t* run) {
    const auto* texels = reinterpret_cast<const uint32_t*>(q.pixels);
    auto texelRow = [&](int y) { return texels + static_cast<std::size_t>(y) * q.texW; };
    // The filter position steps in 1/65536 of a texel; the weights are its next eight bits.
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
    if (i + 4 <= hi) {
        // The weights are bits 8-15 of the positions: the low words of four pixels' positions
        // step along in one register each.
        auto lanes = [](int64_t f, int64_t d) {
            return _mm_set_epi32(static_cast<int32_t>(f + 3 * d), static_cast<int32_t>(f + 2 * d),
                                 static_cast<int32_t>(f + d), static_cast<int32_t>(f));
        };
        __m128i fsLanes = lanes(fs, dfs), ftLanes = lanes(ft, dft);
        const __m128i fsStep = _mm_set1_epi32(static_cast<int32_t>(4 * dfs));
        const __m128i ftStep = _mm_set1_epi32(static_cast<int32_t>(4 * dft));
        const __m128i weightBits = _mm_set1_epi32(255);
        for (; i + 4 <= hi; i += 4, fs += 4 * dfs, ft += 4 * dft) {
            const uint32_t* p[4];
            for (int k = 0; k < 4; ++k)
                p[k] = base + ((ft + k * dft) >> 16) * stride + ((fs + k * dfs) >> 16);
            pixels::filterFourToDraw(
                p, stride, _mm_and_si128(_mm_srli_epi32(fsLanes, 8), weightBits),
                _mm_and_si128(_mm_srli_epi32(ftLanes, 8), weightBits), run + i);
            fsLanes = _mm_add_epi32(fsLanes, fsStep);
            ftLanes = _mm_add_epi32(ftLanes, ftStep);
        }
    }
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

}  // namespace eng
