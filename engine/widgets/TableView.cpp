/*
 * Lays slots end to end along the scroll axis and keeps cells only for those that overlap the
 * view. A reload measures every slot into edges_ and sizes_; after that, each offset change
 * compares the view with those edges, moves departed cells to free_ and asks the data source for
 * the missing ones. Distances run from the top or left of the contents while node y grows upwards,
 * so vertical tables flip the axis when placing cells and reading touches. Data source callbacks
 * may call back into the table, so a running refresh puts off nested refreshes and reloads until
 * its pass is over.
 */
#include "engine/widgets/TableView.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/input/Touch.h"

namespace eng {

TableViewCell* TableViewCell::create() {
    return makeAutoreleased<TableViewCell>();
}

TableView* TableView::create(TableViewDataSource* source, Size viewSize) {
    return makeAutoreleased<TableView>(source, viewSize);
}

TableView::~TableView() = default;

bool TableView::init(TableViewDataSource* source, Size viewSize) {
    dataSource_ = source;
    if (!ScrollView::init(viewSize, nullptr)) return false;
    ScrollView::setDirection(ScrollDirection::Vertical);
    return true;
}

// ---- data ------------------------------------------------------------------------------------

void TableView::reloadData() {
    // Reloading now would rebuild the edges and cell lists that refreshOnce is walking.
    // refreshVisibleCells picks the flag up after the pass.
    if (refreshing_) {
        reloadAgain_ = true;
        return;
    }
    // Without this the refresh would keep cells whose index is still in view, with their old
    // contents, size and position.
    recycleAll();
    layoutSlots();
    loaded_ = true;
    Vec2 start = isHorizontal() ? Vec2{0, 0} : Vec2{0, minContainerOffset().y};
    setContentOffset(start);
    // Also when the offset did not change, which builds nothing by itself.
    refreshVisibleCells();
}

void TableView::layoutSlots() {
    std::size_t count = dataSource_ ? dataSource_->numberOfCells(this) : 0;
    // Running sum with one entry more than there are slots: heights 50, 30, 20 give 0, 50, 80,
    // 100. With no slots or no data source it is just 0, so edges_.back() stays valid.
    edges_.assign(1, 0.0f);
    sizes_.clear();
    edges_.reserve(count + 1);
    sizes_.reserve(count);
    bool horizontal = isHorizontal();
    bool reported = false;
    for (std::size_t i = 0; i < count; ++i) {
        Size size = dataSource_->cellSizeForIndex(this, i);
        // A reference into size, so a corrected extent also reaches sizes_.
        float& along = horizontal ? size.width : size.height;
        // Written as a negation because NaN fails every comparison. A NaN or negative extent would
        // break the ascending order that the binary searches on edges_ need.
        if (!(along >= 0)) {
            if (!reported)
                logf("TableView: data source gave slot %zu a negative or NaN size; using 0", i);
            reported = true;
            along = 0;
        }
        sizes_.push_back(size);
        edges_.push_back(edges_.back() + along);
    }
    Size view = getViewSize();
    float total = edges_.back();
    // At least the view, so that a short vertical table still starts at the view's top.
    setContainerSize(horizontal ? Size{std::max(total, view.width), view.height}
                                : Size{view.width, std::max(total, view.height)});
}

void TableView::updateCellAtIndex(std::size_t index) {
    // The recycled cell goes to the back of free_, so a data source that dequeues gets this same
    // cell to refill.
    if (TableViewCell* cell = cellAtIndex(index)) recycle(cell);
    refreshVisibleCells();
}

void TableView::scrollToCell(std::size_t index, bool animated) {
    if (!loaded_ || index + 1 >= edges_.size()) return;
    Vec2 lo = minContainerOffset();
    Vec2 hi = maxContainerOffset();
    Vec2 target = getContentOffset();
    if (isHorizontal()) {
        target.x = std::clamp(-edges_[index], lo.x, hi.x);
    } else {
        float height = getContainerSize().height;
        // Solves viewStart() for the offset. With contents 1000 high, a view of 300 and a slot
        // starting at 200, the target is 200 - 1000 + 300 = -500.
        target.y = std::clamp(edges_[index] - height + getViewSize().height, lo.y, hi.y);
    }
    setContentOffset(target, animated);
}

// ---- cells -----------------------------------------------------------------------------------

TableViewCell* TableView::cellAtIndex(std::size_t index) const {
    // Binary search, which holds only while used_ stays in ascending index order.
    auto it = std::lower_bound(
        used_.begin(), used_.end(), index,
        [](const RefPtr<TableViewCell>& c, std::size_t i) { return c->getIdx() < i; });
    return it != used_.end() && (*it)->getIdx() == index ? it->get() : nullptr;
}

TableViewCell* TableView::dequeueCell() {
    if (free_.empty()) return nullptr;
    TableViewCell* cell = free_.back().get();
    // free_ may hold the last reference, so the cell is handed to the autorelease pool before
    // pop_back drops that one.
    cell->retain();
    cell->autorelease();
    free_.pop_back();
    return cell;
}

void TableView::recycle(TableViewCell* cell) {
    // Erasing from used_ and leaving the parent could otherwise destroy the cell before it reaches
    // free_.
    RefPtr<TableViewCell> keep(cell);
    auto it = std::find(used_.begin(), used_.end(), keep);
    if (it == used_.end()) return;
    used_.erase(it);
    // The cell may soon show another slot, so a lift must not report it as tapped.
    if (touchedCell_ == keep) touchedCell_.reset();
    cell->idx_ = TableViewCell::kNoIndex;
    // No clean-up: a reused cell's actions and listeners come back with it.
    cell->removeFromParent(false);
    free_.push_back(keep);
}

void TableView::recycleAll() {
    // Iterates over a copy because recycle erases from used_.
    std::vector<RefPtr<TableViewCell>> cells = used_;
    for (const RefPtr<TableViewCell>& cell : cells)
        recycle(cell.get());
}

float TableView::viewStart() const {
    Vec2 offset = getContentOffset();
    if (isHorizontal()) return -offset.x;
    // The part of the contents above the view's top. With contents 1000 high and a view of 300,
    // offset -700 gives 0 and offset 0 gives 700.
    return offset.y + getContainerSize().height - getViewSize().height;
}

std::size_t TableView::slotAt(float along) const {
    if (edges_.size() < 2 || along < 0) return TableViewCell::kNoIndex;
    // Finds the first end edge beyond the point. With edges 0, 50, 80, a point at 50 belongs to
    // slot 1, and a slot of zero extent is never hit.
    auto it = std::upper_bound(edges_.begin() + 1, edges_.end(), along);
    if (it == edges_.end()) return TableViewCell::kNoIndex;
    return static_cast<std::size_t>(it - (edges_.begin() + 1));
}

Vec2 TableView::slotOrigin(std::size_t index) const {
    if (isHorizontal()) return {edges_[index], 0};
    // A cell is placed by its bottom edge, which is the slot's far edge: in contents 1000 high, a
    // first slot of 50 sits at y 950.
    return {0, getContainerSize().height - edges_[index + 1]};
}

void TableView::refreshVisibleCells() {
    if (!loaded_) return;
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    do {
        refreshAgain_ = false;
        refreshing_ = true;
        refreshOnce();
        // Cleared before the reload below, which would otherwise only defer itself again. That
        // reload ends in a refresh of its own, so a pending refreshAgain_ needs no separate pass.
        refreshing_ = false;
        if (reloadAgain_) {
            reloadAgain_ = false;
            reloadData();
            return;
        }
    } while (refreshAgain_);
}

void TableView::refreshOnce() {
    std::size_t count = sizes_.size();
    float start = viewStart();
    float end = start + (isHorizontal() ? getViewSize().width : getViewSize().height);
    // Slots that overlap [start, end); one that only touches an edge is out of view.
    auto first = static_cast<std::size_t>(
        std::upper_bound(edges_.begin() + 1, edges_.end(), start) - (edges_.begin() + 1));
    // Searches start edges only, leaving out the final edge, so last never exceeds count. With
    // edges 0, 50, 80, 100 and a view from 50 to 90, first is 1 and last is 3: slots 1 and 2.
    auto last = static_cast<std::size_t>(
        std::lower_bound(edges_.begin(), edges_.begin() + static_cast<std::ptrdiff_t>(count), end) -
        edges_.begin());
    // Collected first because recycle changes used_. Recycling before building lets the cells that
    // leave serve the slots that come in.
    std::vector<TableViewCell*> leaving;
    for (const RefPtr<TableViewCell>& cell : used_)
        if (cell->getIdx() < first || cell->getIdx() >= last) leaving.push_back(cell.get());
    for (TableViewCell* cell : leaving)
        recycle(cell);

    for (std::size_t i = first; i < last; ++i) {
        // Filled slots keep their cell. The data source is tested on each turn because its own
        // callback may clear it.
        if (cellAtIndex(i) || !dataSource_) continue;
        RefPtr<TableViewCell> cell(dataSource_->cellAtIndex(this, i));
        if (!cell) continue;
        // Taking such a cell would pull it from its present parent or list it in used_ under two
        // slots.
        if (cell->getParent() || cell->getIdx() != TableViewCell::kNoIndex) {
            logf("TableView: data source gave slot %zu a cell that is in use; slot left empty", i);
            continue;
        }
        // The data source may return a waiting cell it remembered instead of dequeuing it. Left in
        // free_, it could be handed out again while on screen.
        std::erase(free_, cell);
        cell->idx_ = i;
        cell->setContentSize(sizes_[i]);
        cell->setPosition(slotOrigin(i));
        // Scrolling back brings in lower indices, so appending would break the order cellAtIndex
        // relies on.
        auto at = std::upper_bound(
            used_.begin(), used_.end(), i,
            [](std::size_t idx, const RefPtr<TableViewCell>& c) { return idx < c->getIdx(); });
        used_.insert(at, cell);
        getContainer()->addChild(cell.get());
    }
    // A data source that never dequeues would otherwise pile up every cell it ever made.
    std::size_t keep = used_.size() + 1;
    // With 6 cells in use, up to 7 may wait; beyond that the longest waiting go first.
    if (free_.size() > keep)
        free_.erase(free_.begin(),
                    free_.begin() + static_cast<std::ptrdiff_t>(free_.size() - keep));
}

void TableView::onContentOffsetChanged() {
    refreshVisibleCells();
    ScrollView::onContentOffsetChanged();
}

// ---- overrides -------------------------------------------------------------------------------

void TableView::setDirection(ScrollDirection direction) {
    // A reload drops every cell and returns to the start, so setting the same value again must not
    // cause one.
    if (direction == getDirection()) return;
    ScrollView::setDirection(direction);
    if (loaded_) reloadData();
}

void TableView::setContentSize(Size size) {
    if (size == getContentSize()) return;
    ScrollView::setContentSize(size);
    if (loaded_) reloadData();
}

bool TableView::touchBegan(Touch* touch, Event* event) {
    if (!ScrollView::touchBegan(touch, event)) return false;
    touchedCell_.reset();
    if (loaded_) {
        Vec2 p = getContainer()->toNodeSpace(touch->getLocation());
        // Container y grows upwards and slots count from the top: y 950 in contents 1000 high is
        // 50 along.
        float along = isHorizontal() ? p.x : getContainerSize().height - p.y;
        std::size_t slot = slotAt(along);
        if (slot != TableViewCell::kNoIndex) touchedCell_ = cellAtIndex(slot);
    }
    return true;
}

void TableView::touchMoved(Touch* touch, Event* event) {
    ScrollView::touchMoved(touch, event);
    if (isTracking(touch) && isDragging()) touchedCell_.reset();
}

void TableView::touchEnded(Touch* touch, Event* event) {
    if (!isTracking(touch)) return;
    // A scroll has already cleared it.
    RefPtr<TableViewCell> tapped = touchedCell_;
    // Cleared before the base class and the delegate run, so neither finds a stale touched cell.
    // The local reference keeps the cell alive meanwhile.
    touchedCell_.reset();
    ScrollView::touchEnded(touch, event);
    auto* delegate = dynamic_cast<TableViewDelegate*>(getDelegate());
    // The index is checked again because a scroll or reload during the base call may have recycled
    // the cell.
    if (!tapped || !delegate || tapped->getIdx() == TableViewCell::kNoIndex) return;
    // The delegate may drop the last reference to this table.
    retain();
    autorelease();
    delegate->cellTouched(this, tapped.get());
}

void TableView::touchCancelled(Touch* touch, Event* event) {
    if (isTracking(touch)) touchedCell_.reset();
    ScrollView::touchCancelled(touch, event);
}

void TableView::onEnter() {
    ScrollView::onEnter();
    // Entering the scene again keeps the cells and the scroll position.
    if (!loaded_) reloadData();
}

}  // namespace eng
