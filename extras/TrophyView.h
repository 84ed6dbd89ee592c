// The trophy room (screen 12): won trophies on their shelves, grey outlines for the others; the
// child drags won trophies about and their places are saved. Built by the router, owned by the
// main layer. Also the popup that presents a newly won trophy and then leads into the room,
// owned by the effect layer.
#pragma once

#include "engine/base/Geometry.h"
#include "framework/LumoBaseView.h"

namespace eng {
class Event;
class Node;
class Touch;
}  // namespace eng

class TrophyView : public LumoBaseView {
public:
    /// Null when it cannot be built. Main thread only.
    static TrophyView* create();

    // ---- building --------------------------------------------------------------------------
    /// Loads "jiangbei_bj.csb" and "jiangbei.csb", shows the trophies and puts each won one at
    /// its saved place; a won trophy never placed keeps its shelf place, which is saved at once
    /// (trophy 1 then also gets the hint hand towards the middle of the window).
    void onRun() override;
    /// Won trophies visible and outlines of the others; the newly opened one, if any, sparkles
    /// ("xiaoxing.plist") with "lingling.mp3". The newly opened trophy stays pending.
    void showOpenTrophy();

    // ---- dragging --------------------------------------------------------------------------
    /// Claims a touch on the first won trophy it hits (and takes the hint hand away).
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// The trophy follows the finger, its centre kept at least half its unscaled size inside
    /// the window.
    void onTouchMoved(eng::Touch* touch, eng::Event* event) override;
    /// Saves where the trophy was let go, truncated to whole units.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

private:
    eng::Vec2 lastTouch_;
};

class TrophyOpenView : public LumoBaseView {
public:
    /// Null when it cannot be built. Main thread only.
    static TrophyOpenView* create();

    // ---- building --------------------------------------------------------------------------
    /// Dims the screen, loads "jiangbei_open.csb", presents the newly opened trophy and clears
    /// it (the popup shows once), turns the light rays and cheers; 4 s later it changes to the
    /// trophy room and goes. Touches are the base view's: it claims none.
    void onRun() override;
    /// Only the new trophy shows: it grows in with "sanhua.mp3" and a burst, then the light
    /// rays appear and it pulses for ever.
    void onJiangBei();
};
