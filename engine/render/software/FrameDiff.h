// What changed on the window's frame since the frame before. Every draw of a frame is recorded
// (the texture and its version, the corners, the blend, the clip) and compared in order with the
// draws of the frame before: draws alike in both, in the same order, drew the same pixels, so
// the pixels that must be drawn again are those any other draw, old or new, may touch. A node
// that moved, changed, came or went changes its draws; nothing else need know. Main thread.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace eng {

class FrameDiff {
public:
    struct Draw {
        RefPtr<Texture> texture;  // null: plain colour
        uint64_t version = 0;
        BlendMode blend = BlendMode::Alpha;
        bool clear = false;  // a clear of the whole frame to `color`, ignoring clips
        Color4B color{};
        bool clipped = false;
        SDL_Rect clip{};    // target pixels, when clipped
        SDL_Rect bounds{};  // the pixels it may touch
        int firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
        uint64_t hash = 0;
    };

    /// Starts recording a frame of `width` x `height` pixels.
    void begin(int width, int height);
    /// Records a clear of the whole frame.
    void addClear(Color4B color);
    /// Records triangles drawn on a target `height` pixels high within `clip` (null: none).
    /// Draws that can touch no pixel are not recorded: they change nothing.
    void addTriangles(Texture* texture, const Vertex* vertices, int vertexCount, const int* indices,
                      int indexCount, BlendMode blend, const SDL_Rect* clip, float height);

    /// The areas of the frame recorded since begin that may differ from the frame before,
    /// disjoint; the whole frame when the frame before is not known.
    std::vector<SDL_Rect> finish();
    /// The recorded frame becomes the one before.
    void roll();
    /// True when a draw recorded since begin shows `texture`.
    bool uses(const Texture* texture) const;
    /// The frame before is not known (drawn some other way): the next one is drawn whole.
    void forget();
    /// Lets go of every draw and texture held.
    void clear();

    const std::vector<Draw>& draws() const { return now_.draws; }
    const Vertex* vertices(const Draw& d) const { return now_.vertices.data() + d.firstVertex; }
    const int* indices(const Draw& d) const { return now_.indices.data() + d.firstIndex; }

private:
    struct Frame {
        std::vector<Draw> draws;
        std::vector<Vertex> vertices;
        std::vector<int> indices;
        int width = 0, height = 0;
    };
    static bool same(const Frame& a, const Draw& x, const Frame& b, const Draw& y);
    std::vector<SDL_Rect> disjoint(std::vector<SDL_Rect> rects) const;

    Frame now_, before_;
    bool known_ = false;  // before_ is what the frame shows
};

}  // namespace eng
