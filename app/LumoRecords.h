// The records LumoLocalManager persists, one per map step, card and trophy. Their lists belong
// to the map, collection and trophy managers; the shell reaches them through its hooks.
#pragma once

// How many of each the game has; their ids run from 1 to the count. Code, tests, benchmarks and
// the docs take them from here.
constexpr int kMapStepCount = 6;
constexpr int kCardCount = 12;
constexpr int kTrophyCount = 6;
/// The values one save writes: "coin" and "rewardVideoStepNum", each map step's and each card's
/// open flag, each trophy's x, y and open flag (LumoLocalManager::getSavedValues).
constexpr int kSavedValueCount = 2 + kMapStepCount + kCardCount + 3 * kTrophyCount;

struct MapStepRecord {
    int id = 0;
    bool open = false;
};

struct CardRecord {
    int id = 0;
    bool open = false;
};

struct TrophyRecord {
    int id = 0;
    int x = 0;  // in the trophy room's UI node; (0, 0): never placed
    int y = 0;
    bool open = false;
};
