// Whack-a-mole: moles, and now and then a bomb, pop out of ten holes for 60 s; each mole hit is
// a point, a bomb ends the game, points are paid out as coins. Runs on the mini-game layer.
#pragma once

#include <vector>

#include "framework/LumoBaseView.h"
#include "minigames/ArcadeFrame.h"

class DiShuView;

/// The game view; owned by the mini-game layer. Main thread only.
class DaDiShuView : public LumoBaseView {
public:
    /// A fresh game (60 s, score 0), autoreleased; null when it cannot be built.
    static DaDiShuView* create();
    DaDiShuView();

    // ---- life ------------------------------------------------------------------------------
    /// Layouts, clock and score, the pause button, empty holes and the first moles at once.
    void onRun() override;
    /// Starts the frame's 1 s clock and the spawning (2 s at first).
    void onEnter() override;
    void onExit() override;

    // ---- clock and spawning ----------------------------------------------------------------
    /// The frame's clock tick (ArcadeFrame::onTick on "shijian"); below 0 the game is over.
    virtual void updateTimer(float dt);
    /// One or (one time in three) two new moles; the next call comes `dt` - 0.05 s later, but
    /// never sooner than 0.8 s, so the pace quickens from 2 s to 0.8 s.
    virtual void updateShow(float dt);
    /// The interval updateShow last set (seconds).
    float getShowInterval() const { return showInterval_; }
    /// Writes the clock into "shijian"; below 0 plays the time-up sound and ends the game.
    void onChangeTimer();

    // ---- score -----------------------------------------------------------------------------
    virtual int getScore() const { return score_; }
    virtual void setScore(int score) { score_ = score; }
    /// Writes the score into "score".
    void onChangeScore();

    // ---- moles -----------------------------------------------------------------------------
    /// A mole in a free hole (drawn with lrand48()), unless 10 are live.
    void onAddDiShu();
    /// Takes `mole` out of the live list (not owned: its hole keeps it).
    void removeDiShu(DiShuView* mole);
    /// The live moles in spawn order (not owned).
    const std::vector<DiShuView*>& getLiveDiShu() const { return liveDiShu_; }

    // ---- play ------------------------------------------------------------------------------
    /// Every touch is claimed; it hits the first live, not yet hit mole under the finger.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// The pause button: the game and its moles stop, the pause popup opens.
    void onPause(eng::Node* sender);
    /// Stops clock, spawning and the moles; the game-over popup (with the payout) comes 0.1 s
    /// later. A second call does nothing, so coins are paid once.
    void onGameOver();
    bool getIsGameOver() const { return gameOver_; }
    /// The shared clock, popups and payout.
    ArcadeFrame& getFrame() { return frame_; }

private:
    ArcadeFrame frame_;
    bool gameOver_ = false;
    std::vector<DiShuView*> liveDiShu_;  // not owned: each mole is a child of its hole
    int score_ = 0;
    float showInterval_ = 0;
};

/// One mole or bomb in a hole: pops up, waits and goes down again unless hit. Owned by its hole.
class DiShuView : public LumoBaseView {
public:
    static DiShuView* create();

    /// One in four is a bomb; its sprite "dishu" rises, waits 1.2 s and sinks, then leaves.
    void onRun() override;
    /// Marks it died. Not hit: it leaves at once. Hit: the sprite stops and 0.3 s later the
    /// mole scores (sound, particle, a little jump) or the bomb explodes, then it leaves.
    void onDied(bool hit);

    // ---- state -----------------------------------------------------------------------------
    virtual int getDiShuPos() const { return diShuPos_; }
    virtual void setDiShuPos(int hole) { diShuPos_ = hole; }
    /// The game it belongs to (not owned: an ancestor).
    virtual DaDiShuView* getGameView() const { return gameView_; }
    virtual void setGameView(DaDiShuView* game) { gameView_ = game; }
    virtual bool getIsZhaDan() const { return isZhaDan_; }
    virtual void setIsZhaDan(bool bomb) { isZhaDan_ = bomb; }
    virtual bool getIsDied() const { return isDied_; }
    virtual void setIsDied(bool died) { isDied_ = died; }

    /// The sprite "dishu", or null once the mole has left.
    eng::Node* getSprite() const;

private:
    void onLeave();

    int diShuPos_ = 0;
    DaDiShuView* gameView_ = nullptr;
    bool isZhaDan_ = false;
    bool isDied_ = false;
};

/// The whack-a-mole pause popup ("minigame/dishu/pause.csb").
class DaDiShuPauseView : public ArcadePauseView {};

/// The whack-a-mole game-over popup ("minigame/dishu/gameover.csb"), one coin per point.
class DaDiShuGameOverView : public ArcadeGameOverView {};
