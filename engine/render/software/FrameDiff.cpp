/*
 * Finds which pixels of a frame need drawing again by comparing its list of draws with the
 * previous frame's. begin empties the current record, addClear and addTriangles append to it,
 * finish compares and returns rectangles, and roll makes the record the one to compare with next.
 * Corners and indices go into buffers shared by the whole frame, where a draw finds its stretch by
 * offset. Too large an area costs time, but a missed one would leave stale pixels, so bounds are
 * widened and unmatched draws count in full.
 */
#include "engine/render/software/FrameDiff.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng {

namespace {

// Beyond a draw's corners: rounding to whole pixels, and blits placed at truncated corners.
constexpr float kMargin = 2;

// Draws looked ahead for one that matches, when the two frames part ways.
constexpr int kLookAhead = 32;

// More areas than this are merged: each costs a pass over the frame's draws.
constexpr std::size_t kMostAreas = 12;

uint64_t mixHash(uint64_t h, const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 1099511628211ull;  // FNV-1a
    return h;
}

long area(const SDL_Rect& r) {
    return static_cast<long>(r.w) * r.h;
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect u;
    SDL_UnionRect(&a, &b, &u);
    return u;
}

}  // namespace

void FrameDiff::begin(int width, int height) {
    now_.draws.clear();
    now_.vertices.clear();
    now_.indices.clear();
    now_.width = width;
    now_.height = height;
}

void FrameDiff::addClear(Color4B color) {
    Draw d;
    d.clear = true;
    d.color = color;
    d.bounds = {0, 0, now_.width, now_.height};
    d.hash = mixHash(14695981039346656037ull, &color, sizeof color);
    now_.draws.push_back(std::move(d));
}

