/*
 * Holds the trophy records and the queue of trophies whose popup is still to come. Winning a
 * trophy marks its record open, queues it and saves; the next screen change then asks
 * getIsNewOpenTrophy(), which puts up a popup for the front of the queue. The popup itself takes
 * that trophy off the queue while it is being built.
 */
#include "extras/TrophyManager.h"

#include <algorithm>
#include <memory>

#include "app/LumoLocalManager.h"
#include "engine/base/Log.h"
#include "extras/TrophyView.h"
#include "framework/LumoEffectLayer.h"

namespace {
std::unique_ptr<TrophyManager> g_trophies;
std::function<bool()> g_newOpenHook;

// Which trophy the three mini-games open together.
constexpr int kMiniGameTrophy = 6;
}  // namespace

// Position (0, 0) doubles as "never placed": the trophy room tests for it to decide whether to
// keep the layout's place.
TrophyManager::TrophyManager() {
    for (int id = 1; id <= kTrophyCount; ++id)
        trophies_.push_back({id, 0, 0, false});
}

TrophyManager* TrophyManager::getInstance() {
    if (!g_trophies) g_trophies.reset(new TrophyManager());
    return g_trophies.get();
}

void TrophyManager::resetForTest() {
    g_trophies.reset();
    g_newOpenHook = nullptr;
}

// The pointer leads into the vector, so it must not be kept across a change of the list, which
// getTrophyList() lets callers make.
TrophyRecord* TrophyManager::find(int id) {
    for (TrophyRecord& trophy : trophies_)
        if (trophy.id == id) return &trophy;
    return nullptr;
}

// With 3 waiting, adding 5 gives 3, 5; adding 3 again changes nothing; 0 then leaves 5. On an
// empty queue 0 does nothing.
void TrophyManager::setNewOpenTrophy(int id) {
    if (id == 0) {
        if (!newOpenTrophies_.empty()) newOpenTrophies_.pop_front();
    } else if (std::find(newOpenTrophies_.begin(), newOpenTrophies_.end(), id) ==
               newOpenTrophies_.end()) {
        newOpenTrophies_.push_back(id);
    }
}

void TrophyManager::onOpenTrophy(int id) {
    TrophyRecord* trophy = find(id);
    // Winning the same trophy again must not bring a second popup or another save.
    if (!trophy || trophy->open) return;
    trophy->open = true;
    setNewOpenTrophy(id);
    LumoLocalManager::getInstance()->onWriteLocal();
}

void TrophyManager::onMiniGameOver(int game) {
    if (game < 1 || game > static_cast<int>(miniGamesOver_.size())) {
        eng::logf("TrophyManager: mini-game %d is none of 1 to 3 (ignored)", game);
        return;
    }
    miniGamesOver_[game - 1] = true;
    if (std::all_of(miniGamesOver_.begin(), miniGamesOver_.end(), [](bool over) { return over; }))
        onOpenTrophy(kMiniGameTrophy);
}

bool TrophyManager::getIsNewOpenTrophy() {
    if (g_newOpenHook) return g_newOpenHook();
    if (getNewOpenTrophy() < 1) return false;
    LumoEffectLayer* effect = LumoEffectLayer::getInstance();
    TrophyOpenView* popup = effect ? TrophyOpenView::create() : nullptr;
    if (!popup) {
        // Holding every later screen change for a popup that cannot show would trap the child.
        eng::logf("TrophyManager: the popup of trophy %d cannot be built", getNewOpenTrophy());
        setNewOpenTrophy(0);
        return false;
    }
    // The queue is not advanced here, because TrophyOpenView::onRun() did that during create();
    // doing it twice would lose the popup of the next trophy.
    effect->addChild(popup);
    return true;
}

void TrophyManager::setNewOpenTrophyHookForTest(std::function<bool()> hook) {
    g_newOpenHook = std::move(hook);
}

TrophyRecord TrophyManager::getTrophy(int id) const {
    for (const TrophyRecord& trophy : trophies_)
        if (trophy.id == id) return trophy;
    return {id, 0, 0, false};
}

void TrophyManager::changeTrophyPosition(int id, int x, int y) {
    TrophyRecord* trophy = find(id);
    if (!trophy) return;
    trophy->x = x;
    trophy->y = y;
    LumoLocalManager::getInstance()->onWriteLocal();
}
