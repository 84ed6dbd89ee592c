// The software renderer's sampler: a sprite's quad (a parallelogram with an affine image map)
// drawn texel by texel, filtered as GL's linear filter is, or nearest where each pixel shows one
// texel whole. Its bounds and texel steps are solved once, then it is sampled row by row into runs
// of pixels the compositor lays on its target. Reads only the texture's pixels; one sampler per
// compositor (it keeps the texel columns of the quad being drawn).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/render/Renderer.h"

namespace eng {

class Texture;
struct SoftwareSource;

class QuadSampler {
public:
    /// A quad solved for sampling: its pixel bounds on the target and how the texel position
    /// steps across them.
    struct Quad {
        const uint8_t* pixels;  // the texture's
        int texW;
        int sLo, sHi, tLo, tHi;  // the texels the quad shows, clamped to the image
        float ax, ay, e1x, e1y, e2x, e2y, det;
        float s0, t0, s1, t1, s2, t2;
        float alphaDx, betaDx, sDx, tDx;  // steps along a pixel row
        int left, top, w, h;              // the pixels whose centres may fall inside
        int ox, oy;     // the corner of the quad's own bounds: every pixel's texel position is
                        // found from it, so that a clip never moves what a pixel shows
        bool straight;  // stretched, not turned: one texel column per pixel column
        bool filtered;  // texels blended as GL's linear filter does
        Color4B tint;
        bool uniform;  // every texel is `texel`: so is every pixel, filtered or not
        uint32_t texel;
    };

    /// Solves the quad `v` (four corners, `uses` counting the triangles at each) of `texture`
    /// on a `target`-sized target `height` pixels high, within `clip` when given. False when it
    /// is not a quad the sampler draws; a quad of no area gives one of no pixels.
    static bool solve(Texture* texture, const SoftwareSource* source, const Vertex* v,
                      const int uses[4], float height, Size target, const SDL_Rect* clip,
                      Quad& out);
    /// A straight quad's texel columns, found once for all its rows.
    void prepareColumns(const Quad& q);
    /// The texels of pixel row `row` (from the quad's top) into `run`, the row's first pixel at
    /// `run[0]` of a run as wide as the quad's bounds; the pixels inside are [from, to).
    /// prepareColumns(q) comes first.
    void sampleRow(const Quad& q, int row, uint32_t* run, int& from, int& to) const;

private:
    // The columns of row `row` whose centres fall inside the quad, [from, to); alphaO and betaO
    // are the quad's coordinates at the row's origin column.
    static void findRun(const Quad& q, int row, float& alphaO, float& betaO, int& from, int& to);
    // The run's texels, `count` of them from column `from`, for each kind of quad.
    void nearestRun(const Quad& q, float tO, int from, int count, uint32_t* run) const;
    void straightRun(const Quad& q, float tO, int from, int count, uint32_t* run) const;
    static void turnedRun(const Quad& q, float sO, float tO, int first, int count, uint32_t* run);

    struct Column {  // the texel columns one pixel column of a straight quad shows
        int first, second;
        uint32_t weight;  // of the second, in 1/256
    };
    std::vector<Column> columns_;
};

}  // namespace eng
