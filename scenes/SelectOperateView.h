// Keeper of the one select-and-transform frame of the compote bowl. For now a stand-in that holds
// no frame, so removing it does nothing; the frame itself comes with the compote screen. A
// singleton kept for the run.
#pragma once

class SelectOperateManager {
public:
    /// The singleton, made on first call. Main thread only.
    static SelectOperateManager* getInstance();

    /// Removes the current frame from its item, if there is one (there never is yet).
    void removeSelectOperate();
};
