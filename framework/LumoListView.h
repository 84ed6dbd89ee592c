// Scrolling icon lists: a strip of item icons in the engine's table view, scrolled by the finger,
// where a tap selects an icon and a pull (where allowed) drags it out. Locked icons open the
// unlock flow instead. The list slides in and out of the screen. Subclasses build the icons and
// decide per category whether pulling is allowed; icon subclasses apply their item in onClick.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/input/EventListener.h"
#include "engine/widgets/TableView.h"
#include "framework/LumoDropView.h"

namespace eng {
class Texture;
}

/// Which way a list scrolls; used by number. Any other value makes a horizontal table on which
/// no pull is recognised.
enum LIST_DIRECTION : int {
    LIST_VERTICAL = 1,    // scrolls up and down; a pull goes sideways
    LIST_HORIZONTAL = 2,  // scrolls sideways; a pull goes up or down
};

/// One icon of a list: a picture "icon" of an item, and what the lock system knows of it.
/// Retained by the list that shows it.
class LumoListIconView : public LumoDropView {
public:
    static LumoListIconView* create();

    // ---- picture and look ------------------------------------------------------------------
    /// Sprite of `file` as the child "icon" (or into an existing "icon"), centred; a new icon
    /// takes 1.28 x the picture's size and anchor (0.5, 0.5). Then the lock system may lock it.
    /// `texture` is unused (every caller passes null).
    void addFile(std::string file, eng::Texture* texture);
    /// Selected: grey and pulsing to 0.9 x its scale; not selected: white, still.
    void onClickEffect(bool selected);
    /// What choosing the icon does; nothing here.
    virtual void onClick() {}

    // ---- properties ------------------------------------------------------------------------
    virtual int getIconNum() const { return iconNum_; }
    virtual void setIconNum(int value) { iconNum_ = value; }
    virtual int getIconStyle() const { return iconStyle_; }
    virtual void setIconStyle(int value) { iconStyle_ = value; }
    /// The list that shows the icon (not owned; the list clears it when it goes).
    virtual eng::Node* getListView() const { return listView_; }
    virtual void setListView(eng::Node* value) { listView_ = value; }
    virtual std::string getFileName() const { return fileName_; }
    virtual void setFileName(std::string value) { fileName_ = std::move(value); }
    /// The name the lock system knows the icon by.
    virtual std::string getIconName() const { return iconName_; }
    virtual void setIconName(std::string value) { iconName_ = std::move(value); }
    virtual bool getIsLock() const { return isLock_; }
    virtual void setIsLock(bool value) { isLock_ = value; }

private:
    int iconNum_ = 0;
    int iconStyle_ = 0;
    eng::Node* listView_ = nullptr;
    std::string fileName_;
    std::string iconName_;
    bool isLock_ = false;
};

class LumoListView : public LumoDropView,
                     public eng::TableViewDataSource,
                     public eng::TableViewDelegate {
public:
    static LumoListView* create();

    // ---- contents --------------------------------------------------------------------------
    /// Replaces the icons (retaining the new ones, releasing the old) and rebuilds the table
    /// in the UI node's child "quyu". The subclass sets the UI node (a layout with "quyu" and
    /// "bg") before.
    void addIconView(std::vector<LumoListIconView*>* icons, int direction);
    /// Reloads the table and scrolls from its far end back to its first icons in 0.5 s.
    void onRunEndSlideStart();
    /// Slides the list home (visible) or out: down for a horizontal list, left for a vertical
    /// one with `side` 1, right otherwise. Nothing before addIconView.
    void onListVisible(bool visible, int side);
    /// Whether icons may be pulled out of the strip. False at first.
    virtual bool getIsDroped() const { return isDroped_; }
    virtual void setIsDroped(bool value) { isDroped_ = value; }

    /// The cell size of icon `index`: at least 100 along the table, the strip across it.
    eng::Size getIconSize(std::size_t index);
    const std::vector<LumoListIconView*>& getIcons() const { return icons_; }
    eng::TableView* getTableView() const { return table_; }
    LumoListIconView* getSelectedIcon() const { return selected_; }
    bool isDragging() const { return dragging_; }

    // ---- drag hooks ------------------------------------------------------------------------
    virtual void onDropListBegan(eng::Touch* touch);
    virtual void onDropListMoved(eng::Touch* touch);
    virtual void onDropListEnded(eng::Touch* touch);

    // ---- table -----------------------------------------------------------------------------
    virtual void scrollViewDidScroll(eng::ScrollView*) override {}
    virtual void scrollViewDidZoom(eng::ScrollView*) {}
    virtual eng::Size tableCellSizeForIndex(eng::TableView* table, std::size_t index);
    virtual eng::TableViewCell* tableCellAtIndex(eng::TableView* table, std::size_t index);
    virtual std::size_t numberOfCellsInTableView(eng::TableView* table);
    virtual void tableCellTouched(eng::TableView* table, eng::TableViewCell* cell);

    // ---- touches (fixed priority -1) -------------------------------------------------------
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void onTouchMoved(eng::Touch* touch, eng::Event* event) override;
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void onTouchCancelled(eng::Touch* touch, eng::Event* event) override;

    void onEnter() override;
    void onExit() override;

protected:
    ~LumoListView() override;

private:
    // The engine's table interfaces, forwarded to the virtuals above.
    std::size_t numberOfCells(eng::TableView* table) override;
    eng::Size cellSizeForIndex(eng::TableView* table, std::size_t index) override;
    eng::TableViewCell* cellAtIndex(eng::TableView* table, std::size_t index) override;
    void cellTouched(eng::TableView* table, eng::TableViewCell* cell) override;

    eng::TableView* table_ = nullptr;       // a child of "quyu", owned by it
    std::vector<LumoListIconView*> icons_;  // one reference each
    eng::Vec2 home_;
    eng::Vec2 touchStart_;
    bool dragging_ = false;
    int direction_ = LIST_HORIZONTAL;
    eng::RefPtr<eng::TouchListener> listener_;
    LumoListIconView* selected_ = nullptr;  // one of icons_
    bool isDroped_ = false;
};
