// A scroll view showing one row (or column) of cells from a data source. Cells exist only for
// the visible slots and are reused as they scroll out. Owned by its parent; it owns its cells.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/widgets/ScrollView.h"

namespace eng {

class TableView;

/// One slot of a table: a plain node that the data source fills. The table places it by its
/// position (keep the anchor at (0, 0)) and gives it the slot's size as content size.
class TableViewCell : public Node {
public:
    static constexpr std::size_t kNoIndex = SIZE_MAX;

    /// An empty cell. Autoreleased.
    static TableViewCell* create();
    const char* getTypeName() const override { return "TableViewCell"; }

    /// The index of the slot the cell shows; kNoIndex while it waits for reuse.
    std::size_t getIdx() const { return idx_; }

protected:
    ~TableViewCell() override = default;

private:
    friend class TableView;
    std::size_t idx_ = kNoIndex;
};

/// Where a table's cells come from. Main thread only.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    /// How many slots the table has.
    virtual std::size_t numberOfCells(TableView* table) = 0;
    /// The size of slot `index`, in points; along the table's axis it sets the slot's extent.
    /// A negative or NaN extent counts as 0 (one log line per reload).
    virtual Size cellSizeForIndex(TableView* table, std::size_t index) = 0;
    /// The cell for slot `index`: `table->dequeueCell()` refilled, or a new one. The table adds
    /// it to its container. Null leaves the slot empty.
    virtual TableViewCell* cellAtIndex(TableView* table, std::size_t index) = 0;
};

/// Told of taps on cells, and of scrolling like any scroll view delegate. Main thread only.
class TableViewDelegate : public ScrollViewDelegate {
public:
    /// A finger went down and up on `cell` without scrolling.
    virtual void cellTouched(TableView* table, TableViewCell* cell) = 0;
};

/// Vertical tables put slot 0 at the top, horizontal ones at the left. Direction Both lays out
/// vertically. The delegate (setDelegate) hears of taps when it is a TableViewDelegate.
class TableView : public ScrollView {
public:
    /// A vertical table of `viewSize` points over `source` (not owned: it must outlive the
    /// table or be replaced). Returns an autoreleased table.
    static TableView* create(TableViewDataSource* source, Size viewSize);
    /// What create() runs; false if the node cannot be set up.
    bool init(TableViewDataSource* source, Size viewSize);
    const char* getTypeName() const override { return "TableView"; }

    // ---- data ------------------------------------------------------------------------------
    /// Not owned. Takes effect at the next reloadData.
    TableViewDataSource* getDataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* source) { dataSource_ = source; }
    /// Asks the data source again for the count and the sizes, drops every cell, scrolls to the
    /// start (slot 0 in view) and builds the visible cells. Runs by itself when the table first
    /// enters the scene without one, and again after a change of direction or view size.
    void reloadData();
    /// Builds slot `index` afresh from the data source if it is in view; ignores other indices.
    void updateCellAtIndex(std::size_t index);
    /// Scrolls so that slot `index` starts at the view's top (left), as far as the ends allow.
    void scrollToCell(std::size_t index, bool animated);

    // ---- cells -----------------------------------------------------------------------------
    /// The cell showing slot `index`, or null when that slot is not in view. Owned by the
    /// table.
    TableViewCell* cellAtIndex(std::size_t index) const;
    /// A cell that scrolled out, for the data source to refill; null when none waits. The cell
    /// is autoreleased: return it from cellAtIndex or it goes at the end of the frame.
    TableViewCell* dequeueCell();
    /// The cell under the finger of the touch under way, set when it went down; cleared when the
    /// finger scrolls, lifts or is cancelled, or by clearTouchedCell (then the lift is no tap).
    TableViewCell* getTouchedCell() const { return touchedCell_.get(); }
    void clearTouchedCell() { touchedCell_.reset(); }

    // ---- overrides -------------------------------------------------------------------------
    void setDirection(ScrollDirection direction) override;
    void setContentSize(Size size) override;
    bool touchBegan(Touch* touch, Event* event) override;
    void touchMoved(Touch* touch, Event* event) override;
    /// A lift with a touched cell left reports the tap to the delegate, once.
    void touchEnded(Touch* touch, Event* event) override;
    void touchCancelled(Touch* touch, Event* event) override;
    void onEnter() override;

protected:
    ~TableView() override;
    void onContentOffsetChanged() override;

private:
    bool isHorizontal() const { return getDirection() == ScrollDirection::Horizontal; }
    void layoutSlots();
    void refreshVisibleCells();
    void refreshOnce();
    /// The slot at distance `along` from the start (top or left); kNoIndex past either end.
    std::size_t slotAt(float along) const;
    /// Distance from the start of the contents to the start of the view.
    float viewStart() const;
    Vec2 slotOrigin(std::size_t index) const;
    void recycle(TableViewCell* cell);
    void recycleAll();

    TableViewDataSource* dataSource_ = nullptr;  // not owned
    bool loaded_ = false;
    std::vector<float> edges_;  // slot i spans [edges_[i], edges_[i + 1]) from the start
    std::vector<Size> sizes_;
    std::vector<RefPtr<TableViewCell>> used_;  // in the container, by ascending index
    std::vector<RefPtr<TableViewCell>> free_;  // out of the container, oldest first
    RefPtr<TableViewCell> touchedCell_;

    // The data source runs inside a refresh and may scroll or reload; those wait for its end.
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    bool reloadAgain_ = false;
};

}  // namespace eng
