// The fruit compote (screen 8): the child cuts each of three fruits twice along its dotted line
// with the knife, fills the plates, drags pieces into the bowl, decorates it and taps the tick;
// the photographed dish then stands on the table. Built by the router, owned by the main layer;
// the decoration list is its child.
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

/// The lists of the compote screen; used by number. Any other value makes an empty list.
enum MAKE_COMPOTE_LIST : int {
    COMPOTE_LIST_ZHUANGSHI = 1,  // the twelve decorations
};

/// The fruit type numbers, as LumoData keeps them while a fruit is cut.
enum COMPOTE_FRUIT : int {
    COMPOTE_APPLE = 1,
    COMPOTE_MANGO = 2,
    COMPOTE_STRAWBERRY = 4,
};

/// Which used-flag says what went into the bowl.
enum COMPOTE_USED : int {
    COMPOTE_USED_APPLE = 0,
    COMPOTE_USED_MANGO = 1,
    COMPOTE_USED_STRAWBERRY = 2,
    COMPOTE_USED_ZHUANGSHI = 3,
    COMPOTE_USED_KINDS = 4,
};

class MakeCompoteListView;

class MakeCompoteView : public SaveFaceView {
public:
    /// Null when it cannot be built. Main thread only.
    static MakeCompoteView* create();

    // ---- building --------------------------------------------------------------------------
    /// Loads "2_bj.csb" and "2.csb", adds the hidden decoration list, lays the screen out and
    /// starts the blinking.
    void onRun() override;
    /// The start state: fruits on the table, empty plates, board, bowl and tick at scale 0, the
    /// veil at opacity 1, the knife away at x 1500; takes the knife's and the fruits' homes.
    void onInItView();
    /// Every 2.1 s the mother or the baby, at random, closes the eyes for 0.1 s.
    void onEye();
    /// Fills the list with `list` (a MAKE_COMPOTE_LIST value) and slides it in.
    void onAddList(int list);
    /// The list last asked for (a MAKE_COMPOTE_LIST value); -1 before the bowl opens.
    int getCurrentList() const { return currentList_; }
    void setCurrentList(int list) { currentList_ = list; }

    // ---- cutting ---------------------------------------------------------------------------
    /// Opens the board for LumoData's fruit type: marks back at scale 0, the veil up, then the
    /// fruit is brought.
    void onAddTanChuKuang();
    /// One more pass: the whole fruit slides in, the marks grow one by one and the knife comes
    /// once the last mark is up.
    void onAddShuiGuo();
    /// The knife flies home with its sound; it can be taken once its shadow shows.
    void onAddDao();
    /// Cuts the mark under the knife's tip (the dragged copy's upper-left corner) if it is the
    /// next one; the marks of the second group follow those of the first.
    void onDecodeXuXian(eng::Touch* touch);

    // ---- touches ---------------------------------------------------------------------------
    /// First match wins: a fruit on the table (no popup open) opens the board; the ready knife
    /// or a piece on a filled plate is taken; a piece in the bowl gets the select frame; the
    /// tick finishes. Nothing once the dish is finished.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// The knife cuts; a piece over the bowl drops into it.
    void onTouchMoved(eng::Touch* touch, eng::Event* event) override;
    /// The knife lifted after mark N - 1 completes the cut; a piece in the bowl is photographed
    /// and an emptied plate refills; everything else flies home.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

    // ---- the bowl and the tick -------------------------------------------------------------
    /// Marks the kind `kind` (a COMPOTE_USED value) as put into the bowl.
    void setUsedFlag(int kind);
    /// Four flags: an apple, a mango, a strawberry piece, a decoration.
    const std::vector<bool>& getUsedFlags() const { return used_; }
    /// Once all four kinds are in and the tick is still small, it pulses for ever.
    void onDuiHaoReady();

    // ---- state -----------------------------------------------------------------------------
    /// The tag of the mark to cut next; 1 on every new pass.
    int getNextXuXian() const { return nextXuXian_; }
    /// Whether the first group of marks is cut through on this pass.
    bool getIsSecondGroup() const { return secondGroup_; }
    /// How often the fruit on the board was brought (1 or 2); 0 between fruits.
    int getCutPass() const { return cutPass_; }
    bool getIsDaoReady() const { return daoReady_; }
    /// False once the tick was tapped: the screen then declines every touch.
    bool getIsMaking() const { return making_; }
    /// Not owned: a child of the view.
    MakeCompoteListView* getListView() const { return list_; }
    /// The closed-eye overlay of the latest blink, or null before the first.
    eng::Node* getCurrentEye() const { return currentEye_; }

    /// The last screen built; null once it is gone. Not owned.
    static inline MakeCompoteView* MakeCompoteViewInstance = nullptr;

protected:
    ~MakeCompoteView() override;

private:
    /// The editor node at `path` under the UI node, or null; with `file` a miss is logged.
    eng::Node* find(const char* path, const char* file = nullptr) const;
    /// The fruit container on the board, the marks' groups and the plate of fruit `type`.
    eng::Node* boardFruit(int type) const;
    eng::Node* markGroup(int type, const char* group) const;
    eng::Node* plateInner(int type) const;
    /// Every mark of every fruit still and at scale 0, ready to be drawn again.
    void resetMarks();
    /// Reveals the pieces of the fruit just cut; the second pass then closes the board.
    void onCutThrough();
    /// After the second cut: the fruit leaves the table for its plate; with three plates full
    /// the bowl opens.
    void onPutOnPlate(int type);
    /// A piece dragged from a plate: dropped into the bowl on the way, or flown home.
    void onPieceMoved(eng::Touch* touch);
    void onPieceEnded(eng::Touch* touch);
    /// The tick was tapped: bowl away, the dish on the table, fireworks and Next.
    void onFinish();

    eng::Node* currentEye_ = nullptr;  // a "biyan" of the UI node
    eng::Vec2 daoHome_;
    eng::Vec2 fruitHome_[3];  // by fruit, in the order apple, mango, strawberry
    int nextXuXian_ = 1;
    bool secondGroup_ = false;
    int cutPass_ = 0;
    int markCount_ = 0;
    bool daoReady_ = false;
    bool making_ = true;
    int lastMark_ = 0;
    std::vector<bool> used_;
    MakeCompoteListView* list_ = nullptr;  // a child of the view
    int currentList_ = -1;
};

/// The decoration strip beside the bowl, on "frame_list.csb"; icons are tapped, never pulled.
class MakeCompoteListView : public LumoListView {
public:
    /// Null when it cannot be built. Main thread only.
    static MakeCompoteListView* create();

    /// Loads "frame_list.csb" (lower-right, full height scale) as the UI node.
    void onRun() override;
    /// Replaces the icons with those of `list` (a MAKE_COMPOTE_LIST value), slides the list in
    /// and plays the opening scroll.
    void onAddList(int list);
};

/// One decoration icon: choosing it flies the decoration into the bowl. Retained by its list.
class MakeCompoteListIconView : public LumoListIconView {
public:
    /// Null when it cannot be built. Main thread only.
    static MakeCompoteListIconView* create();

    /// Stores the decoration and flies it into the bowl with a sparkle (icon 0 only stores
    /// decoration 1); marks decorations as used and lets the tick pulse once all kinds are in.
    void onClick() override;
};
