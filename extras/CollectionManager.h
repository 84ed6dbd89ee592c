// The album's twelve cards and which are open (persisted by LumoLocalManager). A singleton made
// on first use and kept for the run.
#pragma once

#include <vector>

struct CardRecord {
    int id = 0;
    bool open = false;
};

class CollectionManager {
public:
    /// The singleton; its list holds cards 1 to 12, closed. Main thread only.
    static CollectionManager* getInstance();
    /// Tests only: the next getInstance() starts afresh.
    static void resetForTest();

    // ---- records ---------------------------------------------------------------------------
    /// A copy of card `id`, or (id, closed) when there is none.
    CardRecord getCollect(int id) const;
    /// The records in id order, for loading and saving.
    std::vector<CardRecord>& getCollectList() { return cards_; }
    /// Called on every use of an unlocked icon; changes nothing but a count for tests.
    void onOpenCollect() { ++openCollectCalls_; }
    /// How often onOpenCollect ran since this instance was made.
    int getOpenCollectCalls() const { return openCollectCalls_; }

private:
    CollectionManager();
    std::vector<CardRecord> cards_;
    int openCollectCalls_ = 0;
};
