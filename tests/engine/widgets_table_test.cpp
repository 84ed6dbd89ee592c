/*
 * Feeds a table view from a data source whose sizes the tests choose, and checks which cells
 * exist, where they sit and what the source was asked for. The y axis points up but row 0 belongs
 * at the top, so a tall vertical table starts at its minimum offset and moves down its rows as the
 * offset rises to 0; a horizontal one starts at 0. Cells records how cells were obtained and Taps
 * which were tapped. The count of living cells shows whether dropped ones are freed, which can be
 * read only after a frame has run.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/widgets/TableView.h"
#include "engine_fixture.h"

namespace eng {
namespace {

using test::EngineTest;
using Indices = std::vector<std::size_t>;

// Id 0 throughout, so the calls play one finger.
void touch(TouchPhase phase, Vec2 at) {
    Director::getInstance()->getEventDispatcher()->dispatchTouch(phase, 0, at);
}

// Counts the cells alive, to see that a table does not hoard them.
class CountedCell : public TableViewCell {
public:
    // Shared by all tables, so it has to be back at 0 before the next one is measured.
    static inline int alive = 0;
    CountedCell() { ++alive; }
    ~CountedCell() override { --alive; }
};

// Offers the table a chance to reuse a cell first, and makes one when none is to be had or
// `dequeues` is off. `asked` logs the request either way, so its length grows in step with made +
// reused.
struct Cells : TableViewDataSource {
    std::size_t numberOfCells(TableView*) override { return sizes.size(); }
    Size cellSizeForIndex(TableView*, std::size_t i) override { return sizes[i]; }
    TableViewCell* cellAtIndex(TableView* table, std::size_t i) override {
        asked.push_back(i);
        if (TableViewCell* cell = dequeues ? table->dequeueCell() : nullptr) {
            ++reused;
            return cell;
        }
        ++made;
        return makeAutoreleased<CountedCell>();
    }

    std::vector<Size> sizes;
    bool dequeues = true;
    int made = 0, reused = 0;
    Indices asked;
};

// Keeps the index from the moment of the tap and not the cell, which may later be reused for
// another row.
struct Taps : TableViewDelegate {
    void cellTouched(TableView*, TableViewCell* cell) override { cells.push_back(cell->getIdx()); }
    void scrollViewDidScroll(ScrollView*) override {}
    Indices cells;
};

std::vector<Size> uniform(std::size_t n, Size size) {
    return std::vector<Size>(n, size);
}

// The indices of the cells in the table's container, in child order.
Indices live(TableView* table) {
    Indices out;
    // The cast relies on the container holding nothing but cells.
    for (Node* n : table->getContainer()->getChildren())
        out.push_back(static_cast<TableViewCell*>(n)->getIdx());
    return out;
}

class TableTest : public EngineTest {
protected:
    // Entering the scene loads the table.
    TableView* make(ScrollDirection direction, Size view, std::vector<Size> sizes) {
        // The sizes have to be in place before addChild(), because the load reads them.
        cells_.sizes = std::move(sizes);
        TableView* table = TableView::create(&cells_, view);
        table->setDirection(direction);
        table->setDelegate(&taps_);
        scene_->addChild(table);
        return table;
    }
    // A vertical 100 x 200 table of ten 40-point rows at the origin: row 1 is at y 120..160.
    TableView* makeRows() {
        // The contents are 400 high and start at offset -200. Row 1 sits at 400 - 2 * 40 = 320 in
        // them, hence at 120 in the view.
        return make(ScrollDirection::Vertical, {100, 200}, uniform(10, {100, 40}));
    }

    Cells cells_;
    Taps taps_;
};

// Ten rows of 40 make 400, so the minimum is 200 - 400 = -200, and the table starts there to show
// row 0. Ten columns of 50 give 300 - 500 = -200 too, but the start is 0. Contents shorter than
// the view cannot scroll, so both ends are 0.
TEST_F(TableTest, OffsetsAtTheEndsAndTheStart) {
    struct Case {
        const char* name;
        ScrollDirection direction;
        Size view;
        std::size_t count;
        Size cell;
        Vec2 min, start;
    } cases[] = {
        {"tall", ScrollDirection::Vertical, {100, 200}, 10, {100, 40}, {0, -200}, {0, -200}},
        {"short", ScrollDirection::Vertical, {100, 200}, 3, {100, 40}, {0, 0}, {0, 0}},
        {"wide", ScrollDirection::Horizontal, {300, 100}, 10, {50, 100}, {-200, 0}, {0, 0}},
        {"narrow", ScrollDirection::Horizontal, {300, 100}, 2, {50, 100}, {0, 0}, {0, 0}},
        {"empty", ScrollDirection::Vertical, {100, 200}, 0, {100, 40}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableView* table = make(c.direction, c.view, uniform(c.count, c.cell));
        EXPECT_EQ(table->minContainerOffset(), c.min);
        EXPECT_EQ(table->maxContainerOffset(), (Vec2{0, 0}));
        EXPECT_EQ(table->getContentOffset(), c.start);
        // An empty table has to answer with null.
        EXPECT_EQ(table->cellAtIndex(0) != nullptr, c.count > 0);
        table->removeFromParent();
    }
}

// Heights of 30, 50 and 40 stack down from 120, which gives origins 90, 40 and 0. The view covers
// 40..120 at the start and 0..80 at the end. Row 2 ends exactly at 40, so at first it only touches
// the edge and must not exist. The columns mirror this: the view covers 0..80, then 40..120, and
// column 2 begins at 80.
TEST_F(TableTest, CellsArePlacedTopDownOrLeftToRightAndOnlyWhileInView) {
    struct Case {
        const char* name;
        ScrollDirection direction;
        Size view;
        std::vector<Size> sizes;
        std::vector<Vec2> origins;
        Indices atStart, atEnd;
    } cases[] = {
        {"vertical",
         ScrollDirection::Vertical,
         {100, 80},
         {{100, 30}, {100, 50}, {100, 40}},
         {{0, 90}, {0, 40}, {0, 0}},
         {0, 1},
         {1, 2}},
        {"horizontal",
         ScrollDirection::Horizontal,
         {80, 40},
         {{30, 40}, {50, 40}, {40, 40}},
         {{0, 0}, {30, 0}, {80, 0}},
         {0, 1},
         {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableView* table = make(c.direction, c.view, c.sizes);
        // A failed ASSERT in here returns from the lambda and not from the test, so the code after
        // the call still runs.
        auto check = [&](const Indices& visible) {
            for (std::size_t i = 0; i < c.sizes.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "cell " << i);
                TableViewCell* cell = table->cellAtIndex(i);
                bool shown = std::find(visible.begin(), visible.end(), i) != visible.end();
                ASSERT_EQ(cell != nullptr, shown);
                if (!cell) continue;
                EXPECT_EQ(cell->getIdx(), i);
                EXPECT_EQ(cell->getPosition(), c.origins[i]);
                EXPECT_EQ(cell->getContentSize(), c.sizes[i]);
            }
            // The loop looks cells up by index; the count also catches children that no index
            // leads to.
            EXPECT_EQ(table->getContainer()->getChildrenCount(), visible.size());
        };
        check(c.atStart);
        // At the start the first cell sits against the view's top (left) edge.
        Rect first = table->cellAtIndex(0)->getBoundingBox();
        Vec2 offset = table->getContentOffset();
        // In numbers, 120 - 40 = 80 for the rows.
        if (c.direction == ScrollDirection::Vertical)
            EXPECT_EQ(first.getMaxY() + offset.y, c.view.height);
        else
            EXPECT_EQ(first.getMinX() + offset.x, 0);
        // Rows start at the minimum offset, so their far end is the maximum; for columns it is the
        // other way round.
        Vec2 end = c.direction == ScrollDirection::Vertical ? table->maxContainerOffset()
                                                            : table->minContainerOffset();
        table->setContentOffset(end);
        check(c.atEnd);
        table->removeFromParent();
    }
}

TEST_F(TableTest, ScrollingAHundredCellsKeepsFewCellsAndReusesThem) {
    for (bool dequeues : {true, false}) {
        SCOPED_TRACE(dequeues ? "dequeuing source" : "source that always makes new cells");
        // Clears the counters and the log of the previous pass. It also puts `dequeues` back to
        // true, so it has to come before the next line.
        cells_ = {};
        cells_.dequeues = dequeues;
        TableView* table = make(ScrollDirection::Vertical, {100, 200}, uniform(100, {100, 40}));
        // Starts at 200 - 4000 = -3800. A step of 7 does not divide the row height of 40, so the
        // view's edges cut the rows at many different places.
        for (float y = table->minContainerOffset().y; y <= 0; y += 7) {
            table->setContentOffset({0, y});
            // The rows that overlap the view, from the top of the 4000-point contents.
            float top = y + 4000 - 200;
            // With top at 7, floor(7 / 40) is 0 and ceil(207 / 40) is 6, so rows 0 to 5 overlap
            // the view; `last` is one past the end. With top at 0 it is 5, as row 5 only touches
            // the edge.
            auto first = static_cast<std::size_t>(std::floor(top / 40));
            auto last = static_cast<std::size_t>(std::ceil((top + 200) / 40));
            Indices rows = live(table);
            // Child order need not follow the index once cells come and go, so the rows are sorted
            // for the comparison.
            std::sort(rows.begin(), rows.end());
            Indices expected;
            for (std::size_t i = first; i < last; ++i)
                expected.push_back(i);
            ASSERT_EQ(rows, expected) << "offset " << y;
            for (std::size_t i : rows)
                ASSERT_EQ(table->cellAtIndex(i)->getPosition(), (Vec2{0, 4000 - 40.0f * (i + 1)}));
        }
        frames(1);  // drains what the table let go
        if (dequeues) {
            // At most 6 rows overlap the view, so 7 allows one spare. The 100 rows are each asked
            // for at least once, so 7 new cells leave 93 or more requests to reuse; 90 is a little
            // looser.
            EXPECT_LE(cells_.made, 7);
            EXPECT_GE(cells_.reused, 90);
        } else {
            EXPECT_EQ(cells_.reused, 0);
            // This pass makes at least a hundred cells, so a table that held on to them would be
            // far above 13.
            EXPECT_LE(CountedCell::alive, 13);
        }
        table->removeFromParent();
        frames(1);
        EXPECT_EQ(CountedCell::alive, 0);
    }
}

// The finger lands in the middle of row 1. The wobble strays 4.2 points at most and is still a
// tap. "drag and back" lifts where it began, but a touch that has once scrolled must not turn into
// a tap again.
TEST_F(TableTest, ATapReportsItsCellOnceAndAScrollNever) {
    struct Case {
        const char* name;
        std::vector<Vec2> moves;  // from (50, 140), on row 1
        bool cancel;
        Indices taps;
    } cases[] = {
        {"tap", {}, false, {1}},
        {"wobble", {{53, 143}, {48, 138}}, false, {1}},
        {"drag 30", {{50, 150}, {50, 160}, {50, 170}}, false, {}},
        {"drag and back", {{50, 170}, {50, 140}}, false, {}},
        {"cancel", {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableView* table = makeRows();
        taps_ = {};
        touch(TouchPhase::Began, {50, 140});
        // The cell is marked on Began, before it is known whether the touch will be a tap; the
        // mark has to be gone however the touch ends.
        ASSERT_NE(table->getTouchedCell(), nullptr);
        EXPECT_EQ(table->getTouchedCell()->getIdx(), 1u);
        for (Vec2 m : c.moves)
            touch(TouchPhase::Moved, m);
        touch(c.cancel ? TouchPhase::Cancelled : TouchPhase::Ended,
              c.moves.empty() ? Vec2{50, 140} : c.moves.back());
        EXPECT_EQ(taps_.cells, c.taps);
        EXPECT_EQ(table->getTouchedCell(), nullptr);
        table->removeFromParent();
    }
}

// An owner that takes the touches first and passes them on, pulling the touch away from the
// table on a sideways move, as a strip of icons does.
TEST_F(TableTest, AnOwnerCallingTheHandlersCanTakeATapAway) {
    for (bool pull : {false, true}) {
        SCOPED_TRACE(pull ? "pulled out" : "tapped");
        TableView* table = makeRows();
        taps_ = {};
        bool pulled = false;
        TouchListener* owner = TouchListener::create();
        // Without swallowing, the table's own listener would get the same touch and handle it a
        // second time.
        owner->setSwallowTouches(true);
        owner->onTouchBegan = [&](Touch* t, Event* e) { return table->touchBegan(t, e); };
        owner->onTouchMoved = [&](Touch* t, Event* e) {
            if (pulled) return;
            // The pull moves 30 points sideways and passes the limit; the tap moves 2 and is
            // handed on to the table.
            if (std::abs(t->getLocation().x - t->getStartLocation().x) > 20) {
                pulled = true;
                // The order matters: touchEnded() reports a cell that is still marked as a tap, so
                // the mark goes first. `pulled` then keeps the rest of the touch from a table that
                // has already seen its end.
                table->clearTouchedCell();
                table->touchEnded(t, e);
                return;
            }
            table->touchMoved(t, e);
        };
        owner->onTouchEnded = [&](Touch* t, Event* e) {
            if (!pulled) table->touchEnded(t, e);
        };
        // A priority of -1 puts the owner ahead of the table's own listener.
        director_->getEventDispatcher()->addListenerWithFixedPriority(owner, -1);

        touch(TouchPhase::Began, {50, 140});
        Vec2 end = pull ? Vec2{80, 141} : Vec2{52, 141};
        touch(TouchPhase::Moved, end);
        EXPECT_EQ(table->getTouchedCell() == nullptr, pull);
        touch(TouchPhase::Ended, end);
        EXPECT_EQ(taps_.cells, pull ? Indices{} : Indices{1});
        EXPECT_EQ(table->getContentOffset(), (Vec2{0, -200}));
        // The handlers refer to this pass's table and flag, so the listener has to go before those
        // do.
        director_->getEventDispatcher()->removeListener(owner);
        table->removeFromParent();
    }
}

// Row 2 begins 80 points below the top, so its offset is -200 + 80 = -120. Row 9 would need -200 +
// 360 = 160, which is past the end, and stops at 0.
TEST_F(TableTest, ScrollToCellPutsItAtTheTopAsFarAsTheEndsAllow) {
    struct Case {
        std::size_t index;
        float offset;
    } cases[] = {{0, -200}, {2, -120}, {9, 0}};
    TableView* table = makeRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.index);
        table->scrollToCell(c.index, false);
        EXPECT_EQ(table->getContentOffset().y, c.offset);
    }
    // Starts from 0, where the last case left the table, so there is a real distance to animate.
    table->scrollToCell(2, true);
    frames(9);
    EXPECT_EQ(table->getContentOffset().y, -120);
    TableViewCell* cell = table->cellAtIndex(2);
    ASSERT_NE(cell, nullptr);
    // The top of row 2 is at 400 - 80 = 320 in the contents, and 320 - 120 is the view's height.
    EXPECT_EQ(cell->getBoundingBox().getMaxY() - 120, 200);
}

TEST_F(TableTest, ReloadAndUpdateAskTheDataSourceAgain) {
    TableView* table = makeRows();
    // The first load filled the log, so it is emptied to leave only the requests made by the
    // updates.
    cells_.asked.clear();
    table->updateCellAtIndex(1);
    table->updateCellAtIndex(9);  // out of view: nothing to build
    EXPECT_EQ(cells_.asked, (Indices{1}));
    EXPECT_NE(table->cellAtIndex(1), nullptr);

    table->setContentOffset({0, -50});
    cells_.sizes = uniform(3, {100, 40});
    // Cleared after the scroll, which may have asked for cells itself.
    cells_.asked.clear();
    table->reloadData();
    // Three rows of 40 leave nothing to scroll, so the old offset of -50 cannot stay.
    EXPECT_EQ(table->getContentOffset(), (Vec2{0, 0}));
    EXPECT_EQ(cells_.asked, (Indices{0, 1, 2}));
    Indices rows = live(table);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (Indices{0, 1, 2}));
    // A short table still starts at the top of the view.
    EXPECT_EQ(table->cellAtIndex(0)->getPosition(), (Vec2{0, 160}));

    // A new direction lays the cells out again, along the other axis.
    cells_.sizes = uniform(3, {40, 200});
    // There is no reloadData() here: the change of direction has to pick up the new sizes by
    // itself.
    table->setDirection(ScrollDirection::Horizontal);
    EXPECT_EQ(table->cellAtIndex(1)->getPosition(), (Vec2{40, 0}));
}

// The two bad rows take no height, so row 2 ends up right under the view's top, at 200 - 40 = 160.
// The single log line names the first of them, slot 0.
TEST_F(TableTest, BadCellSizesCountAsZeroWithOneLogLine) {
    std::vector<std::string> lines;
    // Installed before make(), because the sizes are read while the table loads.
    LogSink previous = setLogSink([&lines](std::string_view l) { lines.emplace_back(l); });
    float nan = std::numeric_limits<float>::quiet_NaN();
    TableView* table =
        make(ScrollDirection::Vertical, {100, 200}, {{100, -5}, {100, nan}, {100, 40}});
    // Put back before the checks: the sink writes to the local `lines`, and a failed ASSERT would
    // otherwise leave the test with it still installed.
    setLogSink(std::move(previous));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("TableView"), std::string::npos);
    EXPECT_NE(lines[0].find("slot 0"), std::string::npos);
    ASSERT_NE(table->cellAtIndex(2), nullptr);
    EXPECT_EQ(table->cellAtIndex(2)->getPosition(), (Vec2{0, 160}));
}

}  // namespace
}  // namespace eng
