/*
 * Takes the game from one screen to the next and computes the scales by which layouts fit the
 * window. changeScene clears what the old screen left, records the new number in currentScene and
 * reaches loadingCallBack, either within the same call or from a timed sequence run by the loading
 * view. loadingCallBack takes no argument: it looks up the row for currentScene and lets that row
 * decide the banner, the music or interstitial, and the view. The scale functions keep no state
 * and read the window size on each call.
 */
#include "app/LumoScreenManager.h"

#include <algorithm>

#include "app/LoadingView.h"
#include "app/LumoData.h"
#include "app/LumoHooks.h"
#include "app/LumoLayers.h"
#include "app/LumoSDKManager.h"
#include "app/LumoScreenTable.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/platform/Trace.h"
#include "engine/scene/Director.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"

namespace {
// Returns the pointer by reference so that getInstance and resetForTest can both assign the same
// static.
LumoScreenManager*& slot() {
    static LumoScreenManager* instance = nullptr;
    return instance;
}
eng::Size win() {
    return eng::Director::getInstance()->getWinSize();
}

void showInterstitial(LumoInterstitial ad) {
    switch (ad) {
        case LumoInterstitial::AdMob:
            LumoSDKManager::showAmobInterstial();
            break;
        case LumoInterstitial::Chartboost:
            LumoSDKManager::showCBInterstial();
            break;
        case LumoInterstitial::None:
            break;
    }
}

void emptyLayer(eng::Node* layer) {
    if (layer) layer->removeAllChildren(true);
}

// The recorded screen goes with the layer's children; a stale pointer would outlive it.
void emptyMainLayer() {
    if (LumoMainLayer* main = LumoMainLayer::getInstance()) {
        main->removeAllChildren(true);
        main->setUINode(nullptr);
    }
}
}  // namespace

LumoScreenManager* LumoScreenManager::getInstance() {
    if (!slot()) slot() = new LumoScreenManager();
    return slot();
}

void LumoScreenManager::resetForTest() {
    delete slot();
    slot() = nullptr;
}

// ---- switching --------------------------------------------------------------------------------

void LumoScreenManager::changeScene(int scene, bool withLoading) {
    const LumoScreen* row = lumoScreen(scene);
    // A number without a row is held up by a waiting trophy too. Returning here, before anything
    // is touched, leaves the old screen and currentScene as they were.
    if ((!row || row->trophyPopup) && lumoHooks().router.getIsNewOpenTrophy()) return;
    // Set before any building, because loadingCallBack reads the number from here, possibly 1.1 s
    // later.
    currentScene = scene;
    // What the screen left behind was reported once; how often it came is told now.
    eng::flushRepeatedLogs();
    eng::Trace::getInstance().emit("scene", {{"id", scene}});
    LumoSDKManager::hideBanner();
    if (LumoEffectLayer* effect = LumoEffectLayer::getInstance()) {
        effect->setIsScreenStar(false);
        effect->removeClickHead();
        effect->removeMoveHead();
        // This also removes the loading view of a transition still under way, and with it the
        // sequence that would have built the earlier screen.
        effect->removeAllChildren(true);
        effect->removeCricleHead();
    }
    LumoSoundManager::getInstance()->onStopAllEffect();
    if (!withLoading) {
        emptyMainLayer();
        emptyLayer(LumoBgLayer::getInstance());
        loadingCallBack();
        return;
    }
    LoadingView* loading = LoadingView::create();
    LumoEffectLayer* effect = LumoEffectLayer::getInstance();
    if (!loading || !effect) return;
    effect->addChild(loading, 200);
    // The steps fall at 0.3 s (layers emptied), 0.6 s (caches purged), 1.1 s (new view built) and
    // 1.2 s (loading view gone). The purge follows the emptying so that the old screen's nodes no
    // longer hold what it is meant to drop. The sequence runs on a child of the effect layer,
    // which none of these steps empties.
    loading->runAction(eng::Sequence::create({
        eng::Delay::create(0.3f),
        eng::CallFunc::create([] {
            emptyMainLayer();
            emptyLayer(LumoBgLayer::getInstance());
            emptyLayer(LumoUiLayer::getInstance());
        }),
        eng::Delay::create(0.3f),
        eng::CallFunc::create([] { eng::Director::getInstance()->purgeCachedData(); }),
        eng::Delay::create(0.5f),
        eng::CallFunc::create([] { LumoScreenManager::getInstance()->loadingCallBack(); }),
        eng::Delay::create(0.1f),
        eng::RemoveSelf::create(),
    }));
}

