// The map (scene 3), the hub with the five steps and the trophy cup, and the playground (scene
// 4), the small hub of the three rides. Both are owned by the main layer.
#pragma once

#include "engine/base/Geometry.h"
#include "framework/LumoBaseView.h"
#include "scenes/SaveFaceView.h"

class MapView : public LumoBaseView {
public:
    /// Null when it cannot be built. Main thread only.
    static MapView* create();

    // ---- building --------------------------------------------------------------------------
    /// Loads "ditu_bj.csb" (centre, big scale) and "ditu.csb" (bottom centre, small scale),
    /// both with their timelines looping, and sets the clouds going.
    void onRun() override;
    /// "yun1" and "yun2" swap places in 24.1 s, jump home, rest 1.5 s, for ever: the two
    /// clouds cross the sky in opposite directions.
    void addYunCaiAction();

    // ---- choosing a step -------------------------------------------------------------------
    /// Claims a touch on a step (first hit in child order of "step") or else on "jiangbei".
    /// Once something was chosen every touch is refused: one choice per visit.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// Goes to the chosen step through onSeleteScene().
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;
    /// The chosen node bounces (0.2 s) and after another 0.5 s the router switches to its
    /// screen with the transition; a sparkle and a click go off at once.
    void onSeleteScene();

private:
    /// The screen a map node leads to: a "step" to the screen whose row has its tag as map
    /// step, the trophy cup to the trophy room; 0 for anything else.
    static int getSceneOfNode(const eng::Node* node);

    eng::Vec2 yun1Start_;
    eng::Vec2 yun2Start_;
};

// The playground: tapping a ride ("gk"/"muma", "haiyangqiu", "shadui") pulses it and opens its
// screen; once the three rides were visited in this run it offers the HUD's Next on entry.
class PlaygroundView : public SaveFaceView {
public:
    /// Null when it cannot be built. Main thread only.
    static PlaygroundView* create();

    // ---- building --------------------------------------------------------------------------
    /// Loads "1_xuanze_bj.csb" and "1_xuanze.csb", starts the random pulse (every second),
    /// adds the animated overlay "youlechangaction.csb" and offers Next when every ride of the
    /// screen table (the carousel, the sand pile, the ball pool) was played in this run.
    void onRun() override;
    /// One draw of lrand48() mod 10 pulses the ride whose row has that draw (0 the carousel, 1
    /// the ball pool, 2 the sand pile; to 1.2 and back in 1 s); other draws do nothing.
    void onAddGuanKaAction();

    // ---- touches ---------------------------------------------------------------------------
    /// The first ride of "gk" that the touch hits: a throttled "anniuA.mp3", a 0.6 s pulse,
    /// then its screen with the transition. Touches beside the rides are refused. There is no
    /// busy guard: a second ride tapped during the pulse wins (the router keeps the later
    /// request).
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;

private:
    /// The screen a ride leads to: the ride row of its name ("muma" 6, "haiyangqiu" 5, "shadui"
    /// 7); 0 for any other node.
    static int getSceneOfRide(const eng::Node* node);
};
