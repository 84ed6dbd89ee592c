/*
 * Hands itself to addRisingBalloons when it runs and claims each touch by returning true.
 */
#include "scenes/StepEndView.h"

#include "framework/LumoBalloons.h"

StepEndView* StepEndView::create() {
    return eng::makeAutoreleased<StepEndView>();
}

void StepEndView::onExit() {
    LumoUIView::onExit();
}

void StepEndView::onRun() {
    addRisingBalloons(this);
}

bool StepEndView::onTouchBegan(eng::Touch*, eng::Event*) {
    return true;
}
