// The HUD ("hud") over every screen but the logo and Home: the settings button that folds out
// home, music, save, common and map, the collect, more-games and mini-game buttons, and the Next
// (and unused Last) button that ends an activity step. A singleton; the scene holds it too.
// Items are named after their image without ".png" ("mainbtn_next").
#pragma once

#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"

namespace eng {
class Event;
class Menu;
class MenuItem;
class MenuItemImage;
class Touch;
}  // namespace eng

class LumoButtonLayer : public eng::Layer {
public:
    /// The layer, made and built on first call; null if it cannot be initialised. Main thread
    /// only.
    static LumoButtonLayer* getInstance();
    /// Tests only: forgets the singleton; the next getInstance() makes a fresh one.
    static void resetForTest();

    /// Builds the buttons and folds them in, silently.
    void onRun();
    /// The router is about to build a screen: map shown, the layer hidden on the logo and Home,
    /// Next and Last hidden, settings folded in without a sound.
    void changeScene();

    // ---- settings --------------------------------------------------------------------------
    /// Folds out (with a click).
    void onSetOn(eng::MenuItem* sender);
    /// Folds in; the click only when `sender` is not null (a real tap).
    void onSetOff(eng::MenuItem* sender);
    void onHome(eng::MenuItem* sender);
    void onMap(eng::MenuItem* sender);
    /// The click plays before the switch: turning sound on is silent, turning it off is heard.
    void onMusicOn(eng::MenuItem* sender);
    void onMusicOff(eng::MenuItem* sender);
    /// The screenshot popup on the UI layer, hiding the banner while it shows.
    void onSave(eng::MenuItem* sender);
    void onCommon(eng::MenuItem* sender);
    /// The card album, with balloons rising.
    void onCollect(eng::MenuItem* sender);

    // ---- step end --------------------------------------------------------------------------
    /// How a screen offers Next when its step is done: shows the button (with "xiaoxing.plist"
    /// and "lingling.mp3") unless it shows already. True only for the call that showed it, so
    /// the step is marked done, and its reward given, once; false without a HUD.
    static bool offerNext();
    /// Shows (with "xiaoxing.plist" and "lingling.mp3") or hides the Next button.
    void onNextVisible(bool visible);
    void onLastVisible(bool visible);
    /// The step-end balloons, then after 2.5 s the playground, the stage show or the map.
    void onNext(eng::MenuItem* sender);
    /// The same; after 2.5 s only the stage show goes back to dress-up.
    void onLast(eng::MenuItem* sender);

    // ---- touches ---------------------------------------------------------------------------
    /// While folded out the layer claims every touch no button took...
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// ...and folds in, silently, when it ends.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

    void onEnter() override;
    void onExit() override;

    // ---- the buttons (children of the layer's menus, owned by them) ------------------------
    eng::MenuItemImage* getNextBtn() const { return next_; }
    eng::MenuItemImage* getLastBtn() const { return last_; }
    eng::MenuItemImage* getCollectBtn() const { return collect_; }
    eng::MenuItemImage* getSaveBtn() const { return save_; }
    eng::MenuItemImage* getMapBtn() const { return map_; }
    /// True while the settings are folded out (the close button shows).
    bool isSetOn() const;

private:
    eng::MenuItemImage* collect_ = nullptr;
    eng::MenuItemImage* next_ = nullptr;
    eng::MenuItemImage* last_ = nullptr;
    eng::MenuItemImage* setOn_ = nullptr;
    eng::MenuItemImage* setOff_ = nullptr;
    eng::MenuItemImage* home_ = nullptr;
    eng::MenuItemImage* musicOn_ = nullptr;
    eng::MenuItemImage* musicOff_ = nullptr;
    eng::MenuItemImage* save_ = nullptr;
    eng::MenuItemImage* common_ = nullptr;
    eng::MenuItemImage* map_ = nullptr;
    eng::Node* moreGamesBtn_ = nullptr;  // MoreGamesBtnView
    eng::Node* miniGameBtn_ = nullptr;   // MiniGameView
    eng::Menu* menu_ = nullptr;
    eng::Menu* stepMenu_ = nullptr;
    float margin_ = 10.0f;
};
