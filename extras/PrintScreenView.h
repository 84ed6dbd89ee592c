// The screenshot popup, opened by the HUD's save button through the UI layer's banner-hiding
// add. For now a stand-in that takes no picture: a see-through backdrop that any tap closes,
// bringing the banner back if it was shown. Owned by the UI layer.
#pragma once

#include "framework/LumoBaseView.h"

class PrintScreenView : public LumoUIView {
public:
    /// Null when it cannot be built. Main thread only.
    static PrintScreenView* create();
    /// The backdrop "printscreen/printscreen_alpha_bg.png" over the window.
    void onRun() override;

    // ---- touches ---------------------------------------------------------------------------
    /// Takes every touch, before the screens and the HUD.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// Closes with LumoUiLayer::removeHideBannerUI.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;
};
