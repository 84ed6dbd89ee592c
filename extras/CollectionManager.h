// The album's cards (kCardCount), which are open (persisted by LumoLocalManager), and the rule that
// opens them: every fifth item use of a run. A singleton made on first use and kept for the run.
#pragma once

#include <vector>

#include "app/LumoRecords.h"

class CollectionManager {
public:
    /// Item uses (taps on unlocked list icons) that earn the next card.
    static constexpr int kUsesPerCard = 5;

    /// The singleton; its list holds cards 1 to kCardCount, closed. Main thread only.
    static CollectionManager* getInstance();
    /// Tests only: the next getInstance() starts afresh.
    static void resetForTest();

    // ---- records ---------------------------------------------------------------------------
    /// A copy of card `id`, or (id, closed) when there is none.
    CardRecord getCollect(int id) const;
    /// The records in id order, for loading and saving.
    std::vector<CardRecord>& getCollectList() { return cards_; }

    // ---- earning cards ---------------------------------------------------------------------
    /// Called on every use of an unlocked icon. Every kUsesPerCard-th use of this run opens the
    /// lowest-numbered closed card, saves (LumoLocalManager::onWriteLocal) and presents it with
    /// a CollectCardView on the UI layer. With every card open it only counts.
    void onOpenCollect();
    /// Item uses counted since this instance was made (the run).
    int getOpenCollectCalls() const { return uses_; }

private:
    CollectionManager();
    std::vector<CardRecord> cards_;
    int uses_ = 0;
};
