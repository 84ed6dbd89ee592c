// The frame's recorded draws drawn again within the areas that changed, on several threads: each
// area is cut into bands of rows and each band is drawn whole, from the frame's clear up, by one
// thread's band compositor, so no two threads write one pixel and every pixel gets the same draws
// in the same order as drawing the area at once would give. Asked for from the main thread,
// which takes bands too; the draws, their textures and the kept stretches are only read.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/WorkerPool.h"
#include "engine/render/software/FrameDiff.h"
#include "engine/render/software/SoftwareCompositor.h"

namespace eng {

class BandRedraw {
public:
    /// Draws into `frame` (the window's frame) on `threads` threads beside the caller's.
    BandRedraw(SDL_Surface* frame, int threads);
    ~BandRedraw();
    BandRedraw(const BandRedraw&) = delete;
    BandRedraw& operator=(const BandRedraw&) = delete;

    /// Threads drawing, the caller's among them.
    int threads() const { return pool_.size(); }

    /// Cuts bands of `rows` rows (0: as many as suit the threads), and draws this way whenever
    /// `leastPixels` or more changed.
    void setBands(int rows, long leastPixels) {
        rows_ = std::max(rows, 0);
        leastPixels_ = leastPixels;
    }
    /// True when drawing `areas` this way pays for waking the threads.
    bool worthIt(const std::vector<SDL_Rect>& areas) const;

    /// Draws `diff`'s recorded draws within `areas` on a frame of `frame` size, whose world
    /// coordinates are `height` pixels high; `sources` holds each draw's source (null: drawn by
    /// no one, as a texture that cannot be read). Returns the bands a band compositor refused,
    /// for the caller to draw its own way.
    std::vector<SDL_Rect> draw(const FrameDiff& diff, const std::vector<SoftwareSource*>& sources,
                               const std::vector<SDL_Rect>& areas, Size frame, float height);

private:
    struct Host;
    void drawBand(int worker, const SDL_Rect& band);

    SDL_Surface* frame_;
    // Rows of one band; 0: as many as make three bands for each thread, from 24 to 128 (each
    // band passes over the frame's draws and sets up each one it meets: fewer, taller bands
    // cost less, and enough of them keep every thread busy to the end).
    int rows_ = 0;
    // Changed pixels below which one thread draws them for less processor time than waking
    // others takes (measured on the drawn playthrough on fifteen processors: from 24 K the run
    // took 1.40 times one thread's processor time a game second, from 96 K 1.28, from 256 K
    // 1.19, as fast each time; the stage show's frames still go to bands).
    long leastPixels_ = 256 * 1024;
    std::unique_ptr<Host> host_;
    std::vector<std::unique_ptr<SoftwareCompositor>> compositors_;  // one per thread
    std::vector<std::vector<SDL_Rect>> refused_;                    // per thread
    std::vector<SDL_Rect> bands_;
    // The job being drawn.
    const FrameDiff* diff_ = nullptr;
    const std::vector<SoftwareSource*>* sources_ = nullptr;
    float height_ = 0;
    WorkerPool pool_;  // last: its threads stop before the rest goes
};

}  // namespace eng
