// The six trophies: open or not and where the child put them (persisted by LumoLocalManager).
// A singleton made on first use and kept for the run.
#pragma once

#include <functional>
#include <vector>

struct TrophyRecord {
    int id = 0;
    int x = 0;
    int y = 0;
    bool open = false;
};

class TrophyManager {
public:
    /// The singleton; its list holds trophies 1 to 6, closed at (0, 0). Main thread only.
    static TrophyManager* getInstance();
    /// Tests only: the next getInstance() starts afresh and the hook below is cleared.
    static void resetForTest();
    virtual ~TrophyManager() = default;

    // ---- newly opened trophy ---------------------------------------------------------------
    virtual int getNewOpenTrophy() const { return newOpenTrophy_; }
    virtual void setNewOpenTrophy(int id) { newOpenTrophy_ = id; }

    // ---- screen changes --------------------------------------------------------------------
    /// Whether a new trophy waits to be shown, which holds up the next screen change. False
    /// until the trophy room exists, unless a test hook answers.
    bool getIsNewOpenTrophy();
    /// Tests only: answers getIsNewOpenTrophy instead (empty: the built-in answer).
    static void setNewOpenTrophyHookForTest(std::function<bool()> hook);

    // ---- records ---------------------------------------------------------------------------
    /// A copy of trophy `id`, or {id, 0, 0, closed} when there is none.
    TrophyRecord getTrophy(int id) const;
    /// The records in id order, for loading and saving.
    std::vector<TrophyRecord>& getTrophyList() { return trophies_; }

private:
    TrophyManager();
    int newOpenTrophy_ = 0;
    std::vector<TrophyRecord> trophies_;
};
