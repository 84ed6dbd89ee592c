// The three ride scripts played back to back in one headless game, without drawing: how many
// times faster than real time the game runs when nothing is drawn (the runner's speed in CI).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/platform/JavaBridge.h"
#include "engine/scene/Director.h"
#include "game_bench.h"
#include "host/GameEntry.h"
#include "host/runner/JavaStandIn.h"
#include "host/runner/Runner.h"

namespace {

void BM_PlaygroundRidesScript(benchmark::State& state) {
    lumo::bench::GameBench bench("rides_bench");
    double gameSeconds = 0;
    double wallSeconds = 0;
    for (auto _ : state) {
        lumo::bench::GameBench::restart();
        eng::Director* director = lumo::test::makeDirector();
        const auto start = std::chrono::steady_clock::now();
        eng::JavaBridge::install(std::make_unique<eng::host::JavaStandIn>(eng::host::GameHooks{}));
        eng::host::GameHooks hooks = eng::host::startGame();
        eng::host::Runner runner(hooks, "");
        for (const char* script : {"haiyangqiu", "muma", "shadui"}) {
            if (runner.runFile(std::string(LUMO_TEST_SCRIPTS_DIR) + "/" + script + ".lumo") != 0) {
                state.SkipWithError(("the script " + std::string(script) + " failed").c_str());
                break;
            }
        }
        gameSeconds += director->getTotalTime();
        eng::host::stopGame();
        eng::JavaBridge::install(nullptr);
        wallSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (wallSeconds > 0) state.counters["x_real_time"] = gameSeconds / wallSeconds;
}
BENCHMARK(BM_PlaygroundRidesScript)->Unit(benchmark::kMillisecond);

}  // namespace
