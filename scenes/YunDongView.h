// Sports (screen 9): a sack race across the screen and back, stretching on a mat with ten
// presses, then a three-legged race of ten steps that ends with the HUD's Next. Built by the
// router, owned by the main layer; the nodes it keeps are its own descendants, not owned.
#pragma once

#include "engine/base/Geometry.h"
#include "framework/LumoDropView.h"

namespace eng {
class Event;
class LoadingBar;
class Node;
class Touch;
}  // namespace eng

class YunDongView : public LumoDropView {
public:
    /// Null when it cannot be built. Main thread only.
    static YunDongView* create();

    // ---- building --------------------------------------------------------------------------
    /// Loads "3_bj.csb" and "3.csb", lays out all three stages and starts the sack-race blink.
    void onRun() override;
    /// Later stages hidden, buttons and bar at scale 0, both characters unhappy without sacks,
    /// the sack, the mat and the rope waiting off the left edge; the sack slides in after 1 s.
    void onInItView();
    /// Every 2.1 s the mother or the baby of the sack race closes its eyes for 0.1 s.
    void onEye();
    /// The same for the characters on the mat, ending the earlier blink.
    void onEye2();
    /// The same for the pair of the three-legged race, ending the earlier blink.
    void onEye3();

    // ---- shared helpers --------------------------------------------------------------------
    /// Shows `progress` (0 to 100) on the bar, popping the bar in at its first use; 100 fills
    /// it and shrinks it away.
    void onAddJinDuTiao(int progress);
    /// Eight rising balloons with "hecai.mp3", children of this view.
    void onAddHeCai();
    /// The rolled mat slides home and wobbles.
    void onAddDiTan();

    // ---- later stages ----------------------------------------------------------------------
    /// The mat laid out with the places of both characters empty, sacks off, the mat blink.
    void onInItLaShen();
    /// The race group shown with its button away and the rope untied, the race blink.
    void onInItShengZi();
    /// The rope slides home, wobbles and the moving hand points it at the baby's legs.
    void onAddShengZi();

    // ---- touches ---------------------------------------------------------------------------
    /// Tries the screen's targets in a fixed order; claims the touch only when it starts a
    /// drag of the sack, a character or the rope.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// Gives sacks and the rope to what the dragged copy passes over; carries a character.
    void onTouchMoved(eng::Touch* touch, eng::Event* event) override;
    /// Accepts a finished dressing or tying, lets a carried character go, else flies back.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

    // ---- state -----------------------------------------------------------------------------
    /// Hops taken in the sack race; -1 once that character has finished.
    int getBabyHops() const { return babyHops_; }
    int getMotherHops() const { return motherHops_; }
    /// False while that character is in the air.
    bool isBabyReady() const { return babyReady_; }
    bool isMotherReady() const { return motherReady_; }
    /// 0 to 100 in tens, counted again from 0 for the race.
    int getProgress() const { return progress_; }
    /// The bar in "jindu" once it has been used, else null.
    eng::LoadingBar* getProgressBar() const { return bar_; }
    /// The closed-eye overlay of the latest blink, or null.
    eng::Node* getCurrentEye() const { return currentEye_; }
    /// The playing stretch and race animations, null before their first use and once gone.
    eng::Node* getStretchAnimation() const { return stretchAnimation_; }
    eng::Node* getRaceAnimation() const { return raceAnimation_; }

private:
    /// The editor node at `path` under the UI node, or null; a null `file` looks up silently.
    eng::Node* find(const char* path, const char* file = nullptr) const;
    /// Whether the touch hits the node at `path`.
    bool hits(eng::Touch* touch, const char* path);
    /// One sack-race hop of the baby (`baby`) or the mother, from the ready flag on.
    void onHop(bool baby);
    /// The jump of a hop whose count has just gone up, and its sound.
    void onJump(bool baby);
    /// The hop button: both characters that still race hop together.
    void onHopButton();
    /// A tap on the rolled mat.
    void onStartStretching();
    /// One press of the stretch button and its end 1.66 s later.
    void onStretch();
    void onStretchEnd();
    /// One press of the run button and its end 1.3 s later.
    void onRaceStep();
    void onRaceStepEnd();
    /// Gives the sack to `who` ("mm" or "bb") when the touch passes over its empty sack.
    void giveSack(eng::Touch* touch, const char* who);

    eng::Node* currentEye_ = nullptr;
    int babyHops_ = 0;
    int motherHops_ = 0;
    bool babyReady_ = true;
    bool motherReady_ = true;
    eng::Vec2 matHome_;
    eng::Vec2 motherStart_;
    eng::Vec2 babyStart_;
    eng::Vec2 ropeHome_;
    eng::Node* raceAnimation_ = nullptr;
    eng::Vec2 sackHome_;
    eng::LoadingBar* bar_ = nullptr;
    int progress_ = 0;
    eng::Node* stretchAnimation_ = nullptr;
};
