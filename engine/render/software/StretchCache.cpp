#include "engine/render/software/StretchCache.h"

namespace eng {

namespace {

// Stretched blits kept at once: enough for a background covering the window and some large
// sprites over it, little beside the images themselves.
constexpr std::size_t kStretchedBudget = 4u << 20;

}  // namespace

bool StretchCache::askedAgain(SoftwareSource* source, const Key& key) {
    // A blit that stays put is sampled once into a copy, the second frame it is asked for;
    // moving ones are sampled straight into the frame, so they never pay for a copy they
    // cannot use.
    Stretched& c = source->stretched;
    if (c.askedOnce && c.asked == key) return true;
    c.asked = key;
    c.askedOnce = true;
    return false;
}

bool StretchCache::make(SoftwareSource* source, const Key& key, const QuadSampler::Quad* quad,
                        QuadSampler& sampler) {
    Stretched& c = source->stretched;
    forget(source);
    c.key = key;
    c.made = true;
    // The part on the target, whatever the clip: the copy serves any clip after.
    if (!quad) return false;
    const QuadSampler::Quad& q = *quad;
    if (q.w <= 0 || q.h <= 0) return true;
    sampler.prepareColumns(q);
    // A straight quad covers one rectangle: the same run on every row it crosses.
    std::vector<uint32_t> rows;
    int from = 0, to = 0, top = -1, bottom = -1;
    row_.resize(static_cast<std::size_t>(q.w) * 4);
    auto* line = reinterpret_cast<uint32_t*>(row_.data());
    for (int row = 0; row < q.h; ++row) {
        int f = 0, t = 0;
        sampler.sampleRow(q, row, line, f, t);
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
    stretchedCopies_.insert(source);
    stretchedBytes_ += c.pixels.size();
    c.at = SDL_Rect{q.left + from, q.top + top, to - from, bottom - top};
    return true;
}

const StretchCache::Stretched* StretchCache::use(SoftwareSource* source) {
    Stretched& c = source->stretched;
    if (c.pixels.empty()) return nullptr;
    c.drawnIn = frames_;
    return &c;
}

void StretchCache::dropUnused() {
    std::vector<SoftwareSource*> unused;
    for (SoftwareSource* copy : stretchedCopies_)
        if (copy->stretched.drawnIn < frames_) unused.push_back(copy);
    for (SoftwareSource* copy : unused)
        forget(copy);
}

void StretchCache::forget(SoftwareSource* copy) {
    Stretched& c = copy->stretched;
    stretchedBytes_ -= c.pixels.size();
    std::vector<uint8_t>().swap(c.pixels);
    stretchedCopies_.erase(copy);
    c.made = false;
}

}  // namespace eng
