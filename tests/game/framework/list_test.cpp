// Icon lists driven by touches as a child uses them: scrolling, tapping, pulling icons out,
// locked icons, cell sizes, sliding in and out, and who holds the icons.
#include <cmath>
#include <string>
#include <vector>

#include "app/LumoLayers.h"
#include "app/LumoScreenManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Menu.h"
#include "extras/CollectionManager.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoListView.h"
#include "framework/LumoReaderManager.h"
#include "locks/LumoLockManager.h"
#include "lumo_fixture.h"

namespace lumo::test {
namespace {

// An icon that records its clicks and whether the list's copy was hidden at the time.
class TestIcon : public LumoListIconView {
public:
    // Only the autorelease pool holds a new icon, so a list must take hold of it before the pool
    // is drained, or `destroyed` goes up.
    static TestIcon* create() { return eng::makeAutoreleased<TestIcon>(); }
    ~TestIcon() override { ++destroyed; }
    // Relies on fill having called setListView, because the list is used straight away. A plain
    // tap has no copy, so copyHiddenAtClick comes out false; it turns true when a pull is released
    // and its copy is already hidden. A later click overwrites the answer.
    void onClick() override {
        ++clicks;
        auto* list = static_cast<LumoListView*>(getListView());
        copyHiddenAtClick = list->getDropingView() && !list->getDropingView()->isVisible();
    }
    int clicks = 0;
    bool copyHiddenAtClick = false;
    static inline int destroyed = 0;
};

// A list on a given frame: a layout file, or (empty name) a horizontal strip along the bottom.
class TestList : public LumoListView {
public:
    static TestList* create(const std::string& layout) {
        TestList* list = eng::makeAutoreleased<TestList>();
        eng::Node* ui = layout.empty() ? bottomStrip()
                                       : LumoReaderManager::getNodeFromStudio(
                                             layout, ALIGN_RIGHT_BOTTOM, SCALE_FULL_Y);
        list->setUINode(ui);
        list->addChild(ui);
        return list;
    }
    // Can be called again on a filled list: the new icons then replace the old ones. The vector is
    // local, so the list has to keep the icons themselves and not the pointer to the vector.
    void fill(int count, int direction) {
        std::vector<LumoListIconView*> icons;
        for (int i = 0; i < count; ++i) {
            TestIcon* icon = TestIcon::create();
            icon->setIconNum(i);
            icon->setIconName("test_icon");
            icon->setListView(this);
            icon->addFile("mn_4/mn_ui/mm/mn_toufa_ui" + std::to_string(i % 11) + ".png", nullptr);
            icons.push_back(icon);
        }
        addIconView(&icons, direction);
    }
    TestIcon* icon(std::size_t i) const { return static_cast<TestIcon*>(getIcons().at(i)); }

private:
    // Built in design units and scaled as a whole. 62 + 900 leaves another 62 of the 1024 free on
    // the right, so the strip is centred; at a scale of 1.5 its height of 130 becomes 195 in the
    // window.
    static eng::Node* bottomStrip() {
        eng::Node* ui = eng::Node::create();
        ui->setContentSize({1024, 680});
        ui->setScale(LumoScreenManager::getScreenFullScaleY());
        // Both parts get the same box. The tests read "quyu" for the strip's size and "bg" for the
        // distance a list slides when it is hidden.
        for (const char* name : {"bg", "quyu"}) {
            eng::Node* part = eng::Node::create();
            part->setName(name);
            part->setPosition(62, 0);
            part->setContentSize({900, 130});
            ui->addChild(part);
        }
        return ui;
    }
};

// A screen view drawn above the list that claims every touch it is offered.
class Screen : public LumoBaseView {
public:
    static Screen* create() { return eng::makeAutoreleased<Screen>(); }
    bool onTouchBegan(eng::Touch*, eng::Event*) override { return ++began, true; }
    int began = 0;
};

constexpr const char* kVertical = "frame_list_0.csb";
constexpr const char* kHorizontal = "";

class Lists : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        // Not the design size, so that every distance and scale of the list is really scaled.
        director_->setWinSize({1224, 1020});
        // Read after the resize, because the scale belongs to the window the lists are built for.
        s_ = LumoScreenManager::getScreenFullScaleY();
        TestIcon::destroyed = 0;
        scene_ = eng::Scene::create();
        director_->runWithScene(scene_);
        scene_->addChild(LumoEffectLayer::getInstance(), 10);
    }

