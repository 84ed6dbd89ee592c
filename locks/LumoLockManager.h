// Locked items of the icon lists: the table of locked icons (rebuilt at every start, so unlocks
// last one run), the badges on screen, and the two ways to open an item: a rewarded video when
// one is ready, else 10 coins through the offer popup. A singleton kept for the run.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"

class LockView;
class LumoListIconView;

/// One locked icon: its icon name and icon number.
struct LOCK_TYPE {
    std::string name;
    int index = 0;
};

class LumoLockManager {
public:
    /// The manager, with the full table on first call. Main thread only.
    static LumoLockManager* getInstance();
    /// Tests and shut-down: the full table again and no icon waiting for a video. The badges on
    /// screen stay known until they leave.
    static void resetForTest();

    // ---- the table -------------------------------------------------------------------------
    /// Appends the 63 entries: the even icons 2..12 of eight dress-up lists and the compote
    /// decorations, 2..18 of the mother's clothes.
    void onInitLock();
    const std::vector<LOCK_TYPE>& getLockList() const { return locks_; }

    // ---- icons of the lists ----------------------------------------------------------------
    /// An icon the table names gets its lock flag and a badge "lock_ad_buy".
    void addIconLock(LumoListIconView* icon);
    /// Whether the table names the icon (its name and number).
    bool getIconIsLock(LumoListIconView* icon) const;
    /// A locked icon was tapped: the video path when a video is ready, else the coin offer.
    void onClickIconLock(LumoListIconView* icon);
    /// Drops the icon's entry (if any), its lock flag and its badge.
    void removeIconLock(LumoListIconView* icon);

    // ---- rewarded video --------------------------------------------------------------------
    /// The video was closed: the wheel goes, and 0.2 s later the waiting icon opens.
    void onRewardVideoClose();
    /// 0.2 s from now every badge on screen shows the current video state.
    void changeLockIcon();

    // ---- badges (kept by the badges themselves between enter and exit) ----------------------
    void addLockView(LockView* badge) { badges_.push_back(badge); }
    void removeLockView(LockView* badge);
    const std::vector<LockView*>& getLockViews() const { return badges_; }

private:
    LumoLockManager() = default;
    /// The unlock that both paths end with: table, flag, badge, stars and chime, saved.
    void openIcon(LumoListIconView* icon);

    std::vector<LOCK_TYPE> locks_;
    std::vector<LockView*> badges_;  // not owned: each is removed on its exit
    // The icon waiting for its video, kept alive until the video is closed (LumoData holds the
    // same pointer, not owned, as the open lock).
    eng::RefPtr<LumoListIconView> waiting_;
};
