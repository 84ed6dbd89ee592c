// The software renderer's own drawing. On SDL's software renderer (and any renderer without
// OpenGL) the quads SDL would draw slowly or not at all are drawn here: square ones as blits
// (whole-pixel copies into the frame, stretches kept once drawn: StretchCache), one-colour ones
// as fills, turned, tinted and moving ones sampled row by row (QuadSampler); the window's clear
// waits for the first draw. It owns the frame's pixels while drawing, the kept stretches and the
// sampling scratch; the software renderer hands it the quads. Main
// thread, except for band compositors: made without a renderer, each draws one band of the
// window's frame on a worker thread, within a clip it is given, only what it can draw itself
// (anything it would hand to SDL marks it refused instead), reading the kept stretches and never
// making one.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/render/Renderer.h"
#include "engine/render/software/QuadSampler.h"
#include "engine/render/software/StretchCache.h"

namespace eng {

class Texture;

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
    void keep(SoftwareSource* source) { stretches_.keep(source); }
    /// `source` is going: its kept stretch goes with it.
    void forget(SoftwareSource* source) { stretches_.forget(source); }

private:
    struct Blit;
    struct DirectFrame;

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
    // A straight quad showing one texel over all of the target it covers, as a plain fill.
    bool fillFromOneTexel(Texture* texture, const Blit& blit, BlendMode blend);
    // A quad sampled texel by texel, filtered as GL's linear filter is: its bounds and texel
    // steps solved once, then row by row.
    bool drawSampled(Texture* texture, const SoftwareSource* source, const Vertex* vertices,
                     const int uses[4], float height, BlendMode blend);
    // The quad solved for the sampler; `clipped`: within the clip, else within the target only.
    bool solveSampled(Texture* texture, const SoftwareSource* source, const Vertex* vertices,
                      const int uses[4], float height, bool clipped, QuadSampler::Quad& out) const;
    // Window frame only: SDL's own blits blend one pixel at a time and fill and copy past the
    // cache; these write the frame's pixels directly. False when drawing goes elsewhere (a
    // render target, a window, the shortcuts off); the caller then asks SDL.
    bool directFrame(DirectFrame& out);
    // Lays `source` (straight alpha, rows `pitch` bytes apart) at whole pixel (x, y), mirrored
    // by `flip`, blended, added or copied as `mode` says (SDL_BLENDMODE_BLEND, _ADD or _NONE).
    bool composeBlit(const uint8_t* pixels, int pitch, const SDL_Rect& source, int x, int y,
                     int flip, int mode);

    CompositorHost& host_;
    SDL_Renderer* renderer_;
    SDL_Surface* frame_;  // the window's pixels, or null
    bool shortcuts_ = true;
    bool hasClip_ = false;  // band compositors: clip_ holds
    SDL_Rect clip_{};
    bool refused_ = false;
    bool hasArea_ = false;
    SDL_Rect area_{};
    StretchCache stretches_;
    QuadSampler sampler_;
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
};

}  // namespace eng
