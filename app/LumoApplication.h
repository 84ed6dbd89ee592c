// The game's application object: launches the game, stops and starts the frame loop around
// the background. Made once by lumoStartUp(), never freed (tests reset it).
#pragma once

#include "engine/platform/Application.h"

class LumoApplication : public eng::Application {
public:
    /// Frame interval 1/60 s, no statistics, the scene and layers, then the logo. Main thread.
    bool onLaunched() override;
    /// Stops / starts the director's frame loop (music is left alone); going to the
    /// background also writes the saves the settings store still holds in memory.
    void onBackground() override;
    void onForeground() override;
};

/// The start-up hook the JNI entry and the desktop host call: logs one line (tag "main") and
/// makes the application object, once per process.
extern "C" void lumoStartUp();

/// Writes the saves the settings store still holds in memory, then releases every game
/// singleton (layers, managers, state with the dish picture, the application), so that the
/// next use starts as in a new process. Hosts call it at the end of a
/// run and tests between cases; always before Director::destroyInstance(). Main thread.
void lumoShutDown();
/// Tests' name for lumoShutDown().
inline void lumoResetForTest() {
    lumoShutDown();
}