void FrameDiff::addTriangles(Texture* texture, const Vertex* vertices, int vertexCount,
                             const int* indices, int indexCount, BlendMode blend,
                             const SDL_Rect* clip, float height) {
    // The box around the corners in target pixels (rows down), clamped to the frame before it
    // becomes whole pixels: corners may lie anywhere, even at infinity.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    // One infinite or NaN corner makes the box meaningless, so such a draw keeps the whole frame
    // as its bounds.
    bool finite = true;
    for (int i = 0; i < vertexCount; ++i) {
        const float x = vertices[i].position.x, y = height - vertices[i].position.y;
        finite = finite && std::isfinite(x) && std::isfinite(y);
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    const float w = static_cast<float>(now_.width), h = static_cast<float>(now_.height);
    auto pixel = [](float v, float limit) { return static_cast<int>(std::clamp(v, 0.0f, limit)); };
    SDL_Rect bounds{0, 0, now_.width, now_.height};
    if (finite) {
        // Corners from x = 10.5 to 20.5 give left = floor(8.5) = 8 and right = ceil(22.5) = 23, so
        // a width of 15. Clamping both ends makes a draw wholly off the frame come out with no
        // width or height.
        const int left = pixel(std::floor(x0 - kMargin), w),
                  top = pixel(std::floor(y0 - kMargin), h);
        bounds = {left, top, pixel(std::ceil(x1 + kMargin), w) - left,
                  pixel(std::ceil(y1 + kMargin), h) - top};
    }
    if (clip && !SDL_IntersectRect(&bounds, clip, &bounds)) return;
    // Also catches a draw without vertices: its box is still inside out, from +infinity to
    // -infinity, and clamps to a negative size.
    if (bounds.w <= 0 || bounds.h <= 0) return;

    Draw d;
    // The draw holds a reference for as long as it is recorded, so the texture's address cannot
    // pass to another texture while same compares pointers.
    d.texture = texture;
    d.version = texture ? texture->getVersion() : 0;
    d.blend = blend;
    d.clipped = clip != nullptr;
    if (clip) d.clip = *clip;
    d.bounds = bounds;
    d.firstVertex = static_cast<int>(now_.vertices.size());
    d.vertexCount = vertexCount;
    d.firstIndex = static_cast<int>(now_.indices.size());
    d.indexCount = indexCount;
    now_.vertices.insert(now_.vertices.end(), vertices, vertices + vertexCount);
    now_.indices.insert(now_.indices.end(), indices, indices + indexCount);
    // The offsets into the shared buffers stay out of the hash: a draw that is unchanged but
    // follows an added one has new offsets and must still match.
    uint64_t hash = 14695981039346656037ull;
    const void* id = texture;
    hash = mixHash(hash, &id, sizeof id);
    hash = mixHash(hash, &d.version, sizeof d.version);
    hash = mixHash(hash, &blend, sizeof blend);
    hash = mixHash(hash, &d.clipped, sizeof d.clipped);
    hash = mixHash(hash, &d.clip, sizeof d.clip);
    hash = mixHash(hash, vertices, sizeof(Vertex) * static_cast<std::size_t>(vertexCount));
    hash = mixHash(hash, indices, sizeof(int) * static_cast<std::size_t>(indexCount));
    d.hash = hash;
    now_.draws.push_back(std::move(d));
}

// The hash turns most differing draws away cheaply; the full comparison after it keeps a collision
// from passing as a match. x must belong to a and y to b, as their offsets are looked up there.
// Corners are compared bit by bit, so 0.0 against -0.0 counts as a change, which costs a redraw
// and nothing worse.
bool FrameDiff::same(const Frame& a, const Draw& x, const Frame& b, const Draw& y) {
    if (x.hash != y.hash || x.clear != y.clear || x.texture.get() != y.texture.get() ||
        x.version != y.version || x.blend != y.blend || !(x.color == y.color) ||
        x.clipped != y.clipped || std::memcmp(&x.clip, &y.clip, sizeof x.clip) != 0 ||
        x.vertexCount != y.vertexCount || x.indexCount != y.indexCount)
        return false;
    if (x.clear) return true;  // no corners (and the buffers may be empty)
    return std::memcmp(a.vertices.data() + x.firstVertex, b.vertices.data() + y.firstVertex,
                       sizeof(Vertex) * static_cast<std::size_t>(x.vertexCount)) == 0 &&
           std::memcmp(a.indices.data() + x.firstIndex, b.indices.data() + y.firstIndex,
                       sizeof(int) * static_cast<std::size_t>(x.indexCount)) == 0;
}

std::vector<SDL_Rect> FrameDiff::finish() {
    const SDL_Rect whole{0, 0, now_.width, now_.height};
    std::vector<SDL_Rect> changed;
    if (!known_ || before_.width != now_.width || before_.height != now_.height) {
        changed.push_back(whole);
    } else {
        // The two lists walked side by side: the draws matched keep their order in both (a
        // common subsequence), so a pixel no unmatched draw touches was drawn by the same draws
        // in the same order in both frames.
        const std::vector<Draw>& old = before_.draws;
        const std::vector<Draw>& now = now_.draws;
        std::size_t i = 0, j = 0;
        // Returns how far past `from` the match lies, 0 being `from` itself, or size_t(-1) when
        // none is found within kLookAhead draws.
        auto find = [](const Frame& in, const std::vector<Draw>& list, std::size_t from,
                       const Frame& of, const Draw& d) {
            for (std::size_t k = from; k < list.size() && k < from + kLookAhead; ++k)
                if (same(in, list[k], of, d)) return k - from;
            return std::size_t(-1);
        };
        while (i < now.size() && j < old.size()) {
            if (same(now_, now[i], before_, old[j])) {
                ++i, ++j;
                continue;
            }
            const std::size_t dropped = find(before_, old, j + 1, now_, now[i]);
            const std::size_t added = find(now_, now, i + 1, before_, old[j]);
            // The shorter skip wins, and a tie counts as dropped. With old A B C and new A C, the
            // walk stops at B against C; C is found at old[j + 1], so dropped is 0, the bounds of
            // B are added and j moves on by one to C.
            if (dropped != std::size_t(-1) && (added == std::size_t(-1) || dropped <= added)) {
                for (std::size_t k = 0; k <= dropped; ++k)
                    changed.push_back(old[j + k].bounds);
                j += dropped + 1;
            } else if (added != std::size_t(-1)) {
                for (std::size_t k = 0; k <= added; ++k)
                    changed.push_back(now[i + k].bounds);
                i += added + 1;
            } else {
                // No match near for either draw: both count as changed. A sprite that moved
                // usually ends here, and needs its old place redrawn as well as its new one.
                changed.push_back(now[i++].bounds);
                changed.push_back(old[j++].bounds);
            }
        }
        for (; i < now.size(); ++i)
            changed.push_back(now[i].bounds);
        for (; j < old.size(); ++j)
            changed.push_back(old[j].bounds);
        changed = disjoint(std::move(changed));
    }
    return changed;
}

// Swapping lets the buffers be used again without allocating. Until the next begin, draws() then
// shows the older record, so finish and any redraw from draws() must come before this.
void FrameDiff::roll() {
    std::swap(now_, before_);
    known_ = true;
}

bool FrameDiff::uses(const Texture* texture) const {
    for (const Draw& d : now_.draws)
        if (d.texture.get() == texture) return true;
    return false;
}

std::vector<SDL_Rect> FrameDiff::disjoint(std::vector<SDL_Rect> rects) const {
    const SDL_Rect whole{0, 0, now_.width, now_.height};
    std::vector<SDL_Rect> out;
    // Each rectangle joins every one it overlaps, until none overlap: then no pixel is drawn
    // twice.
    auto add = [&out](SDL_Rect r) {
        // A union can reach rectangles already passed over, so the scan starts again after each
        // join. With 10 x 10 squares at x = 0 and x = 20, a rectangle from 5 to 25 joins the
        // first, becomes 0 to 25, then joins the second and ends as 0 to 30.
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t k = 0; k < out.size(); ++k) {
                if (SDL_HasIntersection(&out[k], &r)) {
                    r = unite(r, out[k]);
                    out[k] = out.back();
                    out.pop_back();
                    grew = true;
                    break;
                }
            }
        }
        out.push_back(r);
    };
    for (const SDL_Rect& r : rects)
        if (r.w > 0 && r.h > 0) add(r);
    while (out.size() > kMostAreas) {
        // The two whose union wastes least.
        std::size_t a = 0, b = 1;
        long best = -1;
        for (std::size_t p = 0; p < out.size(); ++p)
            for (std::size_t q = p + 1; q < out.size(); ++q) {
                // Pixels the union covers that neither rectangle does. Two 10 x 10 squares side by
                // side waste 200 - 100 - 100 = 0; with a gap of 20 between them they waste 400 -
                // 200 = 200. Disjoint rectangles never give a negative waste, so -1 can stand for
                // "none yet".
                const long waste = area(unite(out[p], out[q])) - area(out[p]) - area(out[q]);
                if (best < 0 || waste < best) best = waste, a = p, b = q;
            }
        const SDL_Rect u = unite(out[a], out[b]);
        // b is greater than a, so erasing it first leaves index a valid.
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(b));
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(a));
        // The union may overlap other areas, so it goes through add again. Each round removes two
        // and puts back one at most, which ends the loop.
        add(u);
    }
    long total = 0;
    for (const SDL_Rect& r : out)
        total += area(r);
    // Mostly changed: one pass over the whole frame costs less than many small ones.
    if (total * 10 > area(whole) * 7) return {whole};
    return out;
}

void FrameDiff::forget() {
    known_ = false;
}

void FrameDiff::clear() {
    now_ = Frame{};
    before_ = Frame{};
    known_ = false;
}

}  // namespace eng
