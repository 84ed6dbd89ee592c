// The base of the screens that show mother ("mm") and baby ("bb") as the child dressed them, or
// the compote dish: put-on operations that draw the current LumoData choice of a category onto
// its slot nodes (optionally after an icon flew there), and the dish photograph that LumoData
// keeps across screens.
#pragma once

#include <string>

#include "engine/base/Geometry.h"
#include "framework/LumoDropView.h"

class LumoListIconView;

class SaveFaceView : public LumoDropView {
public:
    // ---- put-on operations -----------------------------------------------------------------
    // Each takes (sparkle, icon, start): with a null icon the item goes on at once (with the
    // dress-up burst when `sparkle`); with an icon, a copy of it flies from `start` (world) to
    // the slot and the landing puts the item on with the burst. The number is read from
    // LumoData when the item goes on.
    void addDressUpTouFa(bool sparkle, LumoListIconView* icon, eng::Vec2 start);
    void addDressUpYiFu(bool sparkle, LumoListIconView* icon, eng::Vec2 start);
    void addDressUpXieZi(bool sparkle, LumoListIconView* icon, eng::Vec2 start);
    void addDressUpXiangLian(bool sparkle, LumoListIconView* icon, eng::Vec2 start);
    void addDressUpErHuan(bool sparkle, LumoListIconView* icon, eng::Vec2 start);
    void addDressUpBbTouFa(bool sparkle, LumoListIconView* icon, eng::Vec2 start);
    void addDressUpBbYiFu(bool sparkle, LumoListIconView* icon, eng::Vec2 start);
    void addDressUpBbXieZi(bool sparkle, LumoListIconView* icon, eng::Vec2 start);
    void addDressUpBbWanJu(bool sparkle, LumoListIconView* icon, eng::Vec2 start);
    /// One more decoration on the dish (they pile up), then the dish is photographed again.
    void addMakeCompoteZhuangShi(bool sparkle, LumoListIconView* icon, eng::Vec2 start);

    /// The look kept from earlier screens, at once and without sparkle: hair, necklace, shoes,
    /// earrings and clothes of the mother, hair, shoes and clothes of the baby. The toy is not
    /// restored: its slot keeps what the layout holds until a toy is chosen again.
    void addSavedLook();

    /// A spinning copy of the icon flies from `start` to `slot` in 0.6 s on the effect layer;
    /// on landing the operation of landing key `key` runs with the sparkle.
    void addListIcon(eng::Node* slot, LumoListIconView* icon, eng::Vec2 start, std::string key);

    // ---- the dish --------------------------------------------------------------------------
    /// Photographs "tanchu"/"pan3" into a new window-sized canvas that LumoData keeps (the old
    /// one is released); the canvas lives hidden in this view.
    void onSaveShuiGuo();
    /// Shows the kept canvas on "mn_panzi", filling it. Nothing without a canvas.
    void addSaveShuiGuo();
};
