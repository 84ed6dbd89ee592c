#include "extras/TrophyManager.h"

#include <memory>

namespace {
std::unique_ptr<TrophyManager> g_trophies;
std::function<bool()> g_newOpenHook;
}  // namespace

TrophyManager::TrophyManager() {
    for (int id = 1; id <= 6; ++id)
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

bool TrophyManager::getIsNewOpenTrophy() {
    return g_newOpenHook ? g_newOpenHook() : false;
}

void TrophyManager::setNewOpenTrophyHookForTest(std::function<bool()> hook) {
    g_newOpenHook = std::move(hook);
}

TrophyRecord TrophyManager::getTrophy(int id) const {
    for (const TrophyRecord& trophy : trophies_)
        if (trophy.id == id) return trophy;
    return {id, 0, 0, false};
}
