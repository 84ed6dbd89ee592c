// The root of a drawn tree: a full-window node that the director runs. Owned by the director
// while it runs.
#pragma once

#include "engine/scene/Node.h"

namespace eng {

class Scene : public Node {
public:
    static Scene* create();
    /// Takes the director's window size, anchored at the lower-left corner.
    bool init() override;
    const char* getTypeName() const override { return "Scene"; }
};

}  // namespace eng
