// The one place that switches screens (with the loading transition and the screens' ads), and
// the screen-fit scales every layout uses. A singleton kept for the run.
#pragma once

#include "framework/LumoBaseView.h"

namespace eng {
class Node;
}

/// Screen numbers; used by number.
enum CURRENTSCENE : int {
    SCENE_LOGO = 1,
    SCENE_HOME = 2,
    SCENE_MAP = 3,
    SCENE_PLAYGROUND = 4,
    SCENE_HAIYANGQIU = 5,
    SCENE_MUMA = 6,
    SCENE_SHADUI = 7,
    SCENE_SHUIGUO = 8,
    SCENE_YUNDONG = 9,
    SCENE_DRESS = 10,
    SCENE_SHOW = 11,
    SCENE_TROPHY = 12,
};

class LumoScreenManager {
public:
    /// The singleton. Main thread only.
    static LumoScreenManager* getInstance();
    /// Tests only: forgets the singleton; the next getInstance() makes a fresh one.
    static void resetForTest();

    // ---- switching -------------------------------------------------------------------------
    /// Switches to screen `scene`, with the 1.2 s transition when `withLoading` (the new view
    /// exists from 1.1 s on). A waiting new trophy holds the switch up (except for 12). A
    /// second call during a transition cancels the first. Numbers outside 1..12 build nothing.
    void changeScene(int scene, bool withLoading);
    /// Builds the view of the current scene and shows its ads; called by changeScene.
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

/// The transition between screens: a full-window picture on the effect layer; it preloads the
/// common sounds. Owned by the effect layer, removes itself.
class LoadingView : public LumoBaseView {
public:
    static LoadingView* create();
    void onRun() override;
};

/// The first screen: the logo, which asks for Home 0.5 s after it was built.
class LogoView : public LumoBaseView {
public:
    static LogoView* create();
    void onRun() override;
};
