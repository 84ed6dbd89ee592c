// Dress-up as a child plays it: tool buttons open their lists, icons put items on (tapped or
// pulled out), icon 0 takes an item off, the mother/baby switch, and when Next shows.
#include <string>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Menu.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"
#include "scenes/DressView.h"
#include "scenes/MapView.h"
#include "tests/engine/log_capture.h"

namespace lumo::test {
namespace {

// These two must stay above kCategories, whose initialisers join them to file names: objects at
// namespace scope in one file are built in the order they are defined.
const std::string kMm = "mn_4/mn_zhuangban/mm/", kBb = "mn_4/mn_zhuangban/bb/";

// The nine categories as the child meets them: the button, its list and what choosing does.
struct Category {
    // Runs from 1 to 9, one more than the row's index in kCategories, so kCategories[6] is list 7.
    // The same number goes to onAddList and comes back from each icon's getIconStyle.
    int list;
    const char* button;  // in "tool_mm" or, for the baby ("bb_..."), "tool_bb"
    // Counts icon 0 as well, so the highest icon number is one less: 17 icons end at number 16.
    int icons;
    const char* iconName;
    std::string iconImage;  // + number + ".png"
    int (LumoData::*get)() const;
    void (LumoData::*set)(int);
    const char* slot;
    std::string wornImage;  // + number + ".png", in the slot's first child
    // Index into getUsedFlags. It is not always list - 1: list 3 sets flag 4, list 4 sets flag 2
    // and list 8 sets flag 5. Across the nine rows each of 0 to 8 occurs once.
    int usedFlag;
    // The slot is then expected to show the image with this number, not to be empty: hair goes to
    // "mn_toufa1.png", the necklace to "mn_xianglian0.png".
    int takeOff;  // what icon 0 stores
};

using D = LumoData;
// Order matters. Several tests pick rows by index, and the mother's rows come before the baby's
// because open() can switch to the baby but not back, so a loop within one screen has to finish
// the mother first.
const Category kCategories[] = {
    {1, "mm_toufa", 11, "dressup_mm_toufa_icon", "mn_4/mn_ui/mm/mn_toufa_ui", &D::getTouFa,
     &D::setTouFa, "mm/toufa", kMm + "mn_toufa", 0, 1},
    {2, "mm_yifu", 17, "dressup_mm_yifu_icon", "mn_4/mn_ui/mm/mn_yifu_ui", &D::getYiFu, &D::setYiFu,
     "mm/yifu", kMm + "mn_yifu", 1, 1},
    {3, "mm_xiezi", 11, "dressup_mm_xiezi_icon", "mn_4/mn_ui/mm/mn_xiezi_ui", &D::getShoe,
     &D::setShoe, "mm/xiezi", kMm + "mn_xiezi", 4, 1},
    {4, "mm_xianglian", 11, "dressup_mm_xianglian_icon", "mn_4/mn_ui/mm/mn_xianglian_ui",
     &D::getXiangLian, &D::setXiangLian, "mm/xianglian", kMm + "mn_xianglian", 2, 0},
    {5, "mm_erhuan", 11, "dressup_mm_erhuan_icon", "mn_4/mn_ui/mm/mn_erhuan_ui", &D::getErHuan,
     &D::setErHuan, "mm/erhuan", kMm + "mn_erhuan", 3, 0},
    {6, "bb_toufa", 11, "dressup_bb_toufa_icon", "mn_4/mn_ui/bb/mn_toufa_ui", &D::getBbTouFa,
     &D::setBbTouFa, "bb/toufa", kBb + "mn_toufa", 6, 1},
    {7, "bb_yifu", 13, "dressup_bb_yifu_icon", "mn_4/mn_ui/bb/mn_yifu_ui", &D::getBbYiFu,
     &D::setBbYiFu, "bb/yifu", kBb + "mn_yifu", 7, 1},
    {8, "bb_xiezi", 11, "dressup_bb_xiezi_icon", "mn_4/mn_ui/bb/mn_xiezi_ui", &D::getBbShoe,
     &D::setBbShoe, "bb/xiezi", kBb + "mn_xiezi", 5, 1},
    {9, "bb_wanju", 11, "dressup_bb_wanju_icon", "mn_4/mn_ui/bb/mn_wanju_ui", &D::getBbWanJu,
     &D::setBbWanJu, "bb/wanju", kBb + "mn_wanju", 8, 1},
};

// rfind with start position 0 can match only at the beginning, which makes this a "starts with"
// check.
bool isBaby(const Category& c) {
    return std::string(c.button).rfind("bb_", 0) == 0;
}

class Dress : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        launch();
        enter();
    }
    // Tests call this again after writing to LumoData, so that the screen is built from the new
    // values. All three pointers are fetched anew each time, because those of the earlier screen
    // no longer apply. The ASSERT macros leave only this function, not the test that called it.
    void enter() {
        LumoScreenManager::getInstance()->changeScene(SCENE_DRESS, false);
        view_ = dynamic_cast<DressView*>(LumoMainLayer::getInstance()->getUINode());
        ASSERT_NE(view_, nullptr);
        tool_ = DressToolView::DressToolViewInstance;
        ASSERT_NE(tool_, nullptr);
        ASSERT_EQ(tool_->getParent(), view_);
        list_ = view_->getListView();
        ASSERT_NE(list_, nullptr);
        frames(1);
    }

