// The card album popup, opened by the HUD's collect button. For now a stand-in: a dimmed screen
// with a face-down card that any tap closes; the album comes with the card collection. Owned by
// the UI layer.
#pragma once

#include "framework/LumoBaseView.h"

class CollectionView : public LumoBaseView {
public:
    /// Null when it cannot be built. Main thread only.
    static CollectionView* create();
    /// The grey backdrop and a placeholder panel.
    void onRun() override;

    // ---- touches ---------------------------------------------------------------------------
    /// Takes every touch while it shows, so nothing below reacts.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// Closes the popup.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;
};
