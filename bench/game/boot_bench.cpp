// From launch to the title screen being built, in 1/60 s frames, headless.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/LumoApplication.h"
#include "app/LumoLayers.h"
#include "engine/audio/SilentAudio.h"
#include "engine/io/FileUtils.h"
#include "engine/io/SettingsStore.h"
#include "engine/scene/Director.h"
#include "scenes/HomeView.h"

namespace {

void BM_BootToHome(benchmark::State& state) {
    eng::FileUtils& files = eng::FileUtils::getInstance();
    files.reset();
    files.setResourceRoot(LUMO_ASSETS_DIR);
    files.addFallbackRoot(LUMO_GENERATED_ASSETS_DIR);
    const std::string store =
        (std::filesystem::temp_directory_path() / "lumo_boot_bench_settings.db").string();
    eng::SettingsStore::resetInstance(store);
    eng::AudioEngine::install(std::make_unique<eng::SilentAudio>());
    int frames = 0;
    for (auto _ : state) {
        lumoResetForTest();
        eng::Director::destroyInstance();
        lumoStartUp();
        eng::Application::getInstance()->onLaunched();
        frames = 0;
        while (!dynamic_cast<HomeView*>(LumoMainLayer::getInstance()->getUINode()) &&
               frames < 600) {
            eng::Director::getInstance()->step(1.0f / 60);
            ++frames;
        }
    }
    state.counters["frames"] = frames;
    lumoResetForTest();
    eng::Director::destroyInstance();
    eng::AudioEngine::install(nullptr);
    eng::SettingsStore::resetInstance();
    std::filesystem::remove(store);
}
BENCHMARK(BM_BootToHome)->Unit(benchmark::kMillisecond);

}  // namespace
