// Stand-in for the lock badge "lock_ad_buy" that a locked list icon carries; the real badge
// picture comes with the locks. Owned by the icon it is added to.
#pragma once

#include "engine/scene/Sprite.h"

class LockView : public eng::Sprite {
public:
    /// An empty badge named "lock_ad_buy"; autoreleased, null if the sprite cannot be set up.
    static LockView* create();
    /// Makes the badge's picture follow the current video state (nothing yet).
    void changeLockPng() {}
};