    eng::Node* node(std::string_view path) const {
        return LumoReaderManager::getNode(view_->getUINode(), path);
    }
    eng::Node* toolNode(std::string_view path) const {
        return LumoReaderManager::getNode(tool_->getUINode(), path);
    }
    // The row node is chosen by the prefix and the full button name follows, as in
    // "tool_bb/bb_yifu".
    eng::Node* button(const Category& c) const {
        return toolNode(std::string(isBaby(c) ? "tool_bb/" : "tool_mm/") + c.button);
    }
    /// The image of the slot's first child, or "" when the slot is empty.
    std::string worn(const char* slot) const {
        // A path that finds no node also gives "", while a first child of another type gives a
        // text that can't equal an image path.
        eng::Node* s = node(slot);
        if (!s || s->getChildren().empty()) return "";
        auto* sprite = dynamic_cast<eng::Sprite*>(s->getChildren().front());
        return sprite ? sprite->getImageFile() : "(not a sprite)";
    }
    bool nextShown() const { return LumoButtonLayer::getInstance()->getNextBtn()->isVisible(); }
    // Counts the trace entries of kind `ev` whose "file" starts with `prefix`; an entry without a
    // file counts as "" and doesn't match. Tests that enter the screen repeatedly compare a count
    // taken before with one taken after, not with a fixed total.
    long traces(const std::string& ev, const std::string& prefix) const {
        long n = 0;
        for (const nlohmann::json& e : traced(ev))
            n += e.value("file", "").rfind(prefix, 0) == 0;
        return n;
    }

    /// Taps the category's button (switching to the baby first when it is the baby's) and waits
    /// for the list's opening scroll.
    void open(const Category& c) {
        // A y of 0 means the baby's row is already in place; while the mother's row is up it sits
        // at -200. The 40 frames, about 0.67 s, outlast the exchange of the rows, which is
        // complete after 0.6 s.
        if (isBaby(c) && toolNode("tool_bb")->getPositionY() != 0) {
            tap(toolNode("bb"));
            frames(40);
        }
        tap(button(c));
        frames(40);
    }
    // Searches by the icon's own number, not its place in the list, and gives null when there is
    // none.
    LumoListIconView* icon(int n) const {
        for (LumoListIconView* each : list_->getIcons())
            if (each->getIconNum() == n) return each;
        return nullptr;
    }
    /// Taps icon `n` of the open list where it shows.
    void tapIcon(int n) {
        LumoListIconView* target = icon(n);
        ASSERT_NE(target, nullptr);
        // An icon can be in the list without having a parent; it then has no place on the screen
        // to tap, so the test stops here with a message.
        ASSERT_NE(target->getParent(), nullptr) << "icon " << n << " is not in view";
        tap(centre(target));
    }

    DressView* view_ = nullptr;
    DressToolView* tool_ = nullptr;
    DressListView* list_ = nullptr;
};

TEST_F(Dress, BuildingTheScreenAndOpeningEveryListFindsEveryNodeAndFile) {
    // Capturing starts before the second enter(), so messages from building the screen are
    // included. SetUp's own build came too early to be seen.
    eng::test::LogCapture log;
    enter();
    for (const char* path : {"mm/face/biyan", "bb/face/biyan", "bb/wanju"})
        EXPECT_NE(node(path), nullptr) << path;
    for (const char* path : {"mm", "bb", "up", "tool_mm", "tool_bb"})
        EXPECT_NE(toolNode(path), nullptr) << path;
    for (const Category& c : kCategories) {
        EXPECT_NE(button(c), nullptr) << c.button;
        // Called directly instead of through taps, so the baby's lists open without switching
        // rows.
        view_->onAddList(c.list);
    }
    frames(40);
    EXPECT_EQ(log.lines, std::vector<std::string>{});
}

