// Moves the state that survives a restart (coins, video counter, map steps, cards, trophies)
// between LumoData / the record lists and the settings store. A field-less singleton.
#pragma once

#include <string>
#include <utility>
#include <vector>

class LumoLocalManager {
public:
    /// The singleton. Main thread only.
    static LumoLocalManager* getInstance();

    // ---- persistence -----------------------------------------------------------------------
    /// Store to memory; missing keys read as 0 / false; map step 1 is always open; a negative
    /// coin count reads as 0 with one log line.
    void onReadLocal();
    /// Memory to store: every key, in one batch so that a kill leaves all or none. A device
    /// that cannot take it now keeps the save in the store's memory for its next save.
    void onWriteLocal();
    /// Every key a save writes with the value memory holds for it, in the order written
    /// (kSavedValueCount of them; flags as 0 / 1).
    std::vector<std::pair<std::string, int>> getSavedValues() const;
};
