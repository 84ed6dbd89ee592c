/*
 * Builds four singleton layers and the actions that run on them: the back key, swapping the screen
 * view, popups and mini-games. Popups and mini-games follow one pattern: adding one stores the
 * banner's state and hides a visible banner, and removing it shows the banner again if that stored
 * flag is set. The mini-game layer also switches the visibility of the five layers beneath it.
 * Both addParticle overloads end in lumoAddParticle, which the caller can also use with another
 * layer.
 */
#include "app/LumoLayers.h"

#include "app/LumoData.h"
#include "app/LumoSDKManager.h"
#include "app/LumoScreenManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Director.h"
#include "engine/widgets/ParticleSystem.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"

namespace {
// Each slot owns the reference that came from `new`; lumoLayerReset releases it and nulls the
// slot, so a layer still held elsewhere outlives its slot.
LumoBgLayer* g_bg = nullptr;
LumoMainLayer* g_main = nullptr;
LumoUiLayer* g_ui = nullptr;
LumoMiniGameLayer* g_miniGame = nullptr;
}  // namespace

// ---- background -------------------------------------------------------------------------------

LumoBgLayer* LumoBgLayer::getInstance() {
    return lumoLayerInstance(g_bg, "bg");
}
void LumoBgLayer::resetForTest() {
    lumoLayerReset(g_bg);
}

void LumoBgLayer::onEnter() {
    eng::Layer::onEnter();
    // The layer can enter more than once. With a second listener registered, one back press would
    // run the handler twice: showCommon, then showExit straight after.
    if (keyListener_ && keyListener_->isRegistered()) return;
    keyListener_ = eng::RefPtr<eng::KeyListener>(eng::KeyListener::create());
    keyListener_->onKeyReleased = [this](int keyCode, eng::Event* event) {
        onKeyReleased(keyCode, event);
    };
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(
        keyListener_.get(), this);
}

void LumoBgLayer::onKeyReleased(int keyCode, eng::Event*) {
    if (keyCode != eng::kKeyBack) return;
    LumoData* data = LumoData::getInstance();
    // The flag is set on the first press and not cleared here, so a later press that still finds
    // it true goes to showExit.
    if (!data->getIsCommon()) {
        data->setIsCommon(true);
        LumoSDKManager::showCommon();
    } else {
        LumoSDKManager::showExit();
    }
}

// ---- main -------------------------------------------------------------------------------------

LumoMainLayer* LumoMainLayer::getInstance() {
    return lumoLayerInstance(g_main, "main");
}
void LumoMainLayer::resetForTest() {
    lumoLayerReset(g_main);
}

void LumoMainLayer::addUINode(eng::Node* view) {
    if (!view) return;
    addChild(view);
    // Only a bare pointer is stored; being a child of this layer is what keeps the view alive.
    setUINode(view);
}

// ---- popups -----------------------------------------------------------------------------------

LumoUiLayer* LumoUiLayer::getInstance() {
    return lumoLayerInstance(g_ui, "ui");
}
void LumoUiLayer::resetForTest() {
    lumoLayerReset(g_ui);
}

void LumoUiLayer::addHideBannerUI(eng::Node* popup) {
    addChild(popup);
    // One flag serves the whole layer and is overwritten by each add, so every add needs its
    // matching remove.
    bannerWasVisible_ = LumoData::getInstance()->getBannerVisible();
    if (bannerWasVisible_) LumoSDKManager::hideBanner();
}

void LumoUiLayer::removeHideBannerUI(eng::Node* popup) {
    removeChild(popup, true);
    if (bannerWasVisible_) LumoSDKManager::showBanner();
}

// ---- mini-game --------------------------------------------------------------------------------

LumoMiniGameLayer* LumoMiniGameLayer::getInstance() {
    return lumoLayerInstance(g_miniGame, "minigame");
}
void LumoMiniGameLayer::resetForTest() {
    lumoLayerReset(g_miniGame);
}

void LumoMiniGameLayer::setLowerLayersVisible(bool visible) {
    eng::Node* lower[] = {LumoBgLayer::getInstance(), LumoMainLayer::getInstance(),
                          LumoButtonLayer::getInstance(), LumoUiLayer::getInstance(),
                          LumoEffectLayer::getInstance()};
    // getInstance() gives null for a layer whose init failed, hence the check in the loop.
    for (eng::Node* layer : lower)
        if (layer) layer->setVisible(visible);
}

void LumoMiniGameLayer::addMiniGame(eng::Node* game) {
    // Read before hideBanner() is called, so the flag describes the banner as it was before the
    // game.
    bannerWasVisible_ = LumoData::getInstance()->getBannerVisible();
    if (bannerWasVisible_) LumoSDKManager::hideBanner();
    setLowerLayersVisible(false);
    addChild(game);
}

void LumoMiniGameLayer::removeMiniGame(eng::Node* game) {
    if (bannerWasVisible_) LumoSDKManager::showBanner();
    setLowerLayersVisible(true);
    removeChild(game, true);
    // The game's bursts live on this layer, the top one: left behind they would play over the
    // screens that follow.
    removeAllChildren(true);
}

void LumoMiniGameLayer::replaceMiniGame(eng::Node* finished, eng::Node* game) {
    // Going through removeMiniGame and addMiniGame instead would show the lower layers in between
    // and store the banner state anew. A null `finished` just adds `game`.
    if (finished) removeChild(finished, true);
    addChild(game);
}

void LumoMiniGameLayer::addParticle(const char* file, eng::Vec2 pos) {
    lumoAddParticle(this, file, pos);
}

void LumoMiniGameLayer::addParticle(const char* file, eng::Node* at) {
    if (at) lumoAddParticle(this, file, at->getWorldPosition());
}

// ---- shared -----------------------------------------------------------------------------------

void lumoAddParticle(eng::Node* layer, const char* file, eng::Vec2 pos) {
    eng::ParticleSystem* particle = eng::ParticleSystem::create(file);
    if (!particle) return;
    // A finished burst goes by itself, so a long stay on one screen does not pile them up.
    particle->setAutoRemoveOnFinish(true);
    particle->setPosition(pos);
    particle->setScale(LumoScreenManager::getScreenSmallScale());
    layer->addChild(particle);
}
