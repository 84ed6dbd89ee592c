// The ball pool (screen 5): the child drags the baby into the pool and taps it out again; the
// third drop shows the HUD's Next. Built by the router, owned by the main layer.
#pragma once

#include "engine/base/Geometry.h"
#include "scenes/SaveFaceView.h"

namespace eng {
class Event;
class Node;
class Touch;
}  // namespace eng

class HaiYangQiuView : public SaveFaceView {
public:
    /// Null when it cannot be built. Main thread only.
    static HaiYangQiuView* create();

    // ---- building --------------------------------------------------------------------------
    /// Loads "1_bj.csb" and "1.csb", starts the blinking, lays the screen out, preloads its
    /// sounds and marks the ball pool as visited.
    void onRun() override;
    /// Mother happy, baby unhappy, pool empty (opacity 1), no hint; remembers the home, pool
    /// and landing positions.
    void onInitView();
    /// Preloads the screen's four sounds.
    void onInitSound();
    /// Every 2.1 s mother or baby, at random, closes the eyes for 0.1 s, for the life of the view.
    void onEye();

    // ---- touches ---------------------------------------------------------------------------
    /// Grabs the baby at home, or takes the baby out of a full pool; refuses anything while a
    /// grab or its way home is under way.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// The grabbed baby follows the finger and drops into an empty pool it passes over.
    void onTouchMoved(eng::Touch* touch, eng::Event* event) override;
    /// Counts a drop that happened during this drag and plays it; the baby goes home in 0.3 s.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

    // ---- faces and balls -------------------------------------------------------------------
    /// Shows the unhappy (true) or happy (false) mouth of the mother...
    void onmmBuKaiXin(bool unhappy);
    /// ...or of the baby.
    void onbbBuKaiXin(bool unhappy);
    /// Every ball "mn_qiu1" of "qiushang" jumps once where it is, after its tag x 0.2 s.
    void onQiuAction();

    // ---- state -----------------------------------------------------------------------------
    /// Drops so far; the step is done from the third on.
    int getDropCount() const { return dropCount_; }
    /// The closed-eye overlay of the latest blink (not owned), null before the first.
    eng::Node* getCurrentEye() const { return currentEye_; }
    /// How far left of the landing mark a later drop lands for a draw `u` in [0, 1): 25 to 299.
    static int getDropOffset(double u);

private:
    /// The three overlays of a character's "face" (not owned).
    struct Face {
        eng::Node* happy = nullptr;       // "kaixin"
        eng::Node* unhappy = nullptr;     // "bukaixin"
        eng::Node* eyesClosed = nullptr;  // "biyan"
    };

    /// Finds the editor nodes the screen works on, once.
    void findNodes();
    /// The child `name` of `parent` ("path" names it in the log line); a missing one is logged
    /// and replaced by a hidden empty node owned by this view, so the screen keeps working.
    eng::Node* findChild(eng::Node* parent, const char* name, const char* path);
    Face findFace(eng::Node* character, const char* path);
    /// Shows the unhappy or the happy mouth and hides the other.
    static void setFace(const Face& face, bool unhappy);
    /// Drop animation over: the baby appears in the pool `offset` left of the mark.
    void onDropFinish(eng::Node* animation, int offset, bool first);
    /// The baby leaves the pool for home, with a burst and a laugh.
    void onTakeOut();
    /// The hint hand swings over the pool for ever (until the baby is first taken out).
    void onHintLoop();

    // Editor nodes, children of "haiyangqiu" (not owned: they belong to the UI node).
    eng::Node* mm_ = nullptr;
    eng::Node* bb_ = nullptr;
    eng::Node* poolBaby_ = nullptr;  // "bb_"
    eng::Node* marker_ = nullptr;    // "bb_0"
    eng::Node* hint_ = nullptr;      // "tishi"
    eng::Node* balls_ = nullptr;     // "qiushang"
    Face mmFace_;
    Face bbFace_;

    eng::Node* currentEye_ = nullptr;  // a "biyan", not owned
    eng::Vec2 bbHome_;
    eng::Vec2 poolStart_;
    eng::Vec2 landing_;  // where "bb_0" stands
    int dropCount_ = 0;
};
