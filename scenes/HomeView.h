// The title screen (scene 2): the title drops in, the windmill grows and turns, the baby rocks
// a toy, and Start, "common" and more-games are offered. Owned by the main layer.
#pragma once

#include "framework/LumoBaseView.h"

class HomeView : public LumoBaseView {
public:
    /// Null when it cannot be built. Main thread only.
    static HomeView* create();

    // ---- building --------------------------------------------------------------------------
    /// Loads "kaichang_bj.csb" (centre, big scale) and "kaichang.csb" (centre, small scale),
    /// remembers Start's laid-out scale, starts the animations and adds the more-games panel.
    void onRun() override;

    // ---- animations ------------------------------------------------------------------------
    /// The title drops in and bounces; at 1.3 s it starts hopping and the windmill grows; at
    /// 1.0 s Start begins to pulse; "common" grows in at 1.8 s. Start and "common" sit at scale
    /// 0 until then, which keeps them out of reach of the hit test.
    void onTitleStart();
    /// The windmill grows to full size in 0.5 s, then its blades turn for ever.
    void onAddFengCheAction();
    /// The baby's toy rocks for ever; one rock in three may bring a laugh.
    void onAddWanJuAction();
    /// Start pulses for ever around its laid-out scale.
    void Action();
    /// The start tap: click, a star burst, one bounce, then the map with the transition.
    void onStart();

    // ---- touches ---------------------------------------------------------------------------
    /// Claims a touch on Start, "common" or the more-games node (first hit in that order).
    /// Once Start was tapped every touch is refused until the screen changes.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// Start goes to the map; "common" and more-games ask the Java side.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

    /// Start's scale as laid out in the editor.
    float getStartScale() const { return startScale_; }

private:
    /// The editor node `name` of the foreground layout, or null (with one log line).
    eng::Node* uiChild(const char* name) const;

    float startScale_ = 0;
};
