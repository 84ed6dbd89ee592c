#include "app/LumoLocalManager.h"

#include <string>

#include "app/LumoData.h"
#include "engine/base/Log.h"
#include "engine/io/SettingsStore.h"
#include "extras/CollectionManager.h"
#include "extras/TrophyManager.h"
#include "scenes/MapManager.h"

namespace {
std::string recordKey(const char* prefix, int id, const char* suffix) {
    return prefix + std::to_string(id) + suffix;
}
}  // namespace

LumoLocalManager* LumoLocalManager::getInstance() {
    static LumoLocalManager manager;
    return &manager;
}

void LumoLocalManager::onReadLocal() {
    eng::SettingsStore& store = eng::SettingsStore::getInstance();
    LumoData* data = LumoData::getInstance();
    const int coins = store.getInt("coin", 0);
    if (coins < 0) {
        // Nothing the game does makes a negative balance: the file was changed or damaged.
        eng::logf("settings file \"%s\": \"coin\" holds %d; reading it as 0",
                  store.getFilePath().c_str(), coins);
    }
    data->setCoinNum(lumoAddCoins(coins, 0));
    data->setRewardVideoStepNum(store.getInt("rewardVideoStepNum", 0));
    for (MapStepRecord& step : MapManager::getInstance()->getMapList())
        step.open = step.id == 1 || store.getBool(recordKey("map", step.id, "_open"), false);
    for (CardRecord& card : CollectionManager::getInstance()->getCollectList())
        card.open = store.getBool(recordKey("collection", card.id, "_open"), false);
    for (TrophyRecord& trophy : TrophyManager::getInstance()->getTrophyList()) {
        trophy.x = store.getInt(recordKey("trophy", trophy.id, "_x"), 0);
        trophy.y = store.getInt(recordKey("trophy", trophy.id, "_y"), 0);
        trophy.open = store.getBool(recordKey("trophy", trophy.id, "_open"), false);
    }
}

void LumoLocalManager::onWriteLocal() {
    eng::SettingsStore& store = eng::SettingsStore::getInstance();
    LumoData* data = LumoData::getInstance();
    eng::SettingsStore::Batch batch(store);
    store.setInt("coin", data->getCoinNum());
    store.setInt("rewardVideoStepNum", data->getRewardVideoStepNum());
    for (const MapStepRecord& step : MapManager::getInstance()->getMapList())
        store.setBool(recordKey("map", step.id, "_open"), step.open);
    for (const CardRecord& card : CollectionManager::getInstance()->getCollectList())
        store.setBool(recordKey("collection", card.id, "_open"), card.open);
    for (const TrophyRecord& trophy : TrophyManager::getInstance()->getTrophyList()) {
        store.setInt(recordKey("trophy", trophy.id, "_x"), trophy.x);
        store.setInt(recordKey("trophy", trophy.id, "_y"), trophy.y);
        store.setBool(recordKey("trophy", trophy.id, "_open"), trophy.open);
    }
    batch.commit();
}
