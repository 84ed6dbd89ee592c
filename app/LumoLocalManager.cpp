/*
 * Copies the player's progress between memory and the settings store. Loading fills LumoData and
 * the records already in the hook's lists; it creates none, so the lists must hold their ids
 * beforehand. Saving first gathers a flat list of keys and integers, then writes it as one batch.
 * Both directions build record keys with the same helper, so a saved value is found again.
 */
#include "app/LumoLocalManager.h"

#include <string>

#include "app/LumoData.h"
#include "app/LumoHooks.h"
#include "engine/base/Log.h"
#include "engine/io/SettingsStore.h"

namespace {
// Joins the parts without a separator: "map", 3 and "_open" give "map3_open".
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
    const LumoRecordHooks& records = lumoHooks().records;
    const int coins = store.getInt("coin", 0);
    if (coins < 0) {
        // Nothing the game does makes a negative balance: the file was changed or damaged.
        eng::logf("settings file \"%s\": \"coin\" holds %d; reading it as 0",
                  store.getFilePath().c_str(), coins);
    }
    // The count is passed on as read, even when negative; adding 0 through lumoAddCoins is what
    // brings it into range.
    data->setCoinNum(lumoAddCoins(coins, 0));
    data->setRewardVideoStepNum(store.getInt("rewardVideoStepNum", 0));
    // Step 1 is settled before the store is asked, so a saved false for "map1_open" has no effect.
    for (MapStepRecord& step : records.getMapList())
        step.open = step.id == 1 || store.getBool(recordKey("map", step.id, "_open"), false);
    for (CardRecord& card : records.getCollectList())
        card.open = store.getBool(recordKey("collection", card.id, "_open"), false);
    for (TrophyRecord& trophy : records.getTrophyList()) {
        trophy.x = store.getInt(recordKey("trophy", trophy.id, "_x"), 0);
        trophy.y = store.getInt(recordKey("trophy", trophy.id, "_y"), 0);
        trophy.open = store.getBool(recordKey("trophy", trophy.id, "_open"), false);
    }
}

void LumoLocalManager::onWriteLocal() {
    eng::SettingsStore& store = eng::SettingsStore::getInstance();
    eng::SettingsStore::Batch batch(store);
    // Flags are written as integers here but read with getBool, so the store must accept that
    // pairing.
    for (const auto& [key, value] : getSavedValues())
        store.setInt(key, value);
    batch.commit();
}

// With full lists this gives 2 + 6 + 12 + 3 * 6 = 38 pairs. A key added here also needs its read
// in onReadLocal.
std::vector<std::pair<std::string, int>> LumoLocalManager::getSavedValues() const {
    LumoData* data = LumoData::getInstance();
    const LumoRecordHooks& records = lumoHooks().records;
    std::vector<std::pair<std::string, int>> values = {
        {"coin", data->getCoinNum()},
        {"rewardVideoStepNum", data->getRewardVideoStepNum()},
    };
    for (const MapStepRecord& step : records.getMapList())
        values.emplace_back(recordKey("map", step.id, "_open"), step.open);
    for (const CardRecord& card : records.getCollectList())
        values.emplace_back(recordKey("collection", card.id, "_open"), card.open);
    for (const TrophyRecord& trophy : records.getTrophyList()) {
        values.emplace_back(recordKey("trophy", trophy.id, "_x"), trophy.x);
        values.emplace_back(recordKey("trophy", trophy.id, "_y"), trophy.y);
        values.emplace_back(recordKey("trophy", trophy.id, "_open"), trophy.open);
    }
    return values;
}
