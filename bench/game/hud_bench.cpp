// One frame of the title screen with its star rain in full flow and the HUD shown over it: a
// 1/60 s step and a frame drawn by SDL's software renderer, the slowest path we ship.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/LumoApplication.h"
#include "app/LumoLayers.h"
#include "engine/audio/SilentAudio.h"
#include "engine/io/FileUtils.h"
#include "engine/io/SettingsStore.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/Director.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "game_bench.h"
#include "scenes/HomeView.h"

namespace {

constexpr float kFrame = 1.0f / 60;

void BM_HomeStarRainFrame(benchmark::State& state) {
    lumo::bench::GameBench game("hud_bench", true);
    eng::SdlRenderer* renderer = game.getRenderer();
    if (!renderer) {
        state.SkipWithError("no software renderer here");
        return;
    }
    eng::Director* director = eng::Director::getInstance();
    director->setDrawEveryFrame(false);  // each iteration draws once, after its step
    lumo::bench::GameBench::launch();
    for (int i = 0; i < 600 && !dynamic_cast<HomeView*>(LumoMainLayer::getInstance()->getUINode());
         ++i)
        director->step(kFrame);
    // Stars live about 1.1 s: after 2 s as many die as are born.
    for (int i = 0; i < 120; ++i)
        director->step(kFrame);
    LumoButtonLayer::getInstance()->setVisible(true);
    director->drawScene();  // uploads happen here, outside the timing

    for (auto _ : state) {
        director->step(kFrame);
        director->drawScene();
    }
    state.counters["stars+"] =
        static_cast<double>(LumoEffectLayer::getInstance()->getChildrenCount());
    state.SetLabel(renderer->getBackendName());
}
BENCHMARK(BM_HomeStarRainFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
