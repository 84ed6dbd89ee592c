// The effect layer ("effect"): dragged copies, hints, particles and the loading view. Minimal
// for now: the calls the router makes. A singleton; the scene holds it too.
#pragma once

#include "engine/input/EventListener.h"
#include "engine/scene/Layer.h"

class LumoEffectLayer : public eng::Layer {
public:
    /// The layer, made on first call; null if it cannot be initialised. Main thread only.
    static LumoEffectLayer* getInstance();
    /// Tests only: forgets the singleton; the next getInstance() makes a fresh one.
    static void resetForTest();

    // ---- router-facing ---------------------------------------------------------------------
    /// Switches the twinkling screen stars on or off.
    void setIsScreenStar(bool on) { screenStar_ = on; }
    bool getIsScreenStar() const { return screenStar_; }
    /// Remove the tapping, moving and circling hint hands (none exist yet).
    void removeClickHead() {}
    void removeMoveHead() {}
    void removeCricleHead() {}

private:
    bool screenStar_ = false;
};
