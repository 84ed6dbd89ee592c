// A fresh engine whose running scene holds the six named layers as plain nodes, with the default
// game hooks that find them, for tests of the runner's parts.
#pragma once

#include <string>

#include "engine/scene/Node.h"
#include "host/runner/GameHooks.h"
#include "tests/engine/engine_fixture.h"

namespace eng::host::test {

class HostTest : public eng::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        for (const char* name : {"bg", "main", "hud", "ui", "effect", "minigame"})
            scene_->addChild(Node::create(), 0, std::string(name));
        main_ = scene_->getChildByName("main");
        hooks_ = GameHooks::defaults();
    }

    /// A plain node named `name` (tag `tag`) added to `parent`, `w` x `h` at `x`, `y`.
    static Node* add(Node* parent, const std::string& name, int tag = Node::kInvalidTag,
                     float x = 0, float y = 0, float w = 0, float h = 0) {
        Node* n = Node::create();
        n->setName(name);
        n->setTag(tag);
        n->setPosition(x, y);
        n->setContentSize({w, h});
        parent->addChild(n);
        return n;
    }

    Node* main_ = nullptr;  // owned by the scene
    GameHooks hooks_;
};

}  // namespace eng::host::test
