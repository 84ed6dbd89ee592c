// Feeds arbitrary bytes to the layout reader as the contents of a layout file: parse, build the
// node tree, and play its timeline for a few frames (layout_fuzz checks the parser alone).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/layout/LayoutBuilder.h"
#include "engine/layout/LayoutParser.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace {

// Without a volatile sink the optimiser may drop the work whose result nobody reads.
volatile std::size_t g_sink = 0;

std::size_t countNodes(const eng::Node* n) {
    std::size_t count = 1;
    for (const eng::Node* c : n->getChildren())
        count += countNodes(c);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Bad input is the point here; its log lines are not.
    eng::setLogSink([](std::string_view) {});
    eng::Director::getInstance()->runWithScene(eng::Scene::create());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto layout = eng::parseLayout(text, "fuzz.layout.json");
    eng::Director* director = eng::Director::getInstance();
    eng::Node* root = eng::buildLayout(*layout);
    director->getRunningScene()->addChild(root);
    std::size_t work = countNodes(root);
    if (layout->timeline) {
        // Held: a one-shot that ends is let go of by the action manager.
        eng::RefPtr<eng::Timeline> timeline = eng::Timeline::create(layout->timeline);
        root->runAction(timeline.get());
        timeline->gotoFrameAndPlay(static_cast<int>(size % 7), (size & 1) != 0);
        for (int i = 0; i < 4; ++i)
            director->step(1.0f / 60);
        work += static_cast<std::size_t>(timeline->getCurrentFrame());
    }
    root->removeFromParent();
    director->step(1.0f / 60);  // the frame's end frees the tree
    g_sink = g_sink + work;
    return 0;
}
