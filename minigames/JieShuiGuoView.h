// Fruit catching: fruit, and one time in five a bomb, fall for 60 s; the child slides a basket
// along the bottom to catch them. A fruit is a point, a bomb ends the game, points pay coins.
#pragma once

#include <vector>

#include "framework/LumoBaseView.h"
#include "minigames/ArcadeFrame.h"

class ShuiGuoView;

/// The game view; owned by the mini-game layer. Main thread only.
class JieShuiGuoView : public LumoBaseView {
public:
    /// A fresh game (60 s, score 0), autoreleased; null when it cannot be built.
    static JieShuiGuoView* create();
    JieShuiGuoView();

    // ---- life ------------------------------------------------------------------------------
    /// Layouts, clock and score, the pause button and the first fruit at once.
    void onRun() override;
    /// Starts the frame's 1 s clock, the 2 s spawning and the 0.1 s catch check.
    void onEnter() override;
    /// Stops the three timers.
    void onExit() override;

    // ---- clock, spawning, catching ---------------------------------------------------------
    /// The frame's clock tick (ArcadeFrame::onTick on "shijian"); below 0 the game is over.
    virtual void updateTimer(float dt);
    /// One new fruit, and one time in three a second.
    virtual void updateShow(float dt);
    /// One catch check.
    virtual void updateHit(float dt);
    /// Writes the clock into "shijian"; below 0 plays the time-up sound and ends the game.
    void onChangeTimer();
    /// A new falling fruit, in front of the background and behind the foreground.
    void onAddShuiGuo();
    /// Catches the first live fruit that is over the basket, if any: a fruit scores and joins
    /// the pile in the basket, a bomb ends the game. At most one per call.
    void onDecodeHit();

    // ---- score -----------------------------------------------------------------------------
    /// Fruit caught so far; the coins paid at the end.
    virtual int getScore() const { return score_; }
    virtual void setScore(int score) { score_ = score; }
    /// Writes the score into "score".
    void onChangeScore();

    // ---- basket ----------------------------------------------------------------------------
    /// Every touch is claimed; one that starts on "lanzi" takes hold of the basket group.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// The held basket follows the finger along x only.
    void onTouchMoved(eng::Touch* touch, eng::Event* event) override;
    /// Nothing: the basket stays where it was let go.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;
    /// The basket group "lanzi_hou" and the basket "lanzi" (not owned: in the foreground).
    eng::Node* getBasketGroup() const;
    eng::Node* getBasket() const;

    // ---- fruit -----------------------------------------------------------------------------
    /// The live fruit in spawn order (not owned: each is a child of this view).
    const std::vector<ShuiGuoView*>& getLiveShuiGuo() const { return liveShuiGuo_; }
    /// Takes `fruit` out of the live list.
    void removeShuiGuo(ShuiGuoView* fruit);

    // ---- pause and end ---------------------------------------------------------------------
    /// The pause button: the game and its fruit stop, the pause popup opens (once).
    void onPause(eng::Node* sender);
    /// Stops clock, spawning and catching and holds the fruit where they are; the game-over
    /// popup (with the payout) comes 0.1 s later. A second call does nothing.
    void onGameOver();
    /// From a caught bomb or the clock's end on; the basket is then held too.
    bool getIsGameOver() const { return gameOver_; }
    /// The shared clock, popups and payout.
    ArcadeFrame& getFrame() { return frame_; }

private:
    ArcadeFrame frame_;
    bool gameOver_ = false;
    std::vector<ShuiGuoView*> liveShuiGuo_;  // not owned: children of this view
    int score_ = 0;
};

/// One falling fruit or bomb: a sprite "shuiguo" in a view of its size, falling from just
/// above the top to just below the bottom in 3 to 6 s. Owned by the game view.
class ShuiGuoView : public LumoBaseView {
public:
    /// Autoreleased; null on failure. Add it to a JieShuiGuoView.
    static ShuiGuoView* create();

    /// Draws fruit or bomb, the column and the fall time, and starts the fall.
    void onRun() override;
    /// Leaves the game's live list and drops its sprite.
    void onDied();

    /// A bomb (drawn in onRun, one in five) rather than a fruit.
    virtual bool getIsZhaDan() const { return isZhaDan_; }
    virtual void setIsZhaDan(bool bomb) { isZhaDan_ = bomb; }
    /// The sprite "shuiguo", or null once the fruit has died.
    eng::Node* getSprite() const;

private:
    bool isZhaDan_ = false;
};

/// The fruit-catching pause popup ("minigame/jieshuiguo/pause.csb").
class JieShuiGuoPauseView : public ArcadePauseView {};

/// The fruit-catching game-over popup ("minigame/jieshuiguo/gameover.csb"), one coin per point.
class JieShuiGuoGameOverView : public ArcadeGameOverView {};
