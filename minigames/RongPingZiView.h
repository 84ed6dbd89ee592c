// The bottle mini-game: the child flicks a bottle from one springboard up onto the next; a 2 s
// rest there scores a point and scrolls the scene. Bottle and springboards are Box2D bodies that
// the nodes follow. The game view is owned by the mini-game layer; its world by the game view.
#pragma once

#include <box2d/box2d.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "framework/LumoBaseView.h"
#include "minigames/ArcadeFrame.h"

class QiaoView;
class PingZiView;

/// The state of the running bottle game, shared by its views; reset by every new game.
/// A process-wide singleton, never freed.
class RongPingZiData {
public:
    /// The one instance, made on first call.
    static RongPingZiData* getInstance();
    virtual ~RongPingZiData() = default;

    // ---- game state ------------------------------------------------------------------------
    /// The art variant of this game, 1 to 4.
    virtual int getUiStyle() const { return uiStyle_; }
    virtual void setUiStyle(int style) { uiStyle_ = style; }
    virtual int getScore() const { return score_; }
    virtual void setScore(int score) { score_ = score; }
    /// Physics is held while the scene scrolls.
    virtual bool getIsPause() const { return isPause_; }
    virtual void setIsPause(bool on) { isPause_ = on; }
    /// The game is over.
    virtual bool getIsEnd() const { return isEnd_; }
    virtual void setIsEnd(bool on) { isEnd_ = on; }
    /// The bottle has passed above the target and is coming down.
    virtual bool getIsFall() const { return isFall_; }
    virtual void setIsFall(bool on) { isFall_ = on; }
    /// A flick is under way.
    virtual bool getIsStart() const { return isStart_; }
    virtual void setIsStart(bool on) { isStart_ = on; }

    // ---- springboards ----------------------------------------------------------------------
    /// The springboards in creation order; the last is the target. Not owned: each is a child of
    /// the game view, which empties the list when it goes.
    std::vector<QiaoView*>& getQiaoList() { return qiaoList_; }
    /// The target springboard, null when there is none.
    QiaoView* getTarget() const { return qiaoList_.empty() ? nullptr : qiaoList_.back(); }
    /// Score 0, no springboards, all four flags false, art variant `style`.
    void reset(int style);

private:
    int uiStyle_ = 1;
    int score_ = 0;
    bool isPause_ = false;
    bool isEnd_ = false;
    bool isFall_ = false;
    bool isStart_ = false;
    std::vector<QiaoView*> qiaoList_;
};

/// The physics half of the game view: owns the Box2D world, steps it every 0.02 s while the game
/// runs and hears its contacts. The nodes of the bodies are the game view's children.
class RongPingZiWorldView : public LumoBaseView, public b2ContactListener {
public:
    /// Screen units in one physics metre.
    static constexpr float kPixelsPerMetre = 68.0f;

    ~RongPingZiWorldView() override;

    // ---- life ------------------------------------------------------------------------------
    /// Starts the 0.02 s physics step, then the base enter.
    void onEnter() override;
    void onExit() override;
    /// One physics step of `dt` (nothing while over or scrolling), then the nodes follow their
    /// bodies, passed springboards go and a bottle off the screen ends the game.
    void update(float dt) override;

    // ---- world and bodies ------------------------------------------------------------------
    /// The world: gravity scaled to the window height, sleeping allowed, continuous physics,
    /// this view hearing the contacts.
    void addWorld();
    /// A dynamic box body for the bottle, at its node.
    void addPingZiBody();
    /// A static box body for the last springboard of the list, at its node.
    void addQiaoBody();
    /// The bottle touched the target: after 2 s of no further word, the landing scores.
    void onDecodeHit(eng::Node* target);
    /// During a flick: a touch of the target starts the landing check, any other contact ends
    /// the game. Runs inside the physics step, so it never destroys a body.
    void BeginContact(b2Contact* contact) override;

