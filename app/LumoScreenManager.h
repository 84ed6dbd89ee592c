// The one place that switches screens (with the loading transition and the screens' ads), and
// the screen-fit scales every layout uses. A singleton kept for the run.
#pragma once

namespace eng {
class Node;
}

class LumoScreenManager {
public:
    /// The singleton. Main thread only.
    static LumoScreenManager* getInstance();
    /// Tests only: forgets the singleton; the next getInstance() makes a fresh one.
    static void resetForTest();

    // ---- switching -------------------------------------------------------------------------
    /// Switches to screen `scene` (a CURRENTSCENE number, app/LumoScenes.h), with the 1.2 s
    /// transition when `withLoading` (the new view exists from 1.1 s on). A waiting new trophy
    /// holds the switch up, unless the screen's row says otherwise. A second call during a
    /// transition cancels the first. A number that is no row of the screen table builds nothing.
    void changeScene(int scene, bool withLoading);
    /// Builds the view of the current scene and shows its banner and interstitial, as its row
    /// says; called by changeScene.
    void loadingCallBack();

    /// The screen showing (or coming, during a transition); 0 before the first switch.
    int currentScene = 0;

    // ---- screen fit ------------------------------------------------------------------------
    // From the director's window size W x H against the design 1024 x 680 (or 680 x 1024).
    /// max / min of W / 1024 and H / 680.
    static float getScreenBigScale();
    static float getScreenSmallScale();
    /// W / 1024 and H / 680.
    static float getScreenFullScaleX();
    static float getScreenFullScaleY();
    /// The same against 680 x 1024.
    static float getScreenBigScale680_1024();
    static float getScreenSmallScale680_1024();
    static float getScreenFullScaleX680_1024();
    static float getScreenFullScaleY680_1024();
    /// The node's scale times that of every ancestor: its scale on screen.
    static float getScreenNodeScaleX(eng::Node* node);
    static float getScreenNodeScaleY(eng::Node* node);
    /// True when every ancestor is visible; the node's own visibility is not looked at.
    static bool getScreenNodeVisible(eng::Node* node);
};