    // The icons go in before the list joins the scene, and one frame passes before it is handed
    // out, so callers can ask for icon positions at once. Pulling is switched on; a test that
    // wants it off calls setIsDroped again.
    TestList* makeList(const char* layout, int direction, int count = 8) {
        TestList* list = TestList::create(layout);
        list->fill(count, direction);
        list->setIsDroped(true);
        scene_->addChild(list);
        frames(1);
        return list;
    }
    // Down on `at`, along the strip by `along` (scrolling it), then across it by `across`.
    void pull(eng::Vec2 at, eng::Vec2 along, eng::Vec2 across) {
        // The finger is still down on return, so the caller has to send Ended. The frame between
        // the two moves separates the scroll from the turn across the strip.
        touch(eng::TouchPhase::Began, at);
        touch(eng::TouchPhase::Moved, at + along);
        frames(1);
        touch(eng::TouchPhase::Moved, at + along + across);
    }
    static eng::Node* copyOnEffectLayer() {
        return LumoEffectLayer::getInstance()->getChildByName("drop_view");
    }
    // Unlocks started: each tap on a locked icon offers it for coins on the popup layer.
    static int lockRequests() {
        // Counts whatever hangs on the popup layer, so the number means requests only if the layer
        // was empty before.
        return static_cast<int>(LumoUiLayer::getInstance()->getChildrenCount());
    }
    static int collects() { return CollectionManager::getInstance()->getOpenCollectCalls(); }

    eng::Scene* scene_ = nullptr;
    float s_ = 1;
};

// The limit is strict: at a scale of 1.5 it lies at 90, so 60 units across (90) do not pull and
// 60.5 (90.75) do, to either side. Even 200 units along the strip do not pull, and with direction
// 3 neither do 200 across.
TEST_F(Lists, PullStartsOnlyPastSixtyTimesTheScaleAcrossTheStripEvenAfterScrolling) {
    struct Case {
        const char* layout;
        int direction;
        eng::Vec2 along;   // scrolls first
        eng::Vec2 across;  // in units of the list's scale
        bool pulled;
    };
    const Case cases[] = {
        {kVertical, LIST_VERTICAL, {0, 40}, {-59, 0}, false},
        {kVertical, LIST_VERTICAL, {0, 40}, {-60, 0}, false},
        {kVertical, LIST_VERTICAL, {0, 40}, {-60.5f, 0}, true},
        {kVertical, LIST_VERTICAL, {0, -40}, {61, 0}, true},
        {kVertical, LIST_VERTICAL, {0, 0}, {0, 200}, false},
        {kHorizontal, LIST_HORIZONTAL, {-40, 0}, {0, 59}, false},
        {kHorizontal, LIST_HORIZONTAL, {-40, 0}, {0, -60}, false},
        {kHorizontal, LIST_HORIZONTAL, {-40, 0}, {0, 60.5f}, true},
        {kHorizontal, LIST_HORIZONTAL, {40, 0}, {0, -61}, true},
        {kHorizontal, LIST_HORIZONTAL, {0, 0}, {-200, 0}, false},
        {kHorizontal, 3, {-40, 0}, {0, 200}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.direction << " across " << c.across.x << "," << c.across.y);
        TestList* list = makeList(c.layout, c.direction);
        TestIcon* icon = list->icon(1);
        eng::Vec2 offset = list->getTableView()->getContentOffset();
        eng::Vec2 at = icon->getWorldPosition();
        pull(at, c.along, c.across * s_);
        if (c.along.x != 0 || c.along.y != 0) {
            EXPECT_NE(list->getTableView()->getContentOffset(), offset) << "did not scroll";
        }
        EXPECT_EQ(list->isDragging(), c.pulled);
        // The finger passes back beyond its start but keeps its distance across. The state must
        // not flip: a scroll does not turn into a pull here, and a running pull does not fall back
        // to a scroll.
        touch(eng::TouchPhase::Moved, at - c.along + c.across * s_);
        EXPECT_EQ(list->isDragging(), c.pulled) << "moving back along the strip";
        EXPECT_EQ(copyOnEffectLayer() != nullptr, c.pulled);
        EXPECT_EQ(icon->isVisible(), !c.pulled);
        // Released right over the icon, wherever scrolling has taken it, so a row without a click
        // owes that to the movement and not to letting go elsewhere. A pulled icon gets its one
        // click from this release.
        touch(eng::TouchPhase::Ended, icon->getWorldPosition());
        EXPECT_EQ(icon->clicks, c.pulled ? 1 : 0) << "a scroll is no tap";
        frames(30);
        list->removeFromParent();
    }
}

