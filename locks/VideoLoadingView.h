// The wheel that blocks the screen while a rewarded video starts and plays: a modal popup with
// no buttons that only the video's close callback removes (by its name "video_loading"). Owned
// by the UI layer.
#pragma once

#include "locks/LumoPopupView.h"

class VideoLoadingView : public LumoPopupView {
public:
    static VideoLoadingView* create();
    /// The backdrop and "ministore/video_loading.png" turning once every 2 s at the centre.
    void onRun() override;
    /// Every touch is taken and ignored.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void onTouchEnded(eng::Touch*, eng::Event*) override {}
};
