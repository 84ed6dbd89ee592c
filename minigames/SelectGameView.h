// The game chooser: a popup with the three arcade games and a close button. Choosing a game
// puts it on the mini-game layer and closes the popup. Owned by the popup layer.
#pragma once

#include "framework/LumoBaseView.h"

class SelectGameView : public LumoUIView {
public:
    /// Null on failure. Opened by the HUD's coin button and by the buy dialogs.
    static SelectGameView* create();

    // ---- life ------------------------------------------------------------------------------
    /// Grey backdrop, "minigame/selectgame.csb", and an interstitial request.
    void onRun() override;
    /// Hides the effect layer (hints, particles) while the chooser is up.
    void onEnter() override;
    /// Shows the effect layer again.
    void onExit() override;

    // ---- touches ---------------------------------------------------------------------------
    /// Every touch is claimed; the first hit of "close", "jieshuiguo", "dadishu",
    /// "rongpingzi" becomes the click node.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// Closes the popup or starts the chosen game; a touch that hit nothing does nothing.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;
};
