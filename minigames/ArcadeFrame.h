// The frame the three arcade games share: the 60 s clock, the pause button and popup, the
// game-over popup with its coin payout, and "back" / "again". One per game view, as a member.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/widgets/Menu.h"
#include "framework/LumoBaseView.h"

namespace eng {
class Event;
class Node;
class Touch;
}  // namespace eng

/// Held by value in a game view; it works on that view (not owned) and outlives every popup
/// it opens, since they are the view's children. Main thread only.
class ArcadeFrame {
public:
    /// Builds the game that "again" puts in place of the finished one: a fresh, autoreleased
    /// game view (or null: then "again" acts as "back").
    using Factory = std::function<eng::Node*()>;
    /// The nodes paused with the game view and resumed with it (live pieces and their sprites),
    /// asked for at the moment of pausing and of resuming.
    using NodeList = std::function<std::vector<eng::Node*>()>;

    /// `folder` holds the game's "pause.csb", "gameover.csb", "A2.png" and "guoguan.mp3"
    /// (e.g. "minigame/dishu/"); a point pays `coinsPerPoint` coins.
    ArcadeFrame(LumoBaseView* game, std::string folder, int coinsPerPoint, Factory again);
    ArcadeFrame(const ArcadeFrame&) = delete;
    ArcadeFrame& operator=(const ArcadeFrame&) = delete;

    // ---- clock -----------------------------------------------------------------------------
    static constexpr int kGameSeconds = 60;
    /// "MM:SS", each part two digits: 60 gives "01:00", 0 gives "00:00".
    static std::string getClockText(int seconds);
    /// Seconds left, kGameSeconds at first.
    int getSecondsLeft() const { return secondsLeft_; }
    void setSecondsLeft(int seconds) { secondsLeft_ = seconds; }
    /// Starts the game view's 1 s clock, repeating until stopClock(): every second `tick` runs
    /// (the game's updateTimer, which calls onTick).
    void startClock(std::function<void(float)> tick);
    /// Stops the clock: at game over, and when the game view leaves the screen.
    void stopClock();
    /// One tick of the 1 s clock: one second less, then onChangeTimer(label).
    bool onTick(eng::Node* label);
    /// Writes the clock into `label` (a Label; anything else is left alone). Below 0 the time
    /// is up: plays folder + "guoguan.mp3" and returns true, and the game ends itself. So the
    /// clock shows 00:00 for a whole second and the game ends on the tick after.
    bool onChangeTimer(eng::Node* label);

    // ---- pause -----------------------------------------------------------------------------
    /// The pause button (named "pause"): folder + "A2.png" for all three looks, at the screen's
    /// small scale, at the right edge 160 design units (big scale) under the top, in a menu at (0,
    /// 0) added to the game view at z-order `menuZ`. It runs `onPause`. The item is the menu's.
    eng::MenuItemImage* addPauseButton(int menuZ, eng::MenuItem::Callback onPause);
    /// Says which nodes pause and resume with the game view (none if never set).
    void setPausedNodes(NodeList nodes) { pausedNodes_ = std::move(nodes); }
    /// Pauses the game view and the listed nodes: their actions and timers stop.
    void onPauseGame();
    /// Resumes the game view and the listed nodes.
    void onResumeGame();
    /// Pauses the game and adds a `Popup` (an ArcadePauseView) to the game view at z-order 100.
    template <typename Popup>
    Popup* openPause();

    // ---- game over and payout --------------------------------------------------------------
    /// Adds a `Popup` (an ArcadeGameOverView) to the game view at z-order 100 after running its
    /// onChangeScore(score): the payout happens here, once.
    template <typename Popup>
    Popup* openGameOver(int score);
    /// Adds score x coinsPerPoint to the coins (the balance saturates at the int maximum, a
    /// negative score pays nothing) and saves them at once; returns the coins won.
    int onPayout(int score);
    int getCoinsPerPoint() const { return coinsPerPoint_; }

    // ---- leaving ---------------------------------------------------------------------------
    /// "back": the game leaves the mini-game layer (removeMiniGame), which brings the lower
    /// layers back and the banner if it was visible when the game was added.
    void onBack();
    /// "again": the factory's game takes the finished game's place on the mini-game layer
    /// (replaceMiniGame), which keeps the banner state from before the first game, so that
    /// "back" in the replay shows the banner exactly when it showed before the first game.
    void onAgain();

    // ---- parts -----------------------------------------------------------------------------
    /// Writes `text` into `node` when it is a Label; anything else (or null) is left alone.
    static void setText(eng::Node* node, const std::string& text);
    const std::string& getFolder() const { return folder_; }
    /// The game view (not owned).
    LumoBaseView* getGame() const { return game_; }

private:
    void setPaused(bool paused);

    LumoBaseView* game_;  // not owned: the frame is a member of it
    std::string folder_;
    int coinsPerPoint_;
    Factory again_;
    NodeList pausedNodes_;
    int secondsLeft_ = kGameSeconds;
};

/// The pause popup: grey backdrop and folder + "pause.csb" ("back", "goon"). Either button
/// first resumes the game; "back" closes the game, "goon" closes the popup. Give each game its
/// own named subclass. Owned by the game view it is added to.
class ArcadePauseView : public LumoBaseView {
public:
    using LumoBaseView::init;
    /// Keeps `frame` (not owned) and runs onRun(). For eng::makeAutoreleased<Popup>(frame).
    bool init(ArcadeFrame* frame);
    /// Backdrop and layout.
    void onRun() override;
    /// Every touch is claimed; the first hit of "back", "goon" becomes the click node.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// Acts on the click node, if any.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

protected:
    ArcadeFrame* getFrame() const { return frame_; }

private:
    ArcadeFrame* frame_ = nullptr;  // not owned: a member of the game view, our parent
};

/// The game-over popup: grey backdrop and folder + "gameover.csb" ("back", "again", labels
/// "score" and "coin"). Give each game its own named subclass. Owned by the game view.
class ArcadeGameOverView : public LumoBaseView {
public:
    using LumoBaseView::init;
    /// Keeps `frame` (not owned) and runs onRun(). For eng::makeAutoreleased<Popup>(frame).
    bool init(ArcadeFrame* frame);
    /// Backdrop and layout.
    void onRun() override;
    /// Writes the score, pays it out (saved at once) and writes the coins won.
    virtual void onChangeScore(int score);
    /// Every touch is claimed; the first hit of "back", "again" becomes the click node.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// Acts on the click node, if any.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

protected:
    ArcadeFrame* getFrame() const { return frame_; }

private:
    ArcadeFrame* frame_ = nullptr;  // not owned: a member of the game view, our parent
};

// ---- templates --------------------------------------------------------------------------------

template <typename Popup>
Popup* ArcadeFrame::openPause() {
    onPauseGame();
    Popup* popup = eng::makeAutoreleased<Popup>(this);
    if (popup) game_->addChild(popup, 100);
    return popup;
}

template <typename Popup>
Popup* ArcadeFrame::openGameOver(int score) {
    Popup* popup = eng::makeAutoreleased<Popup>(this);
    if (!popup) return nullptr;
    popup->onChangeScore(score);
    game_->addChild(popup, 100);
    return popup;
}
