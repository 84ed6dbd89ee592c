/*
 * Redraws the given areas of a frame surface on a pool of workers, by cutting them into horizontal
 * bands. draw() stores the frame's inputs in members, then runs drawBand once per band; each
 * worker replays the whole draw list, limited to its band, through its own compositor. Bands that
 * a compositor could not finish are returned to the caller as rectangles. worthIt() tells
 * beforehand whether areas are large enough for this, but draw() does not check it.
 */
#include "engine/render/software/BandRedraw.h"

#include <algorithm>

namespace eng {

// What band compositors ask of their renderer: the frame is the target, and nothing goes to
// SDL (they refuse what would).
struct BandRedraw::Host final : CompositorHost {
    Size size;
    Size compositorTargetSize() const override { return size; }
    bool compositorOnFrame() const override { return true; }
    SDL_Texture* compositorUpload(Texture*, SoftwareSource*) override { return nullptr; }
    void compositorGeometry(Texture*, SoftwareSource*, const Vertex*, int, const int*, int, float,
                            BlendMode) override {}
};

BandRedraw::BandRedraw(SDL_Surface* frame, int threads)
    : frame_(frame), host_(std::make_unique<Host>()), pool_(threads) {
    // Compositors and refusal lists are indexed by worker number, so both need one element per
    // pool thread.
    for (int i = 0; i < pool_.size(); ++i)
        compositors_.push_back(std::make_unique<SoftwareCompositor>(*host_, frame_));
    refused_.resize(compositors_.size());
}

BandRedraw::~BandRedraw() = default;

bool BandRedraw::worthIt(const std::vector<SDL_Rect>& areas) const {
    if (pool_.size() < 2) return false;
    long pixels = 0;
    for (const SDL_Rect& a : areas)
        pixels += static_cast<long>(a.w) * a.h;
    return pixels >= leastPixels_;
}

std::vector<SDL_Rect> BandRedraw::draw(const FrameDiff& diff,
                                       const std::vector<SoftwareSource*>& sources,
                                       const std::vector<SDL_Rect>& areas, Size frame,
                                       float height) {
    int rows = rows_;
    if (rows <= 0) {
        int allRows = 0;
        for (const SDL_Rect& a : areas)
            allRows += a.h;
        // About three bands per thread: 720 rows on 4 threads give 720 / 12 = 60 rows a band; 120
        // rows would give 10, raised to 24.
        rows = std::clamp(allRows / (3 * threads()), 24, 128);
    }
    bands_.clear();
    // An area's last band takes the remainder: 100 rows cut by 48 give 48, 48 and 4.
    for (const SDL_Rect& a : areas)
        for (int y = a.y; y < a.y + a.h; y += rows)
            bands_.push_back({a.x, y, a.w, std::min(rows, a.y + a.h - y)});
    host_->size = frame;
    diff_ = &diff;
    sources_ = &sources;
    height_ = height;
    // Each worker appends only to its own list, so refusals need no lock; they are joined after
    // the run.
    for (auto& r : refused_)
        r.clear();
    pool_.run(static_cast<int>(bands_.size()),
              [this](int worker, int index) { drawBand(worker, bands_[index]); });
    std::vector<SDL_Rect> refused;
    for (const auto& r : refused_)
        refused.insert(refused.end(), r.begin(), r.end());
    return refused;
}

void BandRedraw::drawBand(int worker, const SDL_Rect& band) {
    SoftwareCompositor& c = *compositors_[worker];
    c.clearRefused();
    c.setArea(&band);
    const std::vector<FrameDiff::Draw>& draws = diff_->draws();
    bool whole = true;
    // Draws go in list order, and the first refusal ends the band, which is then reported whole.
    for (std::size_t i = 0; i < draws.size() && whole; ++i) {
        const FrameDiff::Draw& d = draws[i];
        SDL_Rect clip = band;
        if (!SDL_HasIntersection(&d.bounds, &band) ||
            (d.clipped && !SDL_IntersectRect(&d.clip, &band, &clip)))
            continue;
        c.setClip(&clip);
        if (d.clear) {
            c.deferClear(d.color);
            continue;
        }
        SoftwareSource* source = (*sources_)[i];
        if (!source) continue;
        whole = c.drawTriangles(d.texture.get(), source, diff_->vertices(d), d.vertexCount,
                                diff_->indices(d), d.indexCount, height_, d.blend) &&
                !c.refused();
    }
    // Reached after a refusal too, since this worker's next band uses the same compositor.
    c.settleClear();
    c.setClip(nullptr);
    c.setArea(nullptr);
    if (!whole) refused_[worker].push_back(band);
}

}  // namespace eng
