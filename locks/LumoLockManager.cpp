#include "locks/LumoLockManager.h"

#include "framework/LumoListView.h"

LumoLockManager* LumoLockManager::getInstance() {
    static LumoLockManager manager;
    return &manager;
}

void LumoLockManager::addIconLock(LumoListIconView*) {}

bool LumoLockManager::getIconIsLock(LumoListIconView* icon) {
    return icon && icon->getIsLock();
}

void LumoLockManager::onClickIconLock(LumoListIconView* icon) {
    ++clickCount_;
    lastClicked_ = icon;
}

void LumoLockManager::resetForTest() {
    clickCount_ = 0;
    lastClicked_ = nullptr;
}
