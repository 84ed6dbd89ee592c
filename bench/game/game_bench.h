// What every game benchmark stands on: files from the repo with the build's placeholders behind
// them and the game's search paths, a settings store in the temp folder, silent audio, fresh
// game singletons and, when asked, SDL's software renderer on a 1024 x 680 director. Made at the
// start of a benchmark function; its end undoes it all.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/LumoApplication.h"
#include "engine/audio/SilentAudio.h"
#include "engine/io/FileUtils.h"
#include "engine/io/SettingsStore.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/Director.h"

namespace lumo::bench {

class GameBench {
public:
    /// `name` names the settings file, so benchmarks never share one. With `software`, frames
    /// are drawn by SDL's software renderer (getRenderer() is null when it cannot be made).
    explicit GameBench(const std::string& name, bool software = false)
        : store_((std::filesystem::temp_directory_path() / ("lumo_" + name + "_settings.db"))
                     .string()) {
        if (software) renderer_ = eng::SdlRenderer::createHeadless({1024, 680}, false);
        eng::FileUtils& files = eng::FileUtils::getInstance();
        files.reset();
        files.setResourceRoot(LUMO_ASSETS_DIR);
        files.addFallbackRoot(LUMO_GENERATED_ASSETS_DIR);
        for (const char* path : {"common", "sound", "particle"})
            files.addSearchPath(path);
        eng::SettingsStore::resetInstance(store_);
        eng::AudioEngine::install(std::make_unique<eng::SilentAudio>());
        restart();
        eng::Director* director = eng::Director::getInstance();
        director->setWinSize({1024, 680});
        director->setRenderer(renderer_.get());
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

    eng::SdlRenderer* getRenderer() const { return renderer_.get(); }
    /// Starts the game as the host does: start-up hook, then launch.
    static void launch() {
        lumoStartUp();
        eng::Application::getInstance()->onLaunched();
    }
    /// Fresh game singletons and a fresh director, as in a new process.
    static void restart() {
        lumoShutDown();
        eng::Director::destroyInstance();
    }

private:
    // Destroyed last: the game lets go of its textures (in the destructor) while it still lives.
    std::unique_ptr<eng::SdlRenderer> renderer_;
    std::string store_;
};

}  // namespace lumo::bench
