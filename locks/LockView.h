// The badge "lock_ad_buy" of a locked list icon: the video picture while a rewarded video is
// ready, the coin picture otherwise. Owned by its icon; on screen it is known to the lock
// manager, which refreshes it when the video state changes.
#pragma once

#include "engine/scene/Sprite.h"

class LockView : public eng::Sprite {
public:
    /// An empty badge; autoreleased, null if the sprite cannot be set up.
    static LockView* create();
    /// Adds the picture "lock" ("lock_ad.png" with a video ready, else "lock_coin.png") and
    /// names the badge "lock_ad_buy".
    void addLockPng();
    /// Replaces the picture to follow the current video state.
    void changeLockPng();

    void onEnter() override;
    void onExit() override;
};
