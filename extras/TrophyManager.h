// The trophies (kTrophyCount): open or not and where the child put them (persisted by
// LumoLocalManager), the trophies waiting for their popups, and the run's record of mini-game
// endings. A singleton made
// on first use and kept for the run.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <vector>

#include "app/LumoRecords.h"

class TrophyManager {
public:
    /// The singleton; its list holds trophies 1 to kTrophyCount, closed at (0, 0). Main thread
    /// only.
    static TrophyManager* getInstance();
    /// Tests only: the next getInstance() starts afresh and the hook below is cleared.
    static void resetForTest();
    virtual ~TrophyManager() = default;

    // ---- newly opened trophies -------------------------------------------------------------
    // Trophies won while a popup is still to come wait in the order they were won; each gets
    // its own popup, one screen change after the other.
    /// The first trophy whose popup is still to come; 0 for none.
    int getNewOpenTrophy() const { return newOpenTrophies_.empty() ? 0 : newOpenTrophies_.front(); }
    /// `id` > 0 queues trophy `id` for its popup behind those waiting (once); 0: the first
    /// waiting one has had its popup and leaves the queue.
    void setNewOpenTrophy(int id);

    // ---- winning ---------------------------------------------------------------------------
    /// Opens trophy `id`, makes it the newly opened one and saves. Nothing for an unknown id or
    /// a trophy that is already open.
    void onOpenTrophy(int id);
    /// A mini-game (1 whack-a-mole, 2 fruit catching, 3 bottle) reached its game-over popup;
    /// once all three did in this run, the mini-games' trophy (6) opens. Other numbers are ignored.
    void onMiniGameOver(int game);

    // ---- screen changes --------------------------------------------------------------------
    /// Asked by the router at every screen change but to the trophy room: with a newly opened
    /// trophy, puts the trophy popup on the effect layer and answers true (the change is then
    /// dropped); otherwise false.
    bool getIsNewOpenTrophy();
    /// Tests only: answers getIsNewOpenTrophy instead (empty: the built-in answer).
    static void setNewOpenTrophyHookForTest(std::function<bool()> hook);

    // ---- records ---------------------------------------------------------------------------
    /// A copy of trophy `id`, or {id, 0, 0, closed} when there is none.
    TrophyRecord getTrophy(int id) const;
    /// Stores where trophy `id` stands in the room and saves; nothing for an unknown id.
    void changeTrophyPosition(int id, int x, int y);
    /// The records in id order, for loading and saving.
    std::vector<TrophyRecord>& getTrophyList() { return trophies_; }

private:
    TrophyManager();
    TrophyRecord* find(int id);

    std::deque<int> newOpenTrophies_;
    std::vector<TrophyRecord> trophies_;
    std::array<bool, 3> miniGamesOver_{};  // this run only, never saved
};
