// The software renderer's own drawing. On SDL's software renderer (and any renderer without
// OpenGL) the quads SDL would draw slowly or not at all are drawn here: square ones as blits
// (whole-pixel copies into the frame, stretches kept once drawn), one-colour ones as fills,
// turned, tinted and moving ones sampled row by row; the window's clear waits for the first draw.
// It owns the frame's pixels while drawing, the kept stretches and the sampling scratch; the
// renderer keeps creation, clips, render targets and read-back and hands it the quads. Main
// thread, except for band compositors: made without a renderer, each draws one band of the
// window's frame on a worker thread, within a clip it is given, only what it can draw itself
// (anything it would hand to SDL marks it refused instead), reading the kept stretches and never
// making one.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/render/Renderer.h"

namespace eng {

class Texture;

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

/// What the compositor asks of the renderer it draws for.
class CompositorHost {
public:
    /// Size in pixels of what is drawn into now.
    virtual Size compositorTargetSize() const = 0;
    /// True while the window's frame is drawn into (no render target bound).
    virtual bool compositorOnFrame() const = 0;
    /// The SDL texture of `texture` for SDL to draw from; null when it cannot be made.
    virtual SDL_Texture* compositorUpload(Texture* texture, SoftwareSource* source) = 0;
    /// Hands triangles to SDL's own drawing.
    virtual void compositorGeometry(Texture* texture, SoftwareSource* source,
                                    const Vertex* vertices, int vertexCount, const int* indices,
                                    int indexCount, float height, BlendMode blend) = 0;

protected:
    ~CompositorHost() = default;
};

/// SDL's blend mode for `mode`.
SDL_BlendMode toSdl(BlendMode mode);

class SoftwareCompositor {
public:
    /// Draws for `host` through `renderer`; `frame` is the window's pixels when SDL draws into
    /// a surface of ours (headless), else null: then only SDL draws the frame.
    SoftwareCompositor(CompositorHost& host, SDL_Renderer* renderer, SDL_Surface* frame);
    /// A band compositor drawing into `frame` (the window's frame) for `host`.
    SoftwareCompositor(CompositorHost& host, SDL_Surface* frame);
    ~SoftwareCompositor();
    SoftwareCompositor(const SoftwareCompositor&) = delete;
    SoftwareCompositor& operator=(const SoftwareCompositor&) = delete;

    /// Off, every quad goes to SDL as triangles and clears are not deferred.
    void setShortcuts(bool on) { shortcuts_ = on; }
    bool shortcuts() const { return shortcuts_; }
    /// Limits clears of the window's frame to `area` (null: the whole frame); the renderer's
    /// clip limits the draws.
    void setArea(const SDL_Rect* area) {
        hasArea_ = area != nullptr;
        if (area) area_ = *area;
    }

    /// Band compositors: the clip the next draws keep within (null: none).
    void setClip(const SDL_Rect* clip) {
        hasClip_ = clip != nullptr;
        if (clip) clip_ = *clip;
    }
    /// Band compositors: something since the last `clearRefused` was not drawn (it needed SDL);
    /// what the band shows is then unknown.
    bool refused() const { return refused_; }
    void clearRefused() { refused_ = false; }

    /// Makes the stretched blits a draw of these triangles would ask for, as drawing them would:
    /// band compositors then find them made.
    void prepareStretches(Texture* texture, SoftwareSource* source, const Vertex* vertices,
                          int vertexCount, const int* indices, int indexCount, float height,
                          BlendMode blend);
    /// True when band compositors can draw these triangles (textured quads, alone or in a
    /// batch), as far as their corners tell.
    static bool bandsCanDraw(const Texture* texture, const Vertex* vertices, int vertexCount,
                             const int* indices, int indexCount);

    /// A new frame: lets go of the stretched blits not drawn in the last one.
    void beginFrame();
    /// Draws textured triangles when they are quads it knows how to draw, on a target `height`
    /// pixels high; false when SDL is to draw them (nothing drawn then).
    bool drawTriangles(Texture* texture, SoftwareSource* source, const Vertex* vertices,
                       int vertexCount, const int* indices, int indexCount, float height,
                       BlendMode blend);
    /// Takes a clear of the window's frame, to be made at the first draw; false when the
    /// renderer is to clear (a render target, or the shortcuts off).
    bool deferClear(Color4B color);
    /// Makes a clear still waiting for the first draw.
    void settleClear();
    /// `source` was drawn this frame, or would have been where the frame changed: its kept
    /// stretch stays.
    void keep(SoftwareSource* source) {
        if (source->stretched.made) source->stretched.drawnIn = frames_;
    }
    /// `source` is going: its kept stretch goes with it.
    void forget(SoftwareSource* source);

private:
    struct Blit;
    struct DirectFrame;
    struct SampledQuad;

