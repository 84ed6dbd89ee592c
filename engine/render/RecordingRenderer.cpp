/*
 * Counts every draw, then does the extra work the chosen mode asks for.
 */
#include "engine/render/RecordingRenderer.h"

namespace eng {

void RecordingRenderer::beginFrame() {
    // Counts and checksum run on across frames; only the copies go.
    calls_.clear();
}

void RecordingRenderer::drawTriangles(Texture* texture, const Vertex* vertices, int vertexCount,
                                      const int* indices, int indexCount, BlendMode blend) {
    ++drawCalls_;
    vertexCount_ += vertexCount;
    switch (keep_) {
        case Keep::Counts:
            break;
        case Keep::Checksum:
            for (int i = 0; i < indexCount; ++i) {
                const Vertex& v = vertices[indices[i]];
                // A vertex is added once for each index that names it.
                checksum_ += v.color.a + (v.position.x > v.position.y ? 1u : 0u);
            }
            checksum_ += static_cast<std::size_t>(vertexCount);
            break;
        case Keep::Calls:
            // The arrays are copied, so the caller may reuse its buffers; the texture stays a bare
            // pointer.
            calls_.push_back({texture,
                              {vertices, vertices + vertexCount},
                              {indices, indices + indexCount},
                              blend});
            break;
    }
}

}  // namespace eng
