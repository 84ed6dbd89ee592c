// Building and tearing down a big scene: nodes added to a running scene in groups of 100, half of
// them running an action, a quarter a timer, an eighth a per-frame update; one step; then all of
// it removed and freed. The cost must grow linearly with the number of nodes.
#include <benchmark/benchmark.h>

#include "engine/actions/Actions.h"
#include "engine/base/Ref.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace {

using namespace eng;

void buildAndTearDown(int count) {
    Scene* scene = Scene::create();
    Director* director = Director::getInstance();
    director->runWithScene(scene);
    int ticks = 0;
    Node* group = nullptr;
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0) {
            group = Node::create();
            scene->addChild(group);
        }
        Node* node = Node::create();
        group->addChild(node, i % 3);
        if (i % 2 == 0) node->runAction(RepeatForever::create(MoveBy::create(1, {4, 0})));
        if (i % 4 == 1) node->schedule([&ticks](float) { ++ticks; }, "tick", 0.1f);
        if (i % 8 == 3) node->scheduleUpdate();
    }
    director->step(1.0f / 60);
    scene->removeAllChildren();
    AutoreleasePool::getInstance().clear();
    benchmark::DoNotOptimize(ticks);
}

void BM_SceneBuildTeardown(benchmark::State& state) {
    Director::destroyInstance();
    for (auto _ : state)
        buildAndTearDown(static_cast<int>(state.range(0)));
    Director::destroyInstance();
}
BENCHMARK(BM_SceneBuildTeardown)
    ->Arg(20000)
    ->Arg(200000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