    // Software shortcuts for one quad; `uses` counts the triangles at each corner.
    static bool findBlit(const Vertex* vertices, const int uses[4], float height, int textureWidth,
                         int textureHeight, Blit& out);
    // The shortcuts for one quad, and for a batch of them; false when SDL is to draw it.
    bool drawQuad(Texture* texture, SoftwareSource* source, const Vertex* vertices,
                  const int uses[4], float height, BlendMode blend);
    bool drawQuads(Texture* texture, SoftwareSource* source, const Vertex* vertices,
                   int vertexCount, const int* indices, int indexCount, float height,
                   BlendMode blend);
    struct QuadCorners {  // a quad as it was handed in, for the sampler
        const Vertex* vertices;
        const int* uses;
        float height;
    };
    bool drawBlit(Texture* texture, SoftwareSource* source, const Blit& blit,
                  const QuadCorners& quad, BlendMode blend);
    // A stretched blit on the window's frame drawn from a kept copy of what the sampler drew of
    // it; false when it does not qualify or the copy cannot be made.
    bool drawStretchedFromCache(Texture* texture, SoftwareSource* source, const Blit& blit,
                                const QuadCorners& quad, BlendMode blend, int mode);
    // The kept stretch of a blit that qualifies for one, made the second frame in a row it is
    // asked for (never by a band compositor); null when there is none.
    const SoftwareSource::Stretched* stretchFor(Texture* texture, SoftwareSource* source,
                                                const Blit& blit, const QuadCorners& quad);
    // The clip in force (false: none), and SDL's queue drawn, for either kind of compositor.
    bool currentClip(SDL_Rect& out) const;
    void flushSdl() {
        if (renderer_) SDL_RenderFlush(renderer_);
    }
    bool stretchIntoCache(Texture* texture, SoftwareSource* source, const QuadCorners& quad,
                          const SoftwareSource::StretchKey& key);
    // A straight quad showing one texel over all of the target it covers, as a plain fill.
    bool fillFromOneTexel(Texture* texture, const Blit& blit, BlendMode blend);
    // A quad sampled texel by texel, filtered as GL's linear filter is: its bounds and texel
    // steps solved once, then row by row.
    bool drawSampled(Texture* texture, const SoftwareSource* source, const Vertex* vertices,
                     const int uses[4], float height, BlendMode blend);
    // `clipped`: within the clip, else within the target only.
    bool solveSampled(Texture* texture, const SoftwareSource* source, const Vertex* vertices,
                      const int uses[4], float height, bool clipped, SampledQuad& out) const;
    // A straight quad's texel columns, found once for all its rows.
    void prepareColumns(const SampledQuad& q);
    // The texels of pixel row `row` (from the quad's top) into `run`, the row's first pixel at
    // `run[0]` of a run as wide as the quad's bounds; the pixels inside are [from, to).
    void sampleRow(const SampledQuad& q, int row, uint32_t* run, int& from, int& to) const;
    // Window frame only: SDL's own blits blend one pixel at a time and fill and copy past the
    // cache; these write the frame's pixels directly. False when drawing goes elsewhere (a
    // render target, a window, the shortcuts off); the caller then asks SDL.
    bool directFrame(DirectFrame& out);
    // Lays `source` (straight alpha, rows `pitch` bytes apart) at whole pixel (x, y), mirrored
    // by `flip`, blended, added or copied as `mode` says (SDL_BLENDMODE_BLEND, _ADD or _NONE).
    bool composeBlit(const uint8_t* pixels, int pitch, const SDL_Rect& source, int x, int y,
                     int flip, int mode);
    // Lets go of the stretched blits no longer drawn, so they hold only what is on screen.
    void dropUnusedStretches();

    CompositorHost& host_;
    SDL_Renderer* renderer_;
    SDL_Surface* frame_;  // the window's pixels, or null
    bool shortcuts_ = true;
    bool hasClip_ = false;  // band compositors: clip_ holds
    SDL_Rect clip_{};
    bool refused_ = false;
    bool hasArea_ = false;
    SDL_Rect area_{};
    uint64_t frames_ = 0;                                  // frames begun
    std::unordered_set<SoftwareSource*> stretchedCopies_;  // those that keep a stretched blit
    std::size_t stretchedBytes_ = 0;                       // what their stretched blits hold
    struct BatchQuad {  // one quad of a batch: its first vertex and its indices from there
        int base;
        int local[6];
        int uses[4];
    };
    std::vector<BatchQuad> quads_;
    static bool batchOfQuads(const Vertex* vertices, int vertexCount, const int* indices,
                             int indexCount, std::vector<BatchQuad>* out);
    SDL_Texture* sampledScratch_ = nullptr;  // where sampled quads are laid out for SDL
    int sampledWidth_ = 0, sampledHeight_ = 0;
    bool clearPending_ = false;  // the window's frame is to be cleared to pendingColor_
    Color4B pendingColor_{};
    std::vector<uint8_t> sampledPixels_;  // one sampled row on its way into the frame
    struct SampledColumn {  // the texel columns one pixel column of a straight quad shows
        int first, second;
        uint32_t weight;  // of the second, in 1/256
    };
    std::vector<SampledColumn> sampledColumns_;
};

}  // namespace eng