    // ---- what the game does (the game view fills these in) ---------------------------------
    virtual void onGameSuccess() {}
    virtual void onGameOver() {}

    // ---- for the game, its tests and benchmarks (not owned) --------------------------------
    b2World* getWorld() const { return world_.get(); }
    b2Body* getPingZiBody() const { return pingZiBody_; }
    PingZiView* getPingZi() const { return pingZi_; }
    /// The body whose user data is `node`, null when none.
    b2Body* getBodyOf(const eng::Node* node) const;

protected:
    /// A box body of `type` fitted to `node`'s scaled content, its user data the node.
    b2Body* addBoxBody(eng::Node* node, b2BodyType type);
    /// Puts `body` where its node is (position and rotation).
    static void moveBodyToNode(b2Body* body);

    PingZiView* pingZi_ = nullptr;  // a child of this view
    b2Body* pingZiBody_ = nullptr;  // owned by the world

private:
    std::unique_ptr<b2World> world_;
};

/// The bottle game on the mini-game layer: springboards, the bottle, the flick, scrolling,
/// score and the two popups. Built by the hub's chooser and by "again".
class RongPingZiView : public RongPingZiWorldView {
public:
    /// A new game (the shared data reset); null on failure. Autoreleased.
    static RongPingZiView* create();
    /// Prefer create(). Takes the banner rule for the shared frame.
    RongPingZiView();

    // ---- life ------------------------------------------------------------------------------
    /// Resets the data, lays out background, foreground and pause button, builds the world, the
    /// first springboard and the bottle and scrolls the first target in.
    void onRun() override;

    // ---- the flick -------------------------------------------------------------------------
    /// Records where and when (the director's clock) the finger went down.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// Flicks the bottle: higher for a release within 0.5 s, sideways by the drag.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;
    /// The flick itself: `seconds` held and `dragX` moved sideways. Ignored while scrolling,
    /// during a flick or after the game.
    void onFlick(double seconds, float dragX);

    // ---- building ----------------------------------------------------------------------------
    /// The bottle, standing on the last springboard.
    void addPingZi();
    /// A springboard: the first in the middle, later ones above the top; `withBody` gives it
    /// its body at once.
    void addQiao(bool withBody);
    /// A new target above the screen, everything slides down half a screen, physics held 0.4 s.
    void onMoveQiao();

    // ---- score and end -----------------------------------------------------------------------
    void onChangeScore();
    /// A landing scored: one point and a scroll, unless the game ended meanwhile.
    void onGameSuccess() override;
    /// The game-over popup with the payout; once.
    void onGameOver() override;
    /// Holds the game (view, springboards, bottle) and shows the pause popup.
    void onPause(eng::Ref* sender);
    /// The shared clock, popups and payout (the clock is unused here).
    ArcadeFrame& getFrame() { return frame_; }

private:
    /// The slide is over: the bodies join their nodes and physics runs again.
    void onScrollEnd();

    ArcadeFrame frame_;
    eng::Vec2 touchStart_;
    // Seconds on the director's monotonic clock, not the wall clock: the 0.5 s rule is then
    // exact in the headless runner and immune to the wall clock being set.
    double touchStartTime_ = 0;
};

/// The bottle: a sprite in a node of its size. A child of the game view.
class PingZiView : public LumoBaseView {
public:
    /// A bottle showing `image`; null on failure. Autoreleased.
    static PingZiView* create(const std::string& image);
};

/// A springboard; joins the shared list when built. A child of the game view.
class QiaoView : public LumoBaseView {
public:
    static QiaoView* create();
    void onRun() override;
};

/// The pause popup ("back", "goon"), on the shared frame. A child of the game view.
class RongPingZiPauseView : public ArcadePauseView {};

/// The game-over popup: the score and ten coins a point, paid when built; "back", "again".
/// On the shared frame; a child of the game view.
class RongPingZiGameOverView : public ArcadeGameOverView {};
