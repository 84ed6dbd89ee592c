// The HUD layer ("hud") over every game screen. Minimal for now: it only follows screen changes
// by hiding itself on the logo and Home. A singleton; the scene holds it too.
#pragma once

#include "engine/input/EventListener.h"
#include "engine/scene/Layer.h"

class LumoButtonLayer : public eng::Layer {
public:
    /// The layer, made on first call; null if it cannot be initialised. Main thread only.
    static LumoButtonLayer* getInstance();
    /// Tests only: forgets the singleton; the next getInstance() makes a fresh one.
    static void resetForTest();

    /// The router switched screens: hidden on screens 1 and 2, shown elsewhere.
    void changeScene();
};
