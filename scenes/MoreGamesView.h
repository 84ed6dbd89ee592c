// The more-games panel of the title screen (lower-right corner) and the same control as the
// HUD's more-games button: icons taking turns, a pulsing flag and a spark running round the
// edge; a tap asks the Java side for its more-games page. Owned by the parent it is added to.
#pragma once

#include "framework/LumoBaseView.h"

class MoreGamesView : public LumoBaseView {
public:
    /// Null when it cannot be built. Main thread only.
    static MoreGamesView* create();

    // ---- building --------------------------------------------------------------------------
    /// Loads "moregames/moregames.csb" (lower-right, small scale) with its timeline looping.
    void onRun() override;
    /// On the node "moregames": the icons of tags 1 to 4 show one at a time for a second each
    /// in a 4 s cycle, the flag pulses, and the spark "moregames/anniu_gen.plist" runs round
    /// the edge, one side a second, clockwise from the upper-left corner.
    void addAction();

    // ---- touches ---------------------------------------------------------------------------
    /// Claims a touch on "moregames"; any other touch goes on to the views below.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// Asks the Java side for the more-games page.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;
};

/// The HUD's more-games button: the same control from its own layout, without a timeline.
class MoreGamesBtnView : public MoreGamesView {
public:
    /// Null when it cannot be built. Main thread only.
    static MoreGamesBtnView* create();
    /// Loads "moregames/moregames_btn.csb" (lower-left, small scale, so the HUD can place the
    /// view's origin on its button column).
    void onRun() override;
};
