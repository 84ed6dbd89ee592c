// The title screen. For now only its two layouts (background and foreground); its buttons come
// with the full Home. Owned by the main layer.
#pragma once

#include "framework/LumoBaseView.h"

class HomeView : public LumoBaseView {
public:
    /// Null when it cannot be built. Main thread only.
    static HomeView* create();
    /// Loads "kaichang_bj.csb" (centre, big scale) and "kaichang.csb" (centre, small scale).
    void onRun() override;
};
