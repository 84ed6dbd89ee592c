// A renderer for tests, fuzzers and benchmarks that draws nothing and notes what it is handed:
// the number of draw calls and vertices always; on request a checksum read from every indexed
// vertex (so that garbage geometry reaches a sanitizer) and copies of every call. Owned by the
// caller. The drawing side's counterpart of RecordingJavaBridge.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/render/Renderer.h"

namespace eng {

class RecordingRenderer final : public Renderer {
public:
    /// One drawTriangles call as it arrived.
    struct Call {
        Texture* texture = nullptr;
        std::vector<Vertex> vertices;
        std::vector<int> indices;
        BlendMode blend = BlendMode::Alpha;
    };
    /// What is noted beyond the counts.
    enum class Keep {
        Counts,    // calls and vertices only: the cheapest, for benchmarks
        Checksum,  // and a sum over every indexed vertex's alpha and place
        Calls,     // and a copy of every call, cleared by beginFrame
    };

    explicit RecordingRenderer(Keep keep = Keep::Counts, Size target = {1024, 680})
        : keep_(keep), target_(target) {}

    void beginFrame() override;
    void endFrame() override {}
    Size getTargetSize() const override { return target_; }
    void drawTriangles(Texture* texture, const Vertex* vertices, int vertexCount,
                       const int* indices, int indexCount, BlendMode blend) override;
    void pushClip(const Rect&) override {}
    void popClip() override {}

    /// Draw calls and vertices since the renderer was made or resetCounts().
    long getDrawCalls() const { return drawCalls_; }
    long getVertexCount() const { return vertexCount_; }
    /// Keep::Checksum: the sum so far (vertex counts included); 0 otherwise.
    std::size_t getChecksum() const { return checksum_; }
    /// Keep::Calls: the calls of the current frame, oldest first; empty otherwise.
    const std::vector<Call>& getCalls() const { return calls_; }
    /// Counts and checksum start again from 0 (after a warm-up, say).
    void resetCounts() { drawCalls_ = vertexCount_ = 0, checksum_ = 0; }

private:
    Keep keep_;
    Size target_;
    long drawCalls_ = 0;
    long vertexCount_ = 0;
    std::size_t checksum_ = 0;
    std::vector<Call> calls_;
};

}  // namespace eng
