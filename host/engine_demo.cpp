// Engine smoke program: builds a small scene, runs timers for two seconds of game time under the
// manual clock and prints what happened. It needs no display.
#include <cstdio>

#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

int main() {
    eng::Director* director = eng::Director::getInstance();
    eng::Scene* scene = eng::Scene::create();
    director->runWithScene(scene);

    eng::Node* node = eng::Node::create();
    node->setName("ticker");
    scene->addChild(node);
    int ticks = 0;
    node->schedule([&](float) { ++ticks; }, "tick", 0.1f);

    for (int i = 0; i < 120; ++i)
        director->step(1.0f / 60);
    std::printf("eng_demo: %llu frames, %.2f s of game time, %d ticks of 0.1 s\n",
                static_cast<unsigned long long>(director->getFrameCount()),
                director->getTotalTime(), ticks);
    eng::Director::destroyInstance();
    return ticks == 20 ? 0 : 1;
}
