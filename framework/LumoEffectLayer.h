// The effect layer ("effect"): short-lived things drawn over the screens and the HUD that belong
// to no screen: particle bursts, the dragged copy of an item, the star rain of the title screen
// and the hint figures. While a dragged copy ("drop_view") is on it, it swallows every new touch.
// A singleton; the scene holds it too. The router empties it on every screen change.
#pragma once

#include <functional>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Layer.h"

namespace eng {
class Event;
class Touch;
}  // namespace eng

/// Where the tapping hint goes on its target; used by number.
enum HEADPOSITION : int {
    HEAD_ANCHOR = 0,  // on the target's anchor point (every value but 4 and 6)
    HEAD_RIGHT = 4,   // on the target's right edge
    HEAD_CENTER = 6,  // on the centre of the target's box, whatever its anchor
};

class LumoEffectLayer : public eng::Layer {
public:
    /// The layer, made on first call (star rain off); null if it cannot be initialised. Main
    /// thread only.
    static LumoEffectLayer* getInstance();
    /// Tests only: forgets the singleton; the next getInstance() makes a fresh one.
    static void resetForTest();

    // ---- star rain -------------------------------------------------------------------------
    /// While on, update() adds five stars every 0.1 s (the title screen only).
    virtual bool getIsScreenStar() const { return screenStar_; }
    virtual void setIsScreenStar(bool on) { screenStar_ = on; }
    /// Five "xingxing.png" stars at random whole-number points of the window, each growing,
    /// turning, fading and removing itself.
    void addScreenStar();
    /// The 0.1 s tick: star rain while switched on.
    void update(float dt) override;

    // ---- particles -------------------------------------------------------------------------
    /// A particle system from `file` at `pos` (world), scaled by the small screen scale. The
    /// layer does not remove it; the file decides how long it runs. A bad file adds nothing.
    void addParticle(const char* file, eng::Vec2 pos);
    /// The same at the world position of `node` (its position converted by its parent).
    void addParticle(const char* file, eng::Node* node);

    // ---- hints -----------------------------------------------------------------------------
    /// The hand "move_head" (z 101) going from `from` to `to` (world points) in 1 s and jumping
    /// back, for ever. Replaces any earlier hand.
    void addMoveHead(eng::Vec2 from, eng::Vec2 to);
    /// From the node's world position to `to`.
    void addMoveHead(eng::Node* from, eng::Vec2 to);
    /// From the world position of `from` to that of `to`.
    void addMoveHead(eng::Node* from, eng::Node* to);
    void removeMoveHead();
    /// The tapping tool "click_head" (z 101) on `node` at `position`, two frames 0.3 s each,
    /// for ever. Replaces any earlier one.
    void addClickHead(eng::Node* node, int position);
    void removeClickHead();
    /// Removes the child "circle_head", if any.
    void removeCricleHead();

    // ---- touches ---------------------------------------------------------------------------
    /// Claims (and so swallows) every touch while a child "drop_view" exists; declines otherwise.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void onTouchMoved(eng::Touch* touch, eng::Event* event) override;
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void onTouchCancelled(eng::Touch* touch, eng::Event* event) override;

    // ---- life ------------------------------------------------------------------------------
    /// Schedules update() every 0.1 s and registers the swallowing listener at fixed priority -2.
    void onEnter() override;
    /// Removes the listener and unschedules update().
    void onExit() override;

private:
    bool screenStar_ = false;
    eng::RefPtr<eng::TouchListener> listener_;  // registered between enter and exit
};

/// Canned effects on a given node. Stateless; made on first use and kept for the run.
class LumoEffectManager {
public:
    static LumoEffectManager* getInstance();

    /// Bounces `node` to 1.2 x its scale and back (0.2 s each, back ease-out). A non-empty
    /// `callback` runs 0.4 s after the call, from an independent action on the node.
    void playBigToSmall(eng::Node* node, std::function<void()> callback);
    /// One of "sanhua1..3.plist" at the node, and the chime "lingling.mp3".
    void addDressUpPar(eng::Node* node);
    /// One of "wancheng1..4.plist" at the node, and the chime "lingling.mp3".
    void addFinishedPar(eng::Node* node);
    /// Fireworks: each child of `spots` fires "lihua" + its tag + ".plist" at its centre,
    /// tag x 0.2 s from now, so they go off one after the other. Null does nothing.
    void addFireworks(eng::Node* spots);
};
