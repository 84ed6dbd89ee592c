// The HUD's mini-game button: a coin with the coin count on it, refreshed every 0.1 s; a tap
// opens the game chooser. Owned by its parent (the HUD), which places it.
#pragma once

#include "framework/LumoBaseView.h"

class MiniGameView : public LumoBaseView {
public:
    /// Null when it cannot be built. Main thread only.
    static MiniGameView* create();

    // ---- life ------------------------------------------------------------------------------
    /// Loads "minigame/minigame.csb" (portrait, on the view's origin, small scale) and shows
    /// the count at once.
    void onRun() override;
    /// Refreshes the count every 0.1 s while in the scene, so coins won or spent show at once.
    void onEnter() override;
    void onExit() override;
    /// Writes the coin count into "minigame" / "num".
    void update(float dt) override;

    // ---- touches ---------------------------------------------------------------------------
    /// Claims a touch that starts on "minigame".
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// Opens the chooser on the popup layer, wherever the finger lifts.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;
};
