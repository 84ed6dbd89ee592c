/*
 * Forwards each ad or page request to a static Java method by name and takes in the rewarded-video
 * callbacks. A rewarded video runs from showRewardVideo through Java to the callbacks, with the
 * music paused at its start and resumed at its close. The ready and banner flags live in LumoData,
 * so any code can read them without a call into Java.
 */
#include "app/LumoSDKManager.h"

#include "app/LumoData.h"
#include "app/LumoHooks.h"
#include "app/LumoSoundManager.h"
#include "engine/platform/JavaBridge.h"

namespace {
void request(const char* method) {
    eng::JavaBridge::getInstance().callStaticVoid(method, "()V");
}
}  // namespace

void LumoSDKManager::showBanner() {
    LumoData::getInstance()->setBannerVisible(true);
    request("showAdmobJNI");
}

void LumoSDKManager::hideBanner() {
    LumoData::getInstance()->setBannerVisible(false);
    request("hideAdmobJNI");
}

void LumoSDKManager::showCBInterstial() {
    request("showChartBoostJNI");
}

void LumoSDKManager::showAmobInterstial() {
    request("showAdmobInterstitialAdJNI");
}

void LumoSDKManager::showRewardVideo() {
    LumoSoundManager::getInstance()->onStopBgSoundAD();
    // Cleared before the request, so a success reported while the call runs is not overwritten.
    LumoData::getInstance()->setRewardVideoSuccess(false);
    request("showRewardVideoJNI");
}

void LumoSDKManager::showExit() {
    request("showExit");
}
void LumoSDKManager::showCommon() {
    request("showCommon");
}
void LumoSDKManager::onCommon() {
    request("onCommon");
}
void LumoSDKManager::onMore() {
    request("onMore");
}

bool LumoSDKManager::isRewardVideoLoader() {
    return LumoData::getInstance()->getRewardVideoSuccess();
}

void LumoSDKManager::onRewardVideoSuccess() {
    LumoData::getInstance()->setRewardVideoSuccess(true);
    lumoHooks().video.changeLockIcon();
}

void LumoSDKManager::onRewardVideoClose() {
    LumoSoundManager::getInstance()->onPlayBgSoundAD();
    lumoHooks().video.onRewardVideoClose();
}
