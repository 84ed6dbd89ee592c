// The router's two own views: the transition between screens and the first screen.
#pragma once

#include "framework/LumoBaseView.h"

/// The transition between screens: a full-window picture on the effect layer; it preloads the
/// common sounds. Owned by the effect layer, removes itself.
class LoadingView : public LumoBaseView {
public:
    static LoadingView* create();
    void onRun() override;
};

/// The first screen: the logo, which asks for Home 0.5 s after it was built.
class LogoView : public LumoBaseView {
public:
    static LogoView* create();
    void onRun() override;
};
