// One 0.02 s physics update of the bottle game with the bottle in flight: the Box2D step and the
// nodes following their bodies. The bottle is put back at the same point of its rise before
// every update, so each one measures the same flight.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/LumoApplication.h"
#include "app/LumoLayers.h"
#include "engine/scene/Director.h"
#include "game_bench.h"
#include "minigames/RongPingZiView.h"

namespace {

void BM_BottlePhysicsStep(benchmark::State& state) {
    lumo::bench::GameBench game("bottle_bench");
    eng::Director* director = eng::Director::getInstance();
    lumo::bench::GameBench::launch();
    srand48(1);
    RongPingZiView* view = RongPingZiView::create();
    LumoMiniGameLayer::getInstance()->addMiniGame(view);
    for (int i = 0; i < 30; ++i)
        director->step(1.0f / 60);  // the first scroll
    view->onFlick(0.1, 30);
    for (int i = 0; i < 5; ++i)
        view->update(0.02f);  // off the springboard, rising
    b2Body* bottle = view->getPingZiBody();
    const b2Vec2 at = bottle->GetPosition();
    const b2Vec2 velocity = bottle->GetLinearVelocity();
    const float angle = bottle->GetAngle();
    for (auto _ : state) {
        bottle->SetTransform(at, angle);
        bottle->SetLinearVelocity(velocity);
        view->update(0.02f);
        benchmark::DoNotOptimize(bottle->GetPosition());
    }
    if (RongPingZiData::getInstance()->getIsEnd() || RongPingZiData::getInstance()->getIsFall())
        state.SkipWithError("the bottle left its flight");
}
BENCHMARK(BM_BottlePhysicsStep);

}  // namespace
