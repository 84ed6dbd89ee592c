/*
 * Builds the step list once, in the constructor, and answers lookups by scanning that list for the
 * id, so nothing depends on an id matching its index.
 */
#include "scenes/MapManager.h"

#include <memory>

namespace {
std::unique_ptr<MapManager> g_map;
}

MapManager::MapManager() {
    for (int id = 1; id <= kMapStepCount; ++id)
        steps_.push_back({id, false});
}

MapManager* MapManager::getInstance() {
    if (!g_map) g_map.reset(new MapManager());
    return g_map.get();
}

void MapManager::resetForTest() {
    g_map.reset();
}

MapStepRecord MapManager::getMap(int id) const {
    for (const MapStepRecord& step : steps_)
        if (step.id == id) return step;
    return {id, false};
}
