/*
 * Builds and drives the buttons that stay over the screens: a settings button whose companions
 * fold out and in, and the Next and Last buttons that end a step. getInstance() builds the layer
 * through onRun(), and each fold then moves, turns, shows or hides those same nodes. The fold
 * state lives only in the visibility of the close button, which isSetOn() reads and which decides
 * whether the layer claims a touch. Leaving a step goes through endStep(), which puts up the
 * balloons and lets the router change screens after a delay.
 */
#include "framework/LumoButtonLayer.h"

#include <functional>
#include <optional>
#include <string>

#include "app/LumoHooks.h"
#include "app/LumoLayers.h"
#include "app/LumoSDKManager.h"
#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "app/LumoScreenTable.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/scene/Director.h"
#include "engine/widgets/Menu.h"
#include "framework/LumoBalloons.h"
#include "framework/LumoEffectLayer.h"

namespace {
LumoButtonLayer* g_hud = nullptr;

constexpr const char* kClick = "click_btn.mp3";
// Also the delay in showLater(). The two 0.15 s turns in turnAndHide() add up to it, so one
// settings button goes as its twin appears; change them together.
constexpr float kFlySeconds = 0.3f;
constexpr float kStepEndSeconds = 2.5f;

// Picks the easing only; where the button ends up is the caller's `target`.
enum class Fold { Out, In };

void playEffect(const char* file) {
    LumoSoundManager::getInstance()->onPlayEffect(file);
}

eng::FiniteTimeAction* call(std::function<void()> fn) {
    return eng::CallFunc::create(std::move(fn));
}

// Every button of the settings moves the same way: out with an overshoot that settles, in with
// a pull back first, turning on the way (unless `angle` is empty) and straightening at the end.
// `hideAfter` hides the button once it has arrived.
void fly(eng::Node* node, eng::Vec2 target, std::optional<float> angle, Fold fold,
         bool hideAfter = false) {
    // The more-games and mini-game buttons come from hooks that may return null, so a missing one
    // is skipped here.
    if (!node) return;
    // Drops a fold still under way. Without this, the hide at the end of an interrupted fold-in
    // would make a button vanish just after it was folded out again.
    node->stopAllActions();
    eng::IntervalAction* move = eng::MoveTo::create(kFlySeconds, target);
    eng::IntervalAction* eased =
        fold == Fold::Out ? static_cast<eng::IntervalAction*>(eng::EaseBackOut::create(move))
                          : eng::EaseBackIn::create(move);
    eng::FiniteTimeAction* way = angle ? static_cast<eng::FiniteTimeAction*>(eng::Spawn::create(
                                             {eased, eng::RotateTo::create(kFlySeconds, *angle)}))
                                       : eased;
    // Runs even when `angle` is empty, which also straightens a button whose earlier turn was cut
    // short. With `hideAfter` the button goes after 0.3 + 0.1 = 0.4 s.
    eng::FiniteTimeAction* straighten = eng::RotateTo::create(0.1f, 0);
    if (hideAfter)
        node->runAction(
            eng::Sequence::create({way, straighten, call([node] { node->setVisible(false); })}));
    else
        node->runAction(eng::Sequence::create({way, straighten}));
}

// The settings button's little turn before it gives way to its twin.
void turnAndHide(eng::Node* node) {
    node->stopAllActions();
    node->runAction(
        eng::Sequence::create({eng::RotateTo::create(0.15f, 60), eng::RotateTo::create(0.15f, 0),
                               call([node] { node->setVisible(false); })}));
}

void showLater(eng::Node* node) {
    node->stopAllActions();
    // The stop above may have caught turnAndHide() halfway, leaving the button tilted.
    node->setRotation(0);
    node->runAction(eng::Sequence::create(
        {eng::Delay::create(kFlySeconds), call([node] { node->setVisible(true); })}));
}

// A slow breath for ever, so the child notices the button.
void pulse(eng::Node* node) {
    // The breath is relative to the scale at the time of the call, so set the scale first: a
    // button at 0.5 swings between 0.45 and 0.5, 3 s a cycle.
    const float scale = node->getScale();
    node->runAction(eng::RepeatForever::create(eng::Sequence::create(
        {eng::ScaleTo::create(1.5f, 0.9f * scale), eng::ScaleTo::create(1.5f, scale)})));
}

// The balloons on the main layer, cheering, and the switch after they had their time. The
// action runs on the HUD, which outlives the screen change it asks for.
void endStep(LumoButtonLayer* hud, std::function<void()> then) {
    // With no view or no main layer the balloons are left out, but the sound and the delayed
    // `then` still happen, so the step ends either way.
    eng::Node* view = lumoHooks().hud.createStepEnd();
    LumoMainLayer* main = LumoMainLayer::getInstance();
    if (view && main) main->addChild(view);
    playEffect("hecai.mp3");
    hud->runAction(
        eng::Sequence::create({eng::Delay::create(kStepEndSeconds), call(std::move(then))}));
}
}  // namespace