TEST_F(Dress, StartsInMotherModeWithTheLookRestoredButNotTheToy) {
    LumoData* data = LumoData::getInstance();
    // 5 is stored for the toy too, so its empty slot below shows that the toy is left out on
    // purpose and not for lack of a value.
    for (const Category& c : kCategories)
        (data->*c.set)(5);
    enter();
    for (const Category& c : kCategories)
        EXPECT_EQ(worn(c.slot), c.list == 9 ? "" : c.wornImage + "5.png") << c.slot;

    EXPECT_EQ(toolNode("tool_mm")->getPosition(), (eng::Vec2{0, 0}));
    EXPECT_EQ(toolNode("tool_bb")->getPosition(), (eng::Vec2{0, -200}));
    EXPECT_FALSE(toolNode("mm")->isVisible());
    EXPECT_EQ(toolNode("up")->getScale(), 0);
    EXPECT_FALSE(list_->isVisible());
    EXPECT_TRUE(tool_->getIsSwitch());
    // Items put back from LumoData don't count as used; only choosing an icon sets a flag.
    EXPECT_EQ(tool_->getUsedFlags(), std::vector<bool>(9, false));
    frames(30);
    EXPECT_NEAR(toolNode("bb")->getScale(), 1.1f, 0.01f) << "the switch to the baby pulses";

    // With the one frame in enter() and the 30 above this makes 124 frames, and 124 / 60 is about
    // 2.07 s.
    frames(93);  // 2.07 s: one of the two has closed its eyes
    eng::Node* mmEye = node("mm/face/biyan");
    eng::Node* bbEye = node("bb/face/biyan");
    ASSERT_TRUE(view_->getCurrentEye() == mmEye || view_->getCurrentEye() == bbEye);
    EXPECT_TRUE(view_->getCurrentEye()->isVisible());
    EXPECT_NE(mmEye->isVisible(), bbEye->isVisible());

    // After the change the test looks only at the static instance pointers, no longer at view_ or
    // tool_.
    LumoScreenManager::getInstance()->changeScene(SCENE_MAP, false);
    frames(1);
    EXPECT_EQ(DressView::DressViewInstance, nullptr);
    EXPECT_EQ(DressToolView::DressToolViewInstance, nullptr);
}

TEST_F(Dress, EachButtonOpensItsListAndATappedIconFliesItsItemOn) {
    for (const Category& c : kCategories) {
        SCOPED_TRACE(c.button);
        (LumoData::getInstance()->*c.set)(5);
        enter();
        open(c);
        ASSERT_EQ(list_->getIcons().size(), static_cast<std::size_t>(c.icons));
        EXPECT_TRUE(list_->isVisible());
        EXPECT_TRUE(list_->getIsDroped());
        LumoListIconView* last = icon(c.icons - 1);
        EXPECT_EQ(last->getIconName(), c.iconName);
        EXPECT_EQ(last->getIconStyle(), c.list);
        EXPECT_EQ(last->getFileName(), c.iconImage + std::to_string(c.icons - 1) + ".png");

        // The item worn at the start is number 5 (nothing for the toy), so choosing 3 makes a
        // visible difference. The number is stored at the tap, but the slot keeps its old image
        // during the flight: unchanged after 30 frames, changed after 40, with one sparkle.
        const long sparkles = traces("particle", "sanhua");
        const std::string before = worn(c.slot);
        tapIcon(3);
        EXPECT_EQ((LumoData::getInstance()->*c.get)(), 3);
        frames(30);
        EXPECT_EQ(worn(c.slot), before) << "still flying";
        frames(10);
        EXPECT_EQ(worn(c.slot), c.wornImage + "3.png");
        EXPECT_EQ(traces("particle", "sanhua"), sparkles + 1);
        // enter() began this round with all flags cleared, so exactly one may be set now.
        std::vector<bool> used(9, false);
        used[c.usedFlag] = true;
        EXPECT_EQ(tool_->getUsedFlags(), used);
    }
}

