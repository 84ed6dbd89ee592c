// The software renderer's cache of kept stretches. A stretched blit that stays put frame after
// frame (a background scaled to the window) is sampled once, the second frame in a row it is
// asked for, into a copy kept with its texture; later frames copy it into the frame as a plain
// blit. Copies not drawn in a frame go at the next one, and together they stay within a budget
// of bytes. Band compositors only read the copies: they are made on the main thread.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/render/software/QuadSampler.h"

namespace eng {

/// What the compositor keeps of one texture, inside the renderer's copy of it.
struct SoftwareSource {
    bool opaque = false;   // every pixel has alpha 255 (kept up to date by the renderer)
    bool uniform = false;  // every pixel is `texel` (a veil, a plain panel): nothing to filter
    uint32_t texel = 0;
    // One stretched blit as the sampler draws it (the part inside its target), kept for as long
    // as the same blit is asked for again, frame after frame.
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
        std::vector<uint8_t> pixels;  // what the sampler drew, rows of at.w; empty: none kept
        SDL_Rect at{};                // target pixels
        uint64_t drawnIn = 0;         // the frame it was last drawn in
    } stretched;
};

class StretchCache {
public:
    using Stretched = SoftwareSource::Stretched;
    using Key = SoftwareSource::StretchKey;

    /// A new frame: lets go of the copies not drawn in the last one.
    void beginFrame() {
        dropUnused();
        ++frames_;
    }
    /// The copy of `source` showing `key`, for a band compositor: null when none is kept.
    static const Stretched* kept(const SoftwareSource* source, const Key& key) {
        const Stretched& c = source->stretched;
        return c.made && c.key == key && !c.pixels.empty() ? &c : nullptr;
    }
    /// True when `source` has a copy made for `key` (kept, or found too large to keep).
    static bool madeFor(const SoftwareSource* source, const Key& key) {
        return source->stretched.made && source->stretched.key == key;
    }
    /// Notes that `key` was asked for without a copy; true when it was the last time too, so
    /// that a copy is worth making now.
    static bool askedAgain(SoftwareSource* source, const Key& key);
    /// Makes the copy of `source` for `key` from `quad`, solved on the whole target (null: it
    /// could not be; then no copy is made, and none is tried again for `key`). False when the
    /// quad does not cover one rectangle, so cannot be kept.
    bool make(SoftwareSource* source, const Key& key, const QuadSampler::Quad* quad,
              QuadSampler& sampler);
    /// The kept copy of `source`, drawn this frame; null when none is kept.
    const Stretched* use(SoftwareSource* source);
    /// `source` was drawn this frame, or would have been where the frame changed: its copy
    /// stays.
    void keep(SoftwareSource* source) {
        if (source->stretched.made) source->stretched.drawnIn = frames_;
    }
    /// `source` is going: its copy goes with it.
    void forget(SoftwareSource* source);

private:
    void dropUnused();

    uint64_t frames_ = 0;                                  // frames begun
    std::unordered_set<SoftwareSource*> stretchedCopies_;  // those that keep a copy
    std::size_t stretchedBytes_ = 0;                       // what their copies hold
    std::vector<uint8_t> row_;                             // one sampled row
};

}  // namespace eng
