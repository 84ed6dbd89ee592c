// Builds the one scene of the run and its six layers, after reading the saved state. Made once
// at launch by the application, kept for the run.
#pragma once

class LumoMain {
public:
    /// Search paths, the scene, the saved state, then the layers bottom to top. Main thread.
    void onRun();
};