TEST_F(Dress, IconZeroTakesTheItemOffAtOnceWithoutFlightOrSparkle) {
    LumoData* data = LumoData::getInstance();
    for (const Category& c : kCategories) {
        SCOPED_TRACE(c.button);
        (data->*c.set)(5);
        enter();
        open(c);
        const long sparkles = traces("particle", "sanhua");
        tapIcon(0);
        // Checked before any further frames are run, which is what shows that there is no flight:
        // the slot already has the new image.
        EXPECT_EQ((data->*c.get)(), c.takeOff);
        EXPECT_EQ(worn(c.slot), c.wornImage + std::to_string(c.takeOff) + ".png");
        // Long enough for a flight to have landed, so a late sparkle would be counted. Taking an
        // item off still marks the category as used.
        frames(40);
        EXPECT_EQ(traces("particle", "sanhua"), sparkles);
        EXPECT_TRUE(tool_->getUsedFlags()[c.usedFlag]);
    }
}

TEST_F(Dress, APulledIconFliesFromWhereItIsLetGoAnywhere) {
    open(kCategories[0]);
    LumoListIconView* hair = icon(1);
    const eng::Vec2 from = centre(hair), away{600, 560};
    touch(eng::TouchPhase::Began, from);
    // Moving 80 to the side is what pulls the icon out of the list; the drag has begun before the
    // finger heads for its target.
    touch(eng::TouchPhase::Moved, from + eng::Vec2{-80, 0});
    EXPECT_TRUE(list_->isDragging());
    touch(eng::TouchPhase::Moved, away);
    touch(eng::TouchPhase::Ended, away);

    // The flying sprite shows the same image as the icon. The sprite named "drop_view" is skipped
    // so that only the one in flight is counted. No frames have run since the release, so it must
    // still be where the finger let go.
    std::vector<eng::Node*> flying;
    for (eng::Node* child : LumoEffectLayer::getInstance()->getChildren()) {
        auto* sprite = dynamic_cast<eng::Sprite*>(child);
        if (sprite && sprite->getName() != "drop_view" &&
            sprite->getImageFile() == hair->getFileName())
            flying.push_back(sprite);
    }
    ASSERT_EQ(flying.size(), 1u);
    const eng::Vec2 at = flying[0]->getWorldPosition();
    EXPECT_NEAR(at.x, away.x, 0.5f);
    EXPECT_NEAR(at.y, away.y, 0.5f);
    EXPECT_EQ(LumoData::getInstance()->getTouFa(), 1);
    frames(40);
    EXPECT_EQ(worn("mm/toufa"), kMm + "mn_toufa1.png");
    EXPECT_TRUE(tool_->getUsedFlags()[0]);
}

TEST_F(Dress, APullSurvivesASecondFingerChangingTheScreenUnderIt) {
    // The second finger is on the HUD's map button before the pull starts (once the copy is out
    // the effect layer would swallow it); it lifts, the screen change empties the effect layer
    // and the copy with it, and the first finger lifts before the old screen goes.
    open(kCategories[0]);
    LumoListIconView* hair = icon(1);
    eng::Node* map = LumoButtonLayer::getInstance()->getMapBtn();
    // The button's position is relative to its parent, while touches are given in world
    // coordinates.
    const eng::Vec2 from = centre(hair), mapAt = map->getParent()->toWorldSpace(map->getPosition());
    touch(eng::TouchPhase::Began, mapAt, 2);
    touch(eng::TouchPhase::Began, from);
    touch(eng::TouchPhase::Moved, from + eng::Vec2{-80, 0});
    ASSERT_TRUE(list_->isDragging());
    ASSERT_NE(list_->getDropingView(), nullptr);
    touch(eng::TouchPhase::Ended, mapAt, 2);
    ASSERT_EQ(LumoScreenManager::getInstance()->currentScene, SCENE_MAP);
    // Few enough frames that the old screen still exists, so list_ and hair can be read below. The
    // 100 frames at the end let the change finish, and after them neither is used.
    frames(5);
    touch(eng::TouchPhase::Moved, {600, 500});
    touch(eng::TouchPhase::Ended, {600, 500});

    // The drag is over and the list holds nothing of it; the item stays in its list.
    EXPECT_FALSE(list_->isDragging());
    EXPECT_EQ(list_->getDropingView(), nullptr);
    EXPECT_EQ(list_->getDropNode(), nullptr);
    EXPECT_TRUE(hair->isVisible());
    frames(100);
    EXPECT_NE(dynamic_cast<MapView*>(LumoMainLayer::getInstance()->getUINode()), nullptr);
}