LumoButtonLayer* LumoButtonLayer::getInstance() {
    if (!g_hud) {
        if (!lumoLayerInstance(g_hud, "hud")) return nullptr;
        // g_hud is already set here, so a getInstance() call made during the build returns this
        // layer and does not start a second build.
        g_hud->onRun();
    }
    return g_hud;
}

void LumoButtonLayer::resetForTest() {
    lumoLayerReset(g_hud);
}

// ---- building -------------------------------------------------------------------------------

void LumoButtonLayer::onRun() {
    const float s = LumoScreenManager::getScreenSmallScale();
    const float B = LumoScreenManager::getScreenBigScale();
    const eng::Size win = eng::Director::getInstance()->getWinSize();

    using Handler = void (LumoButtonLayer::*)(eng::MenuItem*);
    // The image name doubles as the node name, and one picture serves all three button states.
    auto item = [this, s](const char* name, Handler handler) {
        const std::string file = std::string(name) + ".png";
        eng::MenuItemImage* button = eng::MenuItemImage::create(
            file, file, file, [this, handler](eng::MenuItem* sender) { (this->*handler)(sender); });
        button->setName(name);
        button->setScale(s);
        return button;
    };
    collect_ = item("mainbtn_collect", &LumoButtonLayer::onCollect);
    next_ = item("mainbtn_next", &LumoButtonLayer::onNext);
    last_ = item("mainbtn_last", &LumoButtonLayer::onLast);
    setOn_ = item("mainbtn_set_on", &LumoButtonLayer::onSetOn);
    setOff_ = item("mainbtn_set_off", &LumoButtonLayer::onSetOff);
    home_ = item("mainbtn_home", &LumoButtonLayer::onHome);
    // The button shows the present state and its handler does the opposite: musicOn_ is seen while
    // sound is on, so tapping it turns sound off.
    musicOn_ = item("mainbtn_music_on", &LumoButtonLayer::onMusicOff);
    musicOff_ = item("mainbtn_music_off", &LumoButtonLayer::onMusicOn);
    save_ = item("mainbtn_save", &LumoButtonLayer::onSave);
    common_ = item("mainbtn_common", &LumoButtonLayer::onCommon);
    map_ = item("mainbtn_map", &LumoButtonLayer::onMap);
    // Folded in from the first frame: the fold below only moves them home.
    for (eng::Node* hidden : {setOff_, home_, musicOn_, musicOff_, save_, common_})
        hidden->setVisible(false);

    menu_ = eng::Menu::create(
        {home_, collect_, musicOn_, musicOff_, save_, common_, map_, setOn_, setOff_});
    // The menu's origin is where the settings button sits, so folded positions are offsets from
    // it. With a width of 100, margin 10 and s = 0.5, x is (50 + 10) * 0.5 = 30.
    menu_->setPosition((setOn_->getContentSize().width / 2 + margin_) * s, win.height - 160 * B);
    addChild(menu_);

    stepMenu_ = eng::Menu::create({next_, last_});
    // At the origin, so Next and Last can be placed in the layer's own coordinates, measured from
    // the right edge.
    stepMenu_->setPosition(0, 0);
    addChild(stepMenu_);
    const float nextWidth = next_->getContentSize().width;
    next_->setPosition(win.width - (nextWidth / 2 + margin_) * next_->getScaleX(),
                       win.height - 160 * B);
    // Stands directly left of Next. With both 100 wide at scale 0.5, Next is centred 30 from the
    // right edge and Last 80, half a width each from their shared border at 55.
    last_->setPosition(
        win.width - (last_->getContentSize().width / 2 + margin_ + nextWidth) * last_->getScaleX(),
        win.height - 160 * B);
    pulse(next_);
    pulse(last_);

    moreGamesBtn_ = lumoHooks().hud.createMoreGamesButton();
    if (moreGamesBtn_) addChild(moreGamesBtn_);
    miniGameBtn_ = lumoHooks().hud.createMiniGameButton();
    if (miniGameBtn_) addChild(miniGameBtn_);

    // Has to come last: it reads the menu's position and moves every button made above except Next
    // and Last.
    onSetOff(nullptr);
}

