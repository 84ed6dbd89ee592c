// The ground every game test and game benchmark stands on, in one place: the repo's assets with
// the build's placeholders behind them and the game's search paths, fresh game singletons, a
// fresh 1024 x 680 director, and the game started as the host starts it. The including target
// defines LUMO_ASSETS_DIR and LUMO_GENERATED_ASSETS_DIR.
#pragma once

#include "app/LumoApplication.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/Application.h"
#include "engine/scene/Director.h"

namespace lumo::test {

/// Files from the repo's assets with the build's placeholders behind them, found through the
/// game's search paths.
inline void useGameFiles() {
    eng::FileUtils& files = eng::FileUtils::getInstance();
    files.reset();
    files.setResourceRoot(LUMO_ASSETS_DIR);
    files.addFallbackRoot(LUMO_GENERATED_ASSETS_DIR);
    for (const char* path : {"common", "sound", "particle"})
        files.addSearchPath(path);
}

/// Fresh game singletons and no director, as in a new process.
inline void restartGame() {
    lumoShutDown();
    eng::Director::destroyInstance();
}

/// The director (made when there is none) at the window size of every test and benchmark.
inline eng::Director* makeDirector() {
    eng::Director* director = eng::Director::getInstance();
    director->setWinSize({1024, 680});
    return director;
}

/// Starts the game as the host does: start-up hook, then launch. False when launching fails.
inline bool launchGame() {
    lumoStartUp();
    return eng::Application::getInstance()->onLaunched();
}

}  // namespace lumo::test
