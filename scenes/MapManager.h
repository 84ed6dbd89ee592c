// The map's steps and which of them are open (persisted by LumoLocalManager). A singleton made
// on first use and kept for the run.
#pragma once

#include <vector>

#include "app/LumoRecords.h"

class MapManager {
public:
    /// The singleton; its list holds steps 1 to kMapStepCount, closed. Main thread only.
    static MapManager* getInstance();
    /// Tests only: the next getInstance() starts afresh.
    static void resetForTest();
    virtual ~MapManager() = default;

    // ---- newly opened step -----------------------------------------------------------------
    virtual int getNewOpenMap() const { return newOpenMap_; }
    virtual void setNewOpenMap(int id) { newOpenMap_ = id; }

    // ---- records ---------------------------------------------------------------------------
    /// A copy of step `id`, or (id, closed) when there is none.
    MapStepRecord getMap(int id) const;
    /// The records in id order, for loading and saving.
    std::vector<MapStepRecord>& getMapList() { return steps_; }

private:
    MapManager();
    int newOpenMap_ = 0;
    std::vector<MapStepRecord> steps_;
};
