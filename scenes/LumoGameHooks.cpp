// The game's wiring: the one place that knows every floor. It fills the hooks through which the
// shell and the view framework reach the screens, rewards, mini-games and locks above them.
#include "app/LumoHooks.h"
#include "extras/CollectionManager.h"
#include "extras/CollectionView.h"
#include "extras/PrintScreenView.h"
#include "extras/TrophyManager.h"
#include "framework/LumoListView.h"
#include "locks/LockView.h"
#include "locks/LumoCoinManager.h"
#include "locks/LumoLockManager.h"
#include "minigames/MiniGameView.h"
#include "minigames/SelectGameView.h"
#include "scenes/MapManager.h"
#include "scenes/MoreGamesView.h"
#include "scenes/ScreenTable.h"
#include "scenes/StepEndView.h"

// Builds the hook set as a local and returns it by value. The screen table is fetched here at
// once; the lambdas do their work only when a hook is called. They capture nothing: a hook that
// needs a manager asks for the singleton again on each call, so no manager pointer is stored in
// the set. The creating hooks return their new view as a plain eng::Node*, which keeps the
// concrete view types out of the callers' sight.
LumoHooks lumoGameHooks() {
    LumoHooks hooks;
    hooks.router.screens = screenTable();
    hooks.router.getIsNewOpenTrophy = [] {
        return TrophyManager::getInstance()->getIsNewOpenTrophy();
    };

    // The spelled-out reference return type matters here and in the two hooks below: a lambda with
    // a deduced return type would hand out a copy of the list, and changes to it would miss the
    // manager.
    hooks.records.getMapList = []() -> std::vector<MapStepRecord>& {
        return MapManager::getInstance()->getMapList();
    };
    hooks.records.getCollectList = []() -> std::vector<CardRecord>& {
        return CollectionManager::getInstance()->getCollectList();
    };
    hooks.records.getTrophyList = []() -> std::vector<TrophyRecord>& {
        return TrophyManager::getInstance()->getTrophyList();
    };

    hooks.hud.createMoreGamesButton = []() -> eng::Node* { return MoreGamesBtnView::create(); };
    hooks.hud.createMiniGameButton = []() -> eng::Node* { return MiniGameView::create(); };
    hooks.hud.createPrintScreen = []() -> eng::Node* { return PrintScreenView::create(); };
    hooks.hud.createCollection = []() -> eng::Node* { return CollectionView::create(); };
    hooks.hud.createStepEnd = []() -> eng::Node* { return StepEndView::create(); };

    hooks.iconList.addIconLock = [](LumoListIconView* icon) {
        LumoLockManager::getInstance()->addIconLock(icon);
    };
    hooks.iconList.changeLockPng = [](LumoListIconView* icon) {
        // An icon without a child of that name, or with one that is no LockView, gives a null cast
        // and is left as it is.
        if (auto* badge = dynamic_cast<LockView*>(icon->getChildByName("lock_ad_buy")))
            badge->changeLockPng();
    };
    hooks.iconList.getIconIsLock = [](LumoListIconView* icon) {
        return LumoLockManager::getInstance()->getIconIsLock(icon);
    };
    hooks.iconList.onClickIconLock = [](LumoListIconView* icon) {
        LumoLockManager::getInstance()->onClickIconLock(icon);
    };
    hooks.iconList.onOpenCollect = [] { CollectionManager::getInstance()->onOpenCollect(); };

    hooks.video.changeLockIcon = [] { LumoLockManager::getInstance()->changeLockIcon(); };
    hooks.video.onRewardVideoClose = [] { LumoLockManager::getInstance()->onRewardVideoClose(); };

    hooks.coins.createSelectGame = []() -> eng::Node* { return SelectGameView::create(); };

    // These are static calls on the classes, so no instance is asked for here.
    hooks.resetForTest = [] {
        MapManager::resetForTest();
        CollectionManager::resetForTest();
        TrophyManager::resetForTest();
        LumoCoinManager::resetForTest();
        LumoLockManager::resetForTest();
        LumoPrintScreenManager::resetForTest();
    };
    return hooks;
}
