// The records LumoLocalManager persists, one per map step, card and trophy. Their lists belong
// to the map, collection and trophy managers; the shell reaches them through its hooks.
#pragma once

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
