// What every game benchmark stands on: the game tests' ground (tests/game/game_setup.h: files,
// search paths, fresh game singletons, a 1024 x 680 director), a settings store in the temp
// folder, silent audio and, when asked, SDL's software renderer. Made at the
// start of a benchmark function; its end undoes it all.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/SilentAudio.h"
#include "engine/io/SettingsStore.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/software/SoftwareRenderer.h"
#include "tests/game/game_setup.h"

namespace lumo::bench {

class GameBench {
public:
    /// `name` names the settings file, so benchmarks never share one. With `software`, frames
    /// are drawn by SDL's software renderer (getRenderer() is null when it cannot be made).
    explicit GameBench(const std::string& name, bool software = false)
        : store_((std::filesystem::temp_directory_path() / ("lumo_" + name + "_settings.db"))
                     .string()) {
        if (software) renderer_ = eng::SoftwareRenderer::createHeadless({1024, 680});
        test::useGameFiles();
        eng::SettingsStore::resetInstance(store_);
        eng::AudioEngine::install(std::make_unique<eng::SilentAudio>());
        restart();
        test::makeDirector()->setRenderer(renderer_.get());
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
    static void launch() { test::launchGame(); }
    /// Fresh game singletons and no director, as in a new process.
    static void restart() { test::restartGame(); }

private:
    // Destroyed last: the game lets go of its textures (in the destructor) while it still lives.
    std::unique_ptr<eng::SdlRenderer> renderer_;
    std::string store_;
};

}  // namespace lumo::bench