// Each row tries a pull and then a tap on the same icon. A list that forbids pulling, or a
// negative icon number, stops the pull but leaves the tap alone; a lock stops both and turns the
// tap into an unlock request.
TEST_F(Lists, WhatATapAndAPullDoDependsOnTheListAndTheIcon) {
    struct Case {
        const char* what;
        bool dropAllowed;
        int iconNum;
        bool locked;
        bool pulled;
        bool tapSelects;
    };
    const Case cases[] = {
        {"plain icon", true, 3, false, true, true},
        {"pulling not allowed", false, 3, false, false, true},
        {"icon number below 0", true, -1, false, false, true},
        {"locked icon", true, 2, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestList* list = makeList(kVertical, LIST_VERTICAL);
        list->setIsDroped(c.dropAllowed);
        TestIcon* icon = list->icon(1);
        // A locked icon is one the lock table names.
        icon->setIconName(c.locked ? "dressup_mm_toufa_icon" : "test_icon");
        icon->setIconNum(c.iconNum);
        LumoLockManager::getInstance()->addIconLock(icon);
        ASSERT_EQ(icon->getIsLock(), c.locked);

        pull(icon->getWorldPosition(), {0, 10}, {-150 * s_, 0});
        EXPECT_EQ(list->isDragging(), c.pulled);
        touch(eng::TouchPhase::Ended, icon->getWorldPosition());
        frames(30);
        // Counted after the pull, because releasing a pulled icon has already clicked it. The
        // plain icon stands at 1 here and goes to 2, and only that difference of 1 belongs to the
        // tap.
        int clicks = icon->clicks, locks = lockRequests(), collected = collects();
        EXPECT_EQ(locks, 0) << "a pull attempt is no tap";

        tap(icon->getWorldPosition());
        EXPECT_EQ(icon->clicks - clicks, c.tapSelects ? 1 : 0);
        EXPECT_EQ(collects() - collected, c.tapSelects ? 1 : 0);
        EXPECT_EQ(lockRequests() - locks, c.locked ? 1 : 0);
        EXPECT_EQ(icon->getIsLock(), c.locked) << "a tap is no unlock";
        eng::Color3B look = c.tapSelects ? eng::Color3B{166, 166, 166} : eng::Color3B::white();
        EXPECT_EQ(icon->getChildByName("icon")->getColor(), look);
        list->removeFromParent();
        // The popup layer is shared and outlives the list, so it is emptied to let the next row
        // start at 0 requests.
        LumoUiLayer::getInstance()->removeAllChildren();
    }
}

TEST_F(Lists, TapSelectsOneIconThatPulsesAndLeavesTheOthersStill) {
    TestList* list = makeList(kVertical, LIST_VERTICAL);
    tap(list->icon(0)->getWorldPosition());
    tap(list->icon(2)->getWorldPosition());
    eng::Node* chosen = list->icon(2)->getChildByName("icon");
    eng::Node* other = list->icon(0)->getChildByName("icon");
    EXPECT_EQ(list->icon(0)->clicks, 1);
    EXPECT_EQ(list->icon(2)->clicks, 1);
    EXPECT_EQ(other->getColor(), eng::Color3B::white());
    EXPECT_FLOAT_EQ(other->getScale(), 1);
    EXPECT_EQ(chosen->getColor(), (eng::Color3B{166, 166, 166}));
    // At 60 frames a second the picture takes half a second to shrink to 0.9 and as long again to
    // grow back to 1.
    frames(30);
    EXPECT_NEAR(chosen->getScale(), 0.9f, 1e-3f);
    frames(30);
    EXPECT_NEAR(chosen->getScale(), 1, 1e-3f);
    EXPECT_FALSE(list->getSelectedIcon()) << "the selection lasts only as long as the touch";
}

TEST_F(Lists, PulledIconsCopyFollowsTheFingerAndFliesBackAfterTheClick) {
    TestList* list = makeList(kVertical, LIST_VERTICAL);
    TestIcon* icon = list->icon(2);
    eng::Vec2 home = icon->getWorldPosition();
    pull(home, {0, 0}, {-100 * s_, 0});
    eng::Node* copy = copyOnEffectLayer();
    ASSERT_TRUE(copy);
    EXPECT_EQ(list->getSelectedIcon(), icon);
    EXPECT_EQ(list->getDropNode(), icon);
    // The copy hangs on the effect layer and not in the scaled list, so it carries a scale of its
    // own.
    EXPECT_FLOAT_EQ(copy->getScale(), LumoScreenManager::getScreenSmallScale());
    eng::Vec2 finger = home + eng::Vec2{-300, -50};
    touch(eng::TouchPhase::Moved, finger);
    EXPECT_NEAR(copy->getWorldPosition().x, finger.x, 1e-3f);
    EXPECT_NEAR(copy->getWorldPosition().y, finger.y, 1e-3f);
    EXPECT_FALSE(icon->isVisible());

    // The release delivers the click while the copy is hidden and ends the drag at once, yet the
    // list acts on no new touch until the flight back is over, which the 20 frames below leave
    // time for.
    touch(eng::TouchPhase::Ended, finger);
    EXPECT_EQ(icon->clicks, 1);
    EXPECT_TRUE(icon->copyHiddenAtClick);
    EXPECT_EQ(icon->getChildByName("icon")->getColor(), (eng::Color3B{166, 166, 166}));
    EXPECT_FALSE(list->isDragging());
    tap(home);
    EXPECT_EQ(icon->clicks, 1) << "touches are swallowed while the copy flies back";
    frames(20);
    EXPECT_FALSE(copyOnEffectLayer());
    EXPECT_FALSE(list->getDropingView());
    EXPECT_TRUE(icon->isVisible());
    tap(home);
    EXPECT_EQ(icon->clicks, 2);
}

// Along the strip an icon of 60 still gets a cell of 100, and one of 150 gets 150. Across, the
// cell takes the strip's own size: on the bottom strip, 130 high, the icon of 60 has a cell of 100
// x 130 and sits at (50, 65).
TEST_F(Lists, CellsAreAtLeastAHundredAlongTheStripAndFillItAcross) {
    struct Case {
        const char* layout;
        int direction;
        float iconSide;
        eng::Size cell;  // zero across: the strip's own width or height
    };
    const Case cases[] = {
        {kHorizontal, LIST_HORIZONTAL, 60, {100, 0}},
        {kHorizontal, LIST_HORIZONTAL, 150, {150, 0}},
        {kVertical, LIST_VERTICAL, 60, {0, 100}},
        {kVertical, LIST_VERTICAL, 150, {0, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " icon " << c.iconSide);
        TestList* list = makeList(c.layout, c.direction, 3);
        for (LumoListIconView* icon : list->getIcons())
            icon->setContentSize({c.iconSide, c.iconSide});
        // The cells were laid out for the old icon sizes when the list was made, so the new sizes
        // need a reload to count.
        list->getTableView()->reloadData();
        eng::Size strip = list->getUINode()->getChildByName("quyu")->getContentSize();
        eng::Size expected{c.cell.width ? c.cell.width : strip.width,
                           c.cell.height ? c.cell.height : strip.height};
        eng::TableViewCell* cell = list->getTableView()->cellAtIndex(0);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->getContentSize(), expected);
        EXPECT_EQ(list->icon(0)->getParent(), cell);
        EXPECT_EQ(list->icon(0)->getPosition(),
                  (eng::Vec2{expected.width / 2, expected.height / 2}));
        list->removeFromParent();
    }
}

// A vertical list leaves to the left for side 1 and to the right for 0 and 2. A horizontal one
// goes down for both sides tried.
TEST_F(Lists, HidingSlidesOffBySideAndShowingReturnsHome) {
    struct Case {
        const char* layout;
        int direction;
        int side;
        eng::Vec2 away;  // in strip backgrounds
    };
    const Case cases[] = {
        {kVertical, LIST_VERTICAL, 1, {-1, 0}},     {kVertical, LIST_VERTICAL, 0, {1, 0}},
        {kVertical, LIST_VERTICAL, 2, {1, 0}},      {kHorizontal, LIST_HORIZONTAL, 1, {0, -1}},
        {kHorizontal, LIST_HORIZONTAL, 0, {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " side " << c.side);
        TestList* list = makeList(c.layout, c.direction);
        eng::Node* ui = list->getUINode();
        eng::Vec2 home = ui->getPosition();
        eng::Size bg = ui->getChildByName("bg")->getContentSize();
        list->onListVisible(false, c.side);
        frames(5);
        EXPECT_EQ(ui->getPosition(), home) << "waits 0.1 s";
        frames(32);
        // The background is measured in the UI node's own units, so it is scaled before it is
        // added to the node's position: a height of 130 at a scale of 1.5 means 195 down.
        eng::Vec2 expected = home + eng::Vec2{c.away.x * bg.width * ui->getScaleX(),
                                              c.away.y * bg.height * ui->getScaleY()};
        EXPECT_NEAR(ui->getPosition().x, expected.x, 1e-3f);
        EXPECT_NEAR(ui->getPosition().y, expected.y, 1e-3f);
        EXPECT_FALSE(list->isVisible());

        list->onListVisible(true, c.side);
        EXPECT_TRUE(list->isVisible());
        frames(31);
        EXPECT_NEAR(ui->getPosition().x, home.x, 1e-3f);
        EXPECT_NEAR(ui->getPosition().y, home.y, 1e-3f);
        list->removeFromParent();
    }
}

// Twelve icons make the content longer than the strip. If it fitted, both ends could be the same
// offset and the test would prove nothing, which ASSERT_NE guards against.
TEST_F(Lists, OpeningScrollRunsFromTheFarEndBackToTheFirstIcons) {
    for (int direction : {LIST_VERTICAL, LIST_HORIZONTAL}) {
        SCOPED_TRACE(direction);
        TestList* list =
            makeList(direction == LIST_VERTICAL ? kVertical : kHorizontal, direction, 12);
        eng::TableView* table = list->getTableView();
        list->onRunEndSlideStart();
        // The first icons lie at opposite limits in the two directions: at the minimum offset in a
        // vertical list, at the maximum in a horizontal one.
        eng::Vec2 farEnd =
            direction == LIST_VERTICAL ? table->maxContainerOffset() : table->minContainerOffset();
        eng::Vec2 start =
            direction == LIST_VERTICAL ? table->minContainerOffset() : table->maxContainerOffset();
        EXPECT_EQ(table->getContentOffset(), farEnd);
        ASSERT_NE(farEnd, start);
        frames(31);
        EXPECT_EQ(table->getContentOffset(), start);
        EXPECT_TRUE(table->cellAtIndex(0)) << "the first icon is in view";
        list->removeFromParent();
    }
}

TEST_F(Lists, ListIsAskedBeforeScreensAndIgnoresTouchesOffTheStrip) {
    TestList* list = makeList(kVertical, LIST_VERTICAL);
    Screen* screen = Screen::create();
    scene_->addChild(screen, 5);  // drawn above the list
    tap(list->icon(0)->getWorldPosition());
    EXPECT_EQ(list->icon(0)->clicks, 1);
    EXPECT_EQ(screen->began, 0);
    tap({100, 100});
    EXPECT_EQ(screen->began, 1);
    list->onListVisible(false, 0);
    frames(40);
    eng::Node* strip = list->getUINode()->getChildByName("quyu");
    eng::Size size = strip->getContentSize();
    // Aimed at the strip where it lies after sliding off, so the list turns the touch down for
    // being hidden and not because the finger is beside it.
    tap(strip->toWorldSpace({size.width / 2, size.height / 2}));
    EXPECT_EQ(screen->began, 2) << "a hidden list takes no touch";
}

TEST_F(Lists, ListLetsTheHudsNextThroughWhereItLiesOverTheStrip) {
    TestList* list = makeList(kVertical, LIST_VERTICAL);
    LumoButtonLayer* hud = LumoButtonLayer::getInstance();
    scene_->addChild(hud);
    frames(1);
    eng::MenuItem* next = hud->getNextBtn();
    eng::Vec2 onIcon = list->icon(0)->getWorldPosition();
    next->setPosition(hud->toNodeSpace(onIcon));  // Next over the first icon
    // The same point is tapped twice. With Next hidden the icon under it takes the tap; with Next
    // shown the list has to step aside, so the icon's clicks stay at 1 and the button's callback
    // runs.
    next->setVisible(false);
    tap(onIcon);
    EXPECT_EQ(list->icon(0)->clicks, 1) << "a hidden Next took the tap";
    next->setVisible(true);
    bool pressed = false;
    next->setCallback([&](eng::MenuItem*) { pressed = true; });
    tap(onIcon);
    EXPECT_EQ(list->icon(0)->clicks, 1) << "the list took a tap on Next";
    EXPECT_TRUE(pressed);
}

// Four icons outlive the pool that made them. Three new ones replace them, which brings the count
// to 4, and removing the list brings it to 7. The frame after each step lets deferred releases run
// before the count is read.
TEST_F(Lists, ListHoldsItsIconsUntilReplacedOrGone) {
    TestList* list = makeList(kVertical, LIST_VERTICAL, 4);
    frames(1);
    EXPECT_EQ(TestIcon::destroyed, 0);
    list->fill(3, LIST_VERTICAL);
    frames(1);
    EXPECT_EQ(TestIcon::destroyed, 4);
    EXPECT_EQ(list->getIcons().size(), 3u);
    list->removeFromParent();
    frames(1);
    EXPECT_EQ(TestIcon::destroyed, 7);
}

TEST_F(Lists, IconPictureIsCentredInABoxAFourthLargerAndCanBeLayered) {
    // No list is needed: addFile alone sizes the icon. The factor is 1.28, so a picture 100 wide
    // gives a box 128 wide with the picture's centre at 64.
    LumoListIconView* icon = LumoListIconView::create();
    icon->addFile("mn_4/mn_ui/mm/mn_toufa_ui1.png", nullptr);
    eng::Node* picture = icon->getChildByName("icon");
    ASSERT_TRUE(picture);
    eng::Size size = picture->getContentSize();
    EXPECT_EQ(icon->getFileName(), "mn_4/mn_ui/mm/mn_toufa_ui1.png");
    EXPECT_EQ(icon->getAnchorPoint(), (eng::Vec2{0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(icon->getContentSize().width, size.width * 1.28f);
    EXPECT_FLOAT_EQ(icon->getContentSize().height, size.height * 1.28f);
    EXPECT_EQ(picture->getPosition(),
              (eng::Vec2{icon->getContentSize().width / 2, icon->getContentSize().height / 2}));
    // A second file goes inside the first picture and not beside it, so the icon keeps one child
    // and `picture` stays valid. The file name becomes that of the latest picture.
    icon->addFile("mn_4/mn_ui/mm/mn_toufa_ui2.png", nullptr);
    EXPECT_EQ(icon->getChildrenCount(), 1u);
    ASSERT_EQ(picture->getChildrenCount(), 1u);
    EXPECT_EQ(icon->getFileName(), "mn_4/mn_ui/mm/mn_toufa_ui2.png");
}

}  // namespace
}  // namespace lumo::test
