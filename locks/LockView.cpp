/*
 * Draws a lock badge as a child picture chosen by the rewarded-video state, and keeps the badge
 * registered with the lock manager while it is in the scene.
 */
#include "locks/LockView.h"

#include "app/LumoSDKManager.h"
#include "locks/LumoLockManager.h"

LockView* LockView::create() {
    return eng::makeAutoreleased<LockView>();
}

void LockView::addLockPng() {
    const char* file = LumoSDKManager::isRewardVideoLoader() ? "lock_ad.png" : "lock_coin.png";
    if (eng::Sprite* picture = eng::Sprite::create(file)) {
        picture->setName("lock");
        picture->setPosition(0, 0);
        addChild(picture);
    }
    setName("lock_ad_buy");
}

void LockView::changeLockPng() {
    // addLockPng only adds, so without this the new picture would stack on the old one.
    removeChildByName("lock", true);
    addLockPng();
}

void LockView::onEnter() {
    LumoLockManager::getInstance()->addLockView(this);
    eng::Sprite::onEnter();
}

void LockView::onExit() {
    LumoLockManager::getInstance()->removeLockView(this);
    eng::Sprite::onExit();
}
