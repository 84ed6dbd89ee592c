// The step-end celebration: eight balloons rise from the bottom edge with a cheer while the
// view swallows every touch, until the HUD switches the screen 2.5 s later. Owned by the main
// layer; it never removes itself.
#pragma once

#include "framework/LumoBaseView.h"

class StepEndView : public LumoUIView {
public:
    /// Starts the balloons and the sound while it is made. Null when it cannot be built.
    static StepEndView* create();
    void onExit() override;
    void onRun() override;
    /// Every touch is taken and ignored.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
};
