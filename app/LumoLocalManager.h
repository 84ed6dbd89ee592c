// Moves the state that survives a restart (coins, video counter, map steps, cards, trophies)
// between LumoData / the record lists and the settings store. A field-less singleton.
#pragma once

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
};
