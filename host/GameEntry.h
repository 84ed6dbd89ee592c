// Where the lumo program hands over to the game: one function the game provides that builds its
// first scene and returns the hooks the runner and the Java side's stand-in use.
#pragma once

#include "host/runner/GameHooks.h"

namespace eng::host {

/// Called once, after the director (window size set), files, audio, the Java bridge and the
/// renderer are ready: runs the game's first scene and returns its hooks. Main thread.
GameHooks startGame();
/// Called once at the end of a run, before the director goes: the game lets go of what it
/// holds. Main thread.
void stopGame();

}  // namespace eng::host
