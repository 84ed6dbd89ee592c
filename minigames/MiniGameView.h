// The HUD's mini-game button with the coin count. For now a placeholder that shows the button
// and the count when it is built and does nothing on a tap; the chooser comes with the
// mini-games. Owned by its parent (the HUD).
#pragma once

#include "framework/LumoBaseView.h"

class MiniGameView : public LumoBaseView {
public:
    /// Null when it cannot be built. Main thread only.
    static MiniGameView* create();
    /// Loads "minigame/minigame.csb" (portrait, on the view's origin, small scale) and writes
    /// the coin count into "minigame" / "num".
    void onRun() override;
};
