// The sand pile (screen 7): the child drags a shovel to the baby, who digs three piles away in
// a fixed order; a car, a playing toy and a toy for the baby's arms lie under them. Owned by the
// main layer; only its drag base is used of SaveFaceView.
#pragma once

#include "scenes/SaveFaceView.h"

namespace eng {
class Event;
class Node;
class Touch;
}  // namespace eng

class ShaDuiView : public SaveFaceView {
public:
    /// Null when it cannot be built. Main thread only.
    static ShaDuiView* create();

    // ---- building --------------------------------------------------------------------------
    /// Loads "1_bj.csb" (centre, big scale) and "shadui.csb" (centre, small scale), then the
    /// blink, the first look, the sounds and the shovel's entrance. Does not mark the ride.
    void onRun() override;
    /// Toy 2's particles, the baby's smile and dust, the spray hidden; the shovel in the
    /// baby's hand and the held toy at opacity 1 (there but not seen).
    void onInitView();
    /// Preloads the three sounds of the screen.
    void onInitSound();
    /// The common blink of mother and baby, for the life of the view.
    void onEye();
    /// The ground shovel slides to the middle after 0.5 s and wobbles for ever.
    void onAddChanZi();

    // ---- touches ---------------------------------------------------------------------------
    /// Starts a drag of the shovel or toy 3 (claimed), or digs a pile, or plays toy 1 or 2.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// Hands the shovel or toy 3 over when the finger reaches the baby; moves the copy.
    void onTouchMoved(eng::Touch* touch, eng::Event* event) override;
    /// Accepts a handed-over item (the hint of the next stage, or Next), else the copy flies home.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

    // ---- toys ------------------------------------------------------------------------------
    /// The 4.3 s car ride ("shadui_xiaoche.csb"); `toy` (toy 1, hidden by the caller) shows
    /// again when it ends. Nothing while a ride runs.
    void onAddXiaoQiCheAction(eng::Node* toy);

    // ---- state -----------------------------------------------------------------------------
    /// False from a tap on a pile until that pile is dug away.
    bool getCanDig() const { return canDig_; }
    /// True while toy 2 can be played (after pile 2, between its 11 s rounds).
    bool getWanJu2Ready() const { return wanJu2Ready_; }
    /// The running car ride (a child of this view, not owned), or null.
    eng::Node* getXiaoCheAction() const { return xiaoCheAction_; }
    /// The closed-eye overlay of the last blink (not owned), or null.
    eng::Node* getCurrentEye() const { return currentEye_; }

private:
    /// Digs `pile` when its turn has come (the order is 1, 2, 3); otherwise nothing.
    void onTapPile(eng::Node* pile);
    /// The baby walks in 0.5 s to `spot` (mirrored first when `mirror`), then digs `pile`.
    void onWalkAndDig(eng::Node* pile, eng::Vec2 spot, bool mirror);
    /// Five strokes of 1 s, each taking a fifth of the pile; then the pile's finish.
    void onDig(eng::Node* pile);
    void onStroke(eng::Node* pile);
    void onPileDone(eng::Node* pile);
    /// Toy 2 plays for 11 s with its particles and looping sound.
    void onPlayWanJu2(eng::Node* toy);
    /// The pile with `tag`, or null.
    eng::Node* getPile(int tag) const;

    // Editor nodes, found once after loading; all belong to the UI node's tree (not owned).
    eng::Node* mm_ = nullptr;
    eng::Node* bb_ = nullptr;
    eng::Node* groundShovel_ = nullptr;
    eng::Node* shovelHolder_ = nullptr;  // "bb"/"chanzi"
    eng::Node* handShovel_ = nullptr;    // "bb"/"chanzi"/"chanzi"
    eng::Node* spray_ = nullptr;         // "lizhi"
    eng::Node* heldToy_ = nullptr;       // "bb"/"nawanju"
    eng::Node* arm_ = nullptr;           // "gebo"
    eng::Node* body_ = nullptr;          // "bb"/"st"
    eng::Node* dust_ = nullptr;          // "bb"/"Particle_2"
    eng::Node* bbHappy_ = nullptr;
    eng::Node* bbUnhappy_ = nullptr;
    eng::Node* piles_ = nullptr;  // "shadui"
    eng::Node* toys_ = nullptr;   // "wanju"

    eng::Node* currentEye_ = nullptr;
    eng::Node* xiaoCheAction_ = nullptr;
    bool canDig_ = true;
    bool wanJu2Ready_ = false;
};
