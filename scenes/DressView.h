// Dress-up (screen 10): a tool row per character opens the icon list of one item category, and
// the chosen item flies onto mother or baby; Next shows once all nine categories were used. The
// screen is owned by the main layer; its tool view and list are its children.
#pragma once

#include <vector>

#include "engine/base/Geometry.h"
#include "framework/LumoListView.h"
#include "scenes/SaveFaceView.h"

namespace eng {
class Event;
class Node;
class Touch;
}  // namespace eng

/// The item categories; used by number. Any other value makes an empty list.
enum DRESS_LIST : int {
    DRESS_MM_TOUFA = 1,
    DRESS_MM_YIFU = 2,
    DRESS_MM_XIEZI = 3,
    DRESS_MM_XIANGLIAN = 4,
    DRESS_MM_ERHUAN = 5,
    DRESS_BB_TOUFA = 6,
    DRESS_BB_YIFU = 7,
    DRESS_BB_XIEZI = 8,
    DRESS_BB_WANJU = 9,
};

class DressListView;

/// The screen: mother and baby in the saved look, the tool view and the icon list.
class DressView : public SaveFaceView {
public:
    /// Null when it cannot be built. Main thread only.
    static DressView* create();

    // ---- building --------------------------------------------------------------------------
    /// Loads "4_bj.csb" and "4.csb", restores the look (eight categories: not the toy), adds
    /// the tool view and the hidden list, and starts the blinking.
    void onRun() override;
    /// Fills the list with category `list` (a DRESS_LIST value) and slides it in.
    void onAddList(int list);
    /// Every 2.1 s the mother or the baby, at random, closes the eyes for 0.1 s.
    void onEye();

    // ---- touches ---------------------------------------------------------------------------
    /// The screen itself reacts to nothing.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;

    // ---- parts (not owned: children of the view) -------------------------------------------
    DressListView* getListView() const { return list_; }
    /// The closed-eye overlay of the latest blink, or null before the first.
    eng::Node* getCurrentEye() const { return currentEye_; }

    /// The last screen built; null once it is gone. Not owned.
    static inline DressView* DressViewInstance = nullptr;

protected:
    ~DressView() override;

private:
    eng::Node* currentEye_ = nullptr;  // a "biyan" of the UI node
    DressListView* list_ = nullptr;
};

/// The tool box "4_ui.csb": one row of category buttons per character and the mother/baby
/// switch. A child of the screen; it never claims a touch.
class DressToolView : public LumoBaseView {
public:
    static DressToolView* create();

    /// Mother's row in place, baby's out of sight, the switch to the baby pulsing.
    void onRun() override;
    /// A hit row button opens its list on the screen; a hit switch button changes rows while
    /// switching is allowed. Always false.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;

    // ---- state -----------------------------------------------------------------------------
    /// Cleared by a switch; set again at the end of every pulse of the switch button shown.
    bool getIsSwitch() const { return switchAllowed_; }
    /// Nine flags, one per category (by used-flag index), set once an item of it was chosen.
    const std::vector<bool>& getUsedFlags() const { return used_; }
    /// Marks the category `list` (a DRESS_LIST value) as used; nothing for other values.
    void setUsed(int list);
    /// Whether all nine categories were used.
    bool getAllUsed() const;

    /// The last tool view built; null once it is gone. Not owned.
    static inline DressToolView* DressToolViewInstance = nullptr;

protected:
    ~DressToolView() override;

private:
    /// Hands the rows to `to` ("mm" or "bb"): the other switch button shrinks away, this one
    /// pulses, the rows slide.
    void onSwitch(bool toBaby);

    bool switchAllowed_ = true;
    std::vector<bool> used_;
};

/// The icon list of one category at a time, on "frame_list_0.csb"; icons may be pulled out.
class DressListView : public LumoListView {
public:
    static DressListView* create();

    /// Loads "frame_list_0.csb" (lower-right, full height scale) as the UI node.
    void onRun() override;
    /// Replaces the icons with those of category `list`, slides the list in and plays the
    /// opening scroll. Pulling is allowed for the nine categories only.
    void onAddList(int list);
};

/// One item icon: choosing it stores the item in LumoData and puts it on (icon 0 takes the
/// category's item off). Retained by its list.
class DressListIconView : public LumoListIconView {
public:
    static DressListIconView* create();

    /// Puts the item on: flown from where the icon was let go (or from the icon), with a
    /// sparkle; icon 0 at once without either. Marks the category used and shows Next once all
    /// nine were used.
    void onClick() override;
};
