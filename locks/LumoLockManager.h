// Stand-in for the locks of the icon lists: what the lists and the rewarded-video callbacks ask.
// A singleton kept for the run; the real locks replace the bodies.
#pragma once

class LumoListIconView;

class LumoLockManager {
public:
    /// The singleton. Main thread only.
    static LumoLockManager* getInstance();

    // ---- icons of the lists ----------------------------------------------------------------
    /// Locks `icon` when the lock table names it (nothing yet: the table is empty).
    void addIconLock(LumoListIconView* icon);
    /// Whether `icon` is locked: its own lock flag until the table exists.
    bool getIconIsLock(LumoListIconView* icon);
    /// Starts the unlock of a tapped locked icon (not owned); for now only remembered.
    void onClickIconLock(LumoListIconView* icon);
    /// How often onClickIconLock ran, and the icon of the last call (null before; not owned,
    /// only for comparing).
    int getClickIconLockCount() const { return clickCount_; }
    LumoListIconView* getLastClickedLockIcon() const { return lastClicked_; }
    /// Tests only: forgets the recorded unlock requests.
    void resetForTest();

    // ---- rewarded video --------------------------------------------------------------------
    /// Turns the lock badges on screen into their video form (nothing yet: no badges exist).
    void changeLockIcon() {}
    /// Opens the lock waiting for the video (nothing yet: no lock can wait).
    void onRewardVideoClose() {}

private:
    int clickCount_ = 0;
    LumoListIconView* lastClicked_ = nullptr;
};