TEST_F(Dress, NextShowsOnceWhenEveryCategoryWasUsedNotForManyUsesOfOne) {
    open(kCategories[0]);
    // Nine taps alternating between icons 1 and 3, as many as there are categories: a plain count
    // of uses would show Next here, nine separate flags don't.
    for (int i = 0; i < 9; ++i)
        tapIcon(i % 2 == 0 ? 1 : 3);
    frames(40);
    EXPECT_FALSE(nextShown());

    for (const Category& c : kCategories) {
        if (c.list == 1) continue;
        EXPECT_FALSE(nextShown()) << "before " << c.button;
        open(c);
        tapIcon(1);
    }
    // Checked right after the last category's tap without waiting for the item to land, since
    // choosing is what counts.
    EXPECT_TRUE(nextShown());
    EXPECT_EQ(traces("particle", "xiaoxing"), 1);
    tapIcon(3);
    frames(40);
    EXPECT_EQ(traces("particle", "xiaoxing"), 1) << "Next is shown only once";
}

TEST_F(Dress, TheSwitchChangesRowsAndIgnoresTapsUntilThePulseOfTheOtherButtonEnds) {
    open(kCategories[0]);
    ASSERT_TRUE(list_->isVisible());
    tap(toolNode("bb"));
    // getIsSwitch tells whether the switch accepts a tap: false from an accepted tap until the
    // pulse of the other button ends.
    EXPECT_FALSE(tool_->getIsSwitch());
    frames(36);  // 0.6 s
    EXPECT_FALSE(toolNode("bb")->isVisible());
    EXPECT_TRUE(toolNode("mm")->isVisible());
    EXPECT_FALSE(list_->isVisible()) << "the list slid out";
    EXPECT_EQ(toolNode("tool_mm")->getPosition(), (eng::Vec2{0, -200}));
    EXPECT_EQ(toolNode("tool_bb")->getPosition(), (eng::Vec2{0, 0}));

    tap(toolNode("mm"));  // within the first pulse of "mm": ignored
    // Had the second tap been taken, the rows would have started to move back by now.
    frames(6);
    EXPECT_TRUE(toolNode("mm")->isVisible());
    EXPECT_EQ(toolNode("tool_bb")->getPosition(), (eng::Vec2{0, 0}));
    frames(20);  // 1.1 s after the switch
    EXPECT_TRUE(tool_->getIsSwitch());

    // The baby's list slides in again.
    tap(button(kCategories[6]));
    frames(40);
    EXPECT_TRUE(list_->isVisible());
    EXPECT_EQ(list_->getIcons().front()->getIconStyle(), 7);

    tap(toolNode("mm"));
    frames(36);
    EXPECT_FALSE(toolNode("mm")->isVisible());
    EXPECT_TRUE(toolNode("bb")->isVisible());
    EXPECT_EQ(toolNode("tool_mm")->getPosition(), (eng::Vec2{0, 0}));
    EXPECT_EQ(toolNode("tool_bb")->getPosition(), (eng::Vec2{0, -200}));
}

TEST_F(Dress, AHitOnTheBabysShoesButtonEndsTheTapThereOthersGoOnToTheSwitch) {
    struct Case {
        const Category& category;
        bool switched;
    };
    // The shoes button keeps the tap to itself; the hair button opens its list and lets the same
    // tap reach the switch lying on it.
    const Case cases[] = {{kCategories[7], false}, {kCategories[5], true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category.button);
        enter();
        // The baby's row in place with the switch to the baby lying on the button.
        toolNode("tool_bb")->setPosition(0, 0);
        // With the row at 0,0, the button's position inside tool_bb can be given to "bb"
        // unchanged, so one tap hits both.
        toolNode("bb")->setPosition(button(c.category)->getPosition());
        tap(button(c.category));
        EXPECT_EQ(list_->getIcons().front()->getIconStyle(), c.category.list);
        // A tap that reached the switch leaves getIsSwitch false, because the pulse has not yet
        // ended; hence the negation.
        EXPECT_EQ(tool_->getIsSwitch(), !c.switched);
    }
}

TEST_F(Dress, AnUnknownCategoryGivesAnEmptyListThatCannotBePulledFrom) {
    // The numbers just outside the valid range of 1 to 9.
    for (int list : {0, 10}) {
        view_->onAddList(list);
        EXPECT_TRUE(list_->getIcons().empty()) << list;
        EXPECT_FALSE(list_->getIsDroped()) << list;
    }
}

}  // namespace
}  // namespace lumo::test