void LumoButtonLayer::onEnter() {
    eng::Layer::onEnter();
    // The layer's own listener comes after the buttons (its children) and before the screens;
    // whether it claims a touch is decided per touch by the settings' state.
    setTouchEnabled(true);
}

void LumoButtonLayer::onExit() {
    eng::Layer::onExit();
}

void LumoButtonLayer::changeScene() {
    const LumoScreen* screen = lumoScreen(LumoScreenManager::getInstance()->currentScene);
    // Before onSetOff(), which reads the map's visibility to decide how far down the two extra
    // buttons go.
    map_->setVisible(true);
    setVisible(!screen || screen->hud);
    next_->setVisible(false);
    last_->setVisible(false);
    onSetOff(nullptr);
}

bool LumoButtonLayer::isSetOn() const {
    // Follows the button, not the tap: it turns true 0.3 s after a fold-out starts and false 0.3 s
    // after a fold-in starts.
    return setOff_ && setOff_->isVisible();
}

// ---- settings -------------------------------------------------------------------------------

void LumoButtonLayer::onSetOn(eng::MenuItem*) {
    // One grid step: a button's width plus margin, scaled. With width 100, margin 10 and scale
    // 0.5, d = 55, so home lands at x = 55, collect at 110 and common at y = -165.
    const float d = (setOn_->getContentSize().width + margin_) * setOn_->getScaleX();
    const eng::Vec2 M = menu_->getPosition();
    const bool withMap = map_->isVisible();
    playEffect(kClick);
    turnAndHide(setOn_);
    showLater(setOff_);
    home_->setVisible(true);
    fly(home_, {d, 0}, 60, Fold::Out);
    fly(collect_, {2 * d, 0}, 60, Fold::Out);
    const bool soundOn = LumoSoundManager::getInstance()->isSoundOn();
    musicOn_->setVisible(soundOn);
    musicOff_->setVisible(!soundOn);
    fly(musicOn_, {0, -d}, -60, Fold::Out);
    // Both music buttons travel, though one is hidden, so a later switch of sound only has to swap
    // their visibility in place.
    fly(musicOff_, {0, -d}, -60, Fold::Out);
    save_->setVisible(true);
    fly(save_, {0, -2 * d}, -60, Fold::Out);
    common_->setVisible(true);
    fly(common_, {0, -3 * d}, -60, Fold::Out);
    fly(map_, {0, -4 * d}, -60, Fold::Out);
    // This button and the next are children of the layer, not of the menu, hence the offset from
    // M. They move up one step when the map is hidden; with d = 55 and the map shown, this one is
    // 5 * 55 + 20 = 295 below M.
    fly(moreGamesBtn_, M - eng::Vec2{0, (withMap ? 5 : 4) * d + 20}, -60, Fold::Out);
    fly(miniGameBtn_, M - eng::Vec2{0, (withMap ? 6 : 5) * d + 40}, -60, Fold::Out);
}

void LumoButtonLayer::onSetOff(eng::MenuItem* sender) {
    const float d = (setOn_->getContentSize().width + margin_) * setOn_->getScaleX();
    const eng::Vec2 M = menu_->getPosition();
    const bool withMap = map_->isVisible();
    if (sender) playEffect(kClick);
    showLater(setOn_);
    turnAndHide(setOff_);
    fly(home_, {0, 0}, 60, Fold::In, true);
    // Collect and the map stay visible when folded, one step right of and one step below the
    // settings button; the others slide under it and hide.
    fly(collect_, {d, 0}, 60, Fold::In);
    for (eng::Node* button : {musicOn_, musicOff_, save_, common_})
        fly(button, {0, 0}, -60, Fold::In, true);
    fly(map_, {0, -d}, std::nullopt, Fold::In);
    fly(moreGamesBtn_, M - eng::Vec2{0, (withMap ? 2 : 1) * d + 20}, -60, Fold::In);
    fly(miniGameBtn_, M - eng::Vec2{0, (withMap ? 3 : 2) * d + 40}, -60, Fold::In);
}

void LumoButtonLayer::onHome(eng::MenuItem*) {
    onSetOff(nullptr);
    LumoScreenManager::getInstance()->changeScene(SCENE_HOME, true);
    playEffect(kClick);
}

