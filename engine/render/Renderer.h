// The drawing backend's interface. Nodes draw through it; the director calls beginFrame and
// endFrame around a visit of the running scene.
#pragma once

namespace eng {

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void beginFrame() = 0;
    virtual void endFrame() = 0;
};

}  // namespace eng