void LumoScreenManager::loadingCallBack() {
    if (LumoButtonLayer* hud = LumoButtonLayer::getInstance()) hud->changeScene();
    const LumoScreen* row = lumoScreen(currentScene);
    if (!row) return;
    if (row->banner) LumoSDKManager::showBanner();
    LumoData* data = LumoData::getInstance();
    // The flag has to be tested before it is set below; otherwise the first visit would show an
    // interstitial and the music would not start here.
    if (row->welcome && !data->getFirstHome())
        LumoSoundManager::getInstance()->onPlayBgSound("sound/bg.mp3");
    else
        showInterstitial(row->interstitial);
    if (row->welcome) {
        data->setFirstHome(true);
        if (LumoEffectLayer* effect = LumoEffectLayer::getInstance()) effect->setIsScreenStar(true);
    }
    // The HUD, ads and stars have already been handled by now, so a row that yields no view still
    // gets them; only the "screen" trace and the main layer's node are left out.
    eng::Node* view = row->create ? row->create() : nullptr;
    if (!view) return;
    eng::Trace::getInstance().emit("screen", {{"id", currentScene}});
    if (LumoMainLayer* main = LumoMainLayer::getInstance()) main->addUINode(view);
}

// ---- screen fit -------------------------------------------------------------------------------

float LumoScreenManager::getScreenFullScaleX() {
    return win().width / 1024.0f;
}
float LumoScreenManager::getScreenFullScaleY() {
    return win().height / 680.0f;
}
// The larger ratio makes the design cover the window, the smaller one keeps all of it inside. A
// 1280 x 720 window gives 1.25 across and about 1.06 down, so big is 1.25 and small about 1.06.
float LumoScreenManager::getScreenBigScale() {
    return std::max(getScreenFullScaleX(), getScreenFullScaleY());
}
float LumoScreenManager::getScreenSmallScale() {
    return std::min(getScreenFullScaleX(), getScreenFullScaleY());
}
float LumoScreenManager::getScreenFullScaleX680_1024() {
    return win().width / 680.0f;
}
float LumoScreenManager::getScreenFullScaleY680_1024() {
    return win().height / 1024.0f;
}
float LumoScreenManager::getScreenBigScale680_1024() {
    return std::max(getScreenFullScaleX680_1024(), getScreenFullScaleY680_1024());
}
float LumoScreenManager::getScreenSmallScale680_1024() {
    return std::min(getScreenFullScaleX680_1024(), getScreenFullScaleY680_1024());
}

// The walk includes the node itself: 0.5 under a parent at 0.8 gives 0.4. A null node gives 1.
float LumoScreenManager::getScreenNodeScaleX(eng::Node* node) {
    float scale = 1;
    for (eng::Node* n = node; n; n = n->getParent())
        scale *= n->getScaleX();
    return scale;
}

float LumoScreenManager::getScreenNodeScaleY(eng::Node* node) {
    float scale = 1;
    for (eng::Node* n = node; n; n = n->getParent())
        scale *= n->getScaleY();
    return scale;
}

// The walk starts at the parent, so a hidden node under visible ancestors still gives true, as
// does a null node or one without a parent.
bool LumoScreenManager::getScreenNodeVisible(eng::Node* node) {
    for (eng::Node* n = node ? node->getParent() : nullptr; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}