void LumoButtonLayer::onMap(eng::MenuItem*) {
    onSetOff(nullptr);
    LumoScreenManager::getInstance()->changeScene(SCENE_MAP, true);
    playEffect(kClick);
}

void LumoButtonLayer::onMusicOn(eng::MenuItem*) {
    playEffect(kClick);
    LumoSoundManager::getInstance()->onPlaySound();
    // Asks the manager for the resulting state, so the button shown matches what it reports.
    const bool soundOn = LumoSoundManager::getInstance()->isSoundOn();
    musicOn_->setVisible(soundOn);
    musicOff_->setVisible(!soundOn);
}

void LumoButtonLayer::onMusicOff(eng::MenuItem*) {
    playEffect(kClick);
    LumoSoundManager::getInstance()->onStopSound();
    const bool soundOn = LumoSoundManager::getInstance()->isSoundOn();
    musicOn_->setVisible(soundOn);
    musicOff_->setVisible(!soundOn);
}

void LumoButtonLayer::onSave(eng::MenuItem*) {
    eng::Node* popup = lumoHooks().hud.createPrintScreen();
    LumoUiLayer* ui = LumoUiLayer::getInstance();
    if (popup && ui) ui->addHideBannerUI(popup);
    playEffect(kClick);
    LumoEffectManager::getInstance()->playBigToSmall(save_, {});
}

void LumoButtonLayer::onCommon(eng::MenuItem*) {
    LumoSDKManager::showCommon();
    playEffect(kClick);
    // A tap during the last bounce must not grow the button for good.
    common_->setScale(LumoScreenManager::getScreenSmallScale());
    LumoEffectManager::getInstance()->playBigToSmall(common_, {});
}

void LumoButtonLayer::onCollect(eng::MenuItem*) {
    eng::Node* album = lumoHooks().hud.createCollection();
    // The album needs the UI layer; without either, the click and balloons still come.
    LumoUiLayer* ui = LumoUiLayer::getInstance();
    if (album && ui) ui->addChild(album);
    playEffect(kClick);
    addRisingBalloons(this);
}

// ---- step end -------------------------------------------------------------------------------

bool LumoButtonLayer::offerNext() {
    LumoButtonLayer* hud = getInstance();
    // A button already showing means the step was offered before, so the caller gets false and
    // does not reward it twice.
    if (!hud || !hud->next_ || hud->next_->isVisible()) return false;
    hud->onNextVisible(true);
    return true;
}

void LumoButtonLayer::onNextVisible(bool visible) {
    next_->setVisible(visible);
    if (!visible) return;
    if (LumoEffectLayer* effect = LumoEffectLayer::getInstance())
        effect->addParticle("xiaoxing.plist", next_);
    playEffect("lingling.mp3");
}

void LumoButtonLayer::onLastVisible(bool visible) {
    last_->setVisible(visible);
    if (!visible) return;
    if (LumoEffectLayer* effect = LumoEffectLayer::getInstance())
        effect->addParticle("xiaoxing.plist", last_);
    playEffect("lingling.mp3");
}

void LumoButtonLayer::onNext(eng::MenuItem*) {
    onSetOff(nullptr);
    // Hidden at once, so a second tap during the 2.5 s wait cannot queue another screen change.
    onNextVisible(false);
    playEffect(kClick);
    endStep(this, [] {
        LumoScreenManager* router = LumoScreenManager::getInstance();
        // A screen outside the table (a test's own) ends on the map, as most steps do.
        const LumoScreen* screen = lumoScreen(router->currentScene);
        // The lookup runs when the wait is over, so it goes by the screen current at that moment.
        router->changeScene(screen ? screen->next : SCENE_MAP, true);
    });
}

void LumoButtonLayer::onLast(eng::MenuItem*) {
    onSetOff(nullptr);
    onNextVisible(false);
    onLastVisible(false);
    playEffect(kClick);
    endStep(this, [] {
        LumoScreenManager* router = LumoScreenManager::getInstance();
        const LumoScreen* screen = lumoScreen(router->currentScene);
        // A `last` of 0 means there is no screen to go back to: the balloons play and the child
        // stays.
        if (screen && screen->last != 0) router->changeScene(screen->last, true);
    });
}

// ---- touches --------------------------------------------------------------------------------

bool LumoButtonLayer::onTouchBegan(eng::Touch*, eng::Event*) {
    return isSetOn();
}

void LumoButtonLayer::onTouchEnded(eng::Touch*, eng::Event*) {
    onSetOff(nullptr);
}
