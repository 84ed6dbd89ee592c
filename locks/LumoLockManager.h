// Stand-in for the locks of the icon lists: the two calls the rewarded-video callbacks make.
// A singleton kept for the run; the real locks replace the bodies.
#pragma once

class LumoLockManager {
public:
    /// The singleton. Main thread only.
    static LumoLockManager* getInstance();
    /// Turns the lock badges on screen into their video form (nothing yet: no badges exist).
    void changeLockIcon() {}
    /// Opens the lock waiting for the video (nothing yet: no lock can wait).
    void onRewardVideoClose() {}
};
