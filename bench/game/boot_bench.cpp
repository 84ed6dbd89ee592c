// From launch to the title screen being built, in 1/60 s frames, headless.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/LumoApplication.h"
#include "app/LumoLayers.h"
#include "engine/audio/SilentAudio.h"
#include "engine/io/FileUtils.h"
#include "engine/io/SettingsStore.h"
#include "engine/scene/Director.h"
#include "game_bench.h"
#include "scenes/HomeView.h"

namespace {

// Times a whole start of the game, singleton reset included, by stepping the director until the
// main layer's UI node is a HomeView.
void BM_BootToHome(benchmark::State& state) {
    lumo::bench::GameBench game("boot_bench");
    int frames = 0;
    for (auto _ : state) {
        lumo::bench::GameBench::restart();
        lumo::bench::GameBench::launch();
        frames = 0;
        // The cap of 600 frames, 10 simulated seconds, ends a boot that never gets there; the
        // counter then reads 600.
        while (!dynamic_cast<HomeView*>(LumoMainLayer::getInstance()->getUINode()) &&
               frames < 600) {
            eng::Director::getInstance()->step(1.0f / 60);
            ++frames;
        }
    }
    // Holds the last iteration's count, since frames restarts at zero each time.
    state.counters["frames"] = frames;
}
BENCHMARK(BM_BootToHome)->Unit(benchmark::kMillisecond);

}  // namespace
