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

/// The balloon celebration, shared by the step end, the card album's button and the sports
/// screen: eight balloons "common/qiu1..4.png" (each twice, at 1/5 to 4/5 of the window width)
/// rise from under the bottom edge to the top in 1.0 to 2.9 s, the second four 0.8 s later, and
/// remove themselves; then "hecai.mp3". `parent` (not owned) holds them.
void addRisingBalloons(eng::Node* parent);
