// One frame of fruit catching with 12 fruit falling: a 1/60 s step (clock, spawning, the catch
// check, the falls) and a frame drawn by SDL's software renderer, the slowest path we ship.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "app/LumoApplication.h"
#include "app/LumoLayers.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/Director.h"
#include "game_bench.h"
#include "minigames/JieShuiGuoView.h"

namespace {

constexpr float kFrame = 1.0f / 60;
constexpr std::size_t kLiveFruit = 12;

void BM_FruitCatchFrame(benchmark::State& state) {
    lumo::bench::GameBench game("fruit_bench", true);
    eng::SdlRenderer* renderer = game.getRenderer();
    if (!renderer) {
        state.SkipWithError("no software renderer here");
        return;
    }
    eng::Director* director = eng::Director::getInstance();
    director->setDrawEveryFrame(false);  // each iteration draws once, after its step
    lumo::bench::GameBench::launch();
    srand48(1);
    JieShuiGuoView* view = JieShuiGuoView::create();
    LumoMiniGameLayer::getInstance()->addMiniGame(view);
    // The clock never runs out and the basket stands off the screen, so the catch check looks
    // at every fruit and never ends the game with a bomb.
    view->getFrame().setSecondsLeft(100000);
    view->getBasketGroup()->setPositionX(-10000);
    // Spawning goes on in the step; the count is set back to 12 between frames.
    auto topUp = [view] {
        while (view->getLiveShuiGuo().size() > kLiveFruit)
            view->getLiveShuiGuo().front()->onDied();
        while (view->getLiveShuiGuo().size() < kLiveFruit)
            view->onAddShuiGuo();
    };
    topUp();
    director->drawScene();  // uploads happen here, outside the timing

    for (auto _ : state) {
        director->step(kFrame);
        director->drawScene();
        state.PauseTiming();
        topUp();
        state.ResumeTiming();
    }
    if (view->getIsGameOver()) state.SkipWithError("the game ended");
    state.counters["fruit"] = static_cast<double>(view->getLiveShuiGuo().size());
    state.SetLabel(renderer->getBackendName());
}
BENCHMARK(BM_FruitCatchFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
