// Engine benchmarks: a busy scene's step, touch dispatch through many listeners, and the hit
// test's conversion of a point into a parent's space.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "engine/actions/Actions.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace {

using namespace eng;

// Destroying the director first gives each benchmark a new one, so listeners, timers and actions
// of the previous run cannot add to its figures.
Scene* freshScene() {
    Director::destroyInstance();
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    return scene;
}

// 2,000 nodes in groups of 20 under 100 parents; 500 of them move for ever, 100 run timers.
void BM_SceneStep(benchmark::State& state) {
    Scene* scene = freshScene();
    int ticks = 0, nodes = 0, actions = 0;
    for (int p = 0; p < 100; ++p) {
        Node* parent = Node::create();
        parent->setPosition(p * 10.0f, 20);
        scene->addChild(parent);
        ++nodes;
        // The timers write to the local ticks by reference, so the director has to be destroyed
        // before this function returns.
        parent->schedule([&ticks](float) { ++ticks; }, "tick", 0.05f);
        for (int c = 0; c < 19; ++c) {
            Node* child = Node::create();
            child->setContentSize({32, 32});
            parent->addChild(child, c % 3 - 1);
            ++nodes;
            // Skips c = 3, 7, 11 and 15, which leaves 15 moving children per parent. The first 33
            // parents supply 495 of them and the next one the last 5; the parents after that have
            // none.
            if (c % 4 != 3 && actions < 500) {
                ++actions;
                // The two moves cancel out after 1 s, so the nodes do not drift however many
                // iterations are run.
                auto* wobble = Sequence::create(
                    {MoveBy::create(0.5f, {10, 0}), MoveBy::create(0.5f, {-10, 0})});
                child->runAction(RepeatForever::create(wobble));
            }
        }
    }
    Director* director = Director::getInstance();
    // One iteration is one frame of 1/60 s. A 0.05 s timer is therefore due about every third
    // iteration, and the time reported is an average over frames with and without ticks.
    for (auto _ : state)
        director->step(1.0f / 60);
    benchmark::DoNotOptimize(ticks);
    state.counters["nodes"] = nodes;
    state.counters["actions"] = actions;
    state.counters["timers"] = 100;
    Director::destroyInstance();
}
BENCHMARK(BM_SceneStep)->Unit(benchmark::kMicrosecond);

// 200 listeners on the nodes of a tree 10 levels deep; the last one drawn claims the touch.
void BM_TouchDispatch(benchmark::State& state) {
    Scene* scene = freshScene();
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    Node* level = scene;
    int claimed = 0;
    for (int depth = 0; depth < 10; ++depth) {
        Node* next = nullptr;
        for (int i = 0; i < 20; ++i) {
            Node* n = Node::create();
            n->setContentSize({100, 100});
            level->addChild(n, i % 5 - 2);
            auto* listener = TouchListener::create();
            // Declines the touch, so these listeners add to the work of dispatching without ending
            // it.
            listener->onTouchBegan = [](Touch*, Event*) { return false; };
            dispatcher->addListenerWithSceneGraphPriority(listener, n);
            // The first node of each level carries the next 20, which gives the depth of 10 with
            // 20 listeners at each level.
            if (i == 0) next = n;
        }
        level = next;
    }
    auto* top = TouchListener::create();
    // Counts and claims in one expression: the incremented value is above 0, so it returns true.
    // This listener has a fixed priority and is tied to no node.
    top->onTouchBegan = [&claimed](Touch*, Event*) { return ++claimed > 0; };
    top->onTouchEnded = [](Touch*, Event*) {};
    dispatcher->addListenerWithFixedPriority(top, 1);
    dispatcher->dispatchTouch(TouchPhase::Began, 0, {50, 50});  // builds the order once
    dispatcher->dispatchTouch(TouchPhase::Ended, 0, {50, 50});
    // Began and Ended go in pairs, so touch 0 is finished before the next iteration begins it
    // again.
    for (auto _ : state) {
        dispatcher->dispatchTouch(TouchPhase::Began, 0, {50, 50});
        dispatcher->dispatchTouch(TouchPhase::Ended, 0, {50, 50});
    }
    benchmark::DoNotOptimize(claimed);
    Director::destroyInstance();
}
BENCHMARK(BM_TouchDispatch)->Unit(benchmark::kMicrosecond);

// What every hit test does: a world point into the parent's space, then the bounding box.
void BM_BoundingBoxHit(benchmark::State& state) {
    Scene* scene = freshScene();
    Node* parent = scene;
    // Scales multiply to about 1.77 (1.1 to the sixth) and rotations add up to 75 degrees (0 + 5 +
    // 10 + 15 + 20 + 25), so the conversion has to undo real rotation and scaling as well as
    // offsets.
    for (int depth = 0; depth < 6; ++depth) {
        Node* n = Node::create();
        n->setPosition(10, 10);
        n->setScale(1.1f);
        n->setRotation(5.0f * depth);
        parent->addChild(n);
        parent = n;
    }
    Node* item = Node::create();
    item->setContentSize({80, 40});
    item->setAnchorPoint({0.5f, 0.5f});
    parent->addChild(item);
    Vec2 touch{120, 90};
    // Taken after the tree is built, so that building it is not counted.
    long before = bench::allocationCount();
    bool hit = false;
    for (auto _ : state) {
        Vec2 p = item->getParent()->toNodeSpace(touch);
        // Folding each result into hit, which is then passed to DoNotOptimize, keeps the compiler
        // from dropping the test.
        hit ^= item->getBoundingBox().containsPoint(p);
        benchmark::DoNotOptimize(hit);
    }
    // The difference divided by the iterations is allocations per hit test: 2,000 over 1,000
    // iterations would show as 2.
    state.counters["allocations"] = static_cast<double>(bench::allocationCount() - before) /
                                    static_cast<double>(state.iterations());
    Director::destroyInstance();
}
BENCHMARK(BM_BoundingBoxHit);

}  // namespace
