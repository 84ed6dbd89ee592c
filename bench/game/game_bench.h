// What every game benchmark stands on: files from the repo with the build's placeholders behind
// them and the game's search paths, a settings store in the temp folder, silent audio and fresh
// game singletons. Made at the start of a benchmark function; its end undoes it all.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/LumoApplication.h"
#include "engine/audio/SilentAudio.h"
#include "engine/io/FileUtils.h"
#include "engine/io/SettingsStore.h"
#include "engine/scene/Director.h"

namespace lumo::bench {

class GameBench {
public:
    /// `name` names the settings file, so benchmarks never share one.
    explicit GameBench(const std::string& name)
        : store_((std::filesystem::temp_directory_path() / ("lumo_" + name + "_settings.db"))
                     .string()) {
        eng::FileUtils& files = eng::FileUtils::getInstance();
        files.reset();
        files.setResourceRoot(LUMO_ASSETS_DIR);
        files.addFallbackRoot(LUMO_GENERATED_ASSETS_DIR);
        for (const char* path : {"common", "sound", "particle"})
            files.addSearchPath(path);
        eng::SettingsStore::resetInstance(store_);
        eng::AudioEngine::install(std::make_unique<eng::SilentAudio>());
        restart();
    }
    ~GameBench() {
        eng::Director::getInstance()->setRenderer(nullptr);
        restart();
        eng::AudioEngine::install(nullptr);
        eng::SettingsStore::resetInstance();
        std::filesystem::remove(store_);
    }
    GameBench(const GameBench&) = delete;
    GameBench& operator=(const GameBench&) = delete;

    /// Fresh game singletons and a fresh director, as in a new process.
    static void restart() {
        lumoShutDown();
        eng::Director::destroyInstance();
    }

private:
    std::string store_;
};

}  // namespace lumo::bench
