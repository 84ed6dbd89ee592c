/*
 * Sends touches through the real event dispatcher and checks which menu items fire, how they look
 * meanwhile and which touches pass the menu by. MenuTest registers a second listener that counts
 * the touches the menu did not claim, so a touch can be followed to either side. makeMenu builds a
 * menu with two items whose callbacks add their names to fired_. A touch has to go through Began,
 * then any Moved, then Ended or Cancelled, since the item is chosen at the start and fires only at
 * the end.
 */
#include <functional>
#include <string>
#include <vector>

#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Menu.h"
#include "engine_fixture.h"

namespace eng {
namespace {

using test::EngineTest;
using Names = std::vector<std::string>;

// The id is fixed at 0, so the phases of successive calls belong to the same finger.
void touch(TouchPhase phase, Vec2 at) {
    Director::getInstance()->getEventDispatcher()->dispatchTouch(phase, 0, at);
}

class MenuTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        below_ = TouchListener::create();
        // Returns true to claim the touch, but is reached only if the menu has not taken it first.
        below_->onTouchBegan = [this](Touch*, Event*) {
            ++belowBegan_;
            return true;
        };
        director_->getEventDispatcher()->addListenerWithFixedPriority(below_, 1);
    }

    // A menu at (100, 100) under `parent` with 40 x 40 items "A" at its origin and "B" 100 to
    // the right: A covers world (80..120, 80..120), B (180..220, 80..120).
    void makeMenu(Node* parent) {
        a_ = item("A");
        b_ = item("B");
        menu_ = Menu::create({a_, b_});
        menu_->setPosition(100, 100);
        // Relative to the menu, so in the world the centre of B is at 100 + 100 = 200.
        b_->setPosition(100, 0);
        parent->addChild(menu_);
    }
    MenuItem* item(const std::string& name) {
        // The name is copied into the callback, as the parameter is gone by the time a touch fires
        // it.
        MenuItem* it = MenuItem::create([this, name](MenuItem*) { fired_.push_back(name); });
        it->setContentSize({40, 40});
        return it;
    }

    // Plain pointers: the items belong to the menu and the menu to its parent, so they are valid
    // only while that tree stands.
    TouchListener* below_ = nullptr;
    int belowBegan_ = 0;
    Names fired_;
    Menu* menu_ = nullptr;
    MenuItem* a_ = nullptr;
    MenuItem* b_ = nullptr;
};

TEST_F(MenuTest, ReleaseFiresOnlyOverTheItemTheFingerWentDownOn) {
    // The point (150, 100) lies in the gap between A, which ends at 120, and B, which starts at
    // 180. Leaving A and coming back to (105, 95) still fires it, but a touch that began in the
    // gap has no item and fires none.
    struct Case {
        const char* name;
        std::vector<Vec2> path;  // down, moves; the finger lifts at the last point
        bool cancel;
        Names fired;
    } cases[] = {
        {"tap", {{100, 100}}, false, {"A"}},
        {"off and back", {{100, 100}, {150, 100}, {105, 95}}, false, {"A"}},
        {"onto another item", {{100, 100}, {200, 100}}, false, {}},
        {"off the menu", {{100, 100}, {100, 300}}, false, {}},
        {"cancelled", {{100, 100}}, true, {}},
        {"down beside, up on an item", {{150, 100}, {100, 100}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeMenu(scene_);
        fired_.clear();
        touch(TouchPhase::Began, c.path.front());
        for (std::size_t i = 1; i < c.path.size(); ++i)
            touch(TouchPhase::Moved, c.path[i]);
        // A path of one point uses that point for both the start and the end, which makes it a
        // tap.
        touch(c.cancel ? TouchPhase::Cancelled : TouchPhase::Ended, c.path.back());
        EXPECT_EQ(fired_, c.fired);
        // Whatever way the touch ended, no item may stay highlighted.
        EXPECT_FALSE(a_->isSelected());
        EXPECT_FALSE(b_->isSelected());
        // The next case builds its own menu in the same place, and this one would otherwise still
        // compete for the touches.
        menu_->removeFromParent();
    }
}

TEST_F(MenuTest, OnlyShownEnabledItemsTakeTouchesTheRestReachTheListenerBelow) {
    using Change = std::function<void(Menu*, MenuItem * a, Node * holder)>;
    // Each case changes one thing and touches one point. At scale 2 item A grows around its centre
    // to x 60..140, so 135 hits it; moved by -50 it covers 30..70, so 100 misses.
    struct Case {
        const char* name;
        Change change;
        Vec2 at;
        bool claimed;
    } cases[] = {
        {"shown", [](Menu*, MenuItem*, Node*) {}, {100, 100}, true},
        {"beside the items", [](Menu*, MenuItem*, Node*) {}, {150, 100}, false},
        {"hidden item", [](Menu*, MenuItem* a, Node*) { a->setVisible(false); }, {100, 100}, false},
        {"disabled item",
         [](Menu*, MenuItem* a, Node*) { a->setEnabled(false); },
         {100, 100},
         false},
        {"hidden menu", [](Menu* m, MenuItem*, Node*) { m->setVisible(false); }, {100, 100}, false},
        {"hidden ancestor",
         [](Menu*, MenuItem*, Node* h) { h->setVisible(false); },
         {100, 100},
         false},
        {"touch off",
         [](Menu* m, MenuItem*, Node*) { m->setTouchEnabled(false); },
         {100, 100},
         false},
        // The box in the parent's space grows with the item's scale.
        {"scaled up", [](Menu*, MenuItem* a, Node*) { a->setScale(2); }, {135, 100}, true},
        {"moved away",
         [](Menu*, MenuItem* a, Node*) { a->setPosition(-50, 0); },
         {100, 100},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain node between the scene and the menu gives the hidden ancestor case something to
        // hide.
        Node* holder = Node::create();
        scene_->addChild(holder);
        makeMenu(holder);
        c.change(menu_, a_, holder);
        fired_.clear();
        belowBegan_ = 0;
        touch(TouchPhase::Began, c.at);
        touch(TouchPhase::Ended, c.at);
        // The touch goes to one side only: claimed, it fires A and the counter stays 0; unclaimed,
        // the listener below sees it once.
        EXPECT_EQ(belowBegan_, c.claimed ? 0 : 1);
        EXPECT_EQ(fired_, c.claimed ? Names{"A"} : Names{});
        holder->removeFromParent();
    }
}

TEST_F(MenuTest, ImageItemShowsTheLookOfItsState) {
    MenuItemImage* item = MenuItemImage::create("n.png", "s.png", "d.png", nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getContentSize(), item->getNormalImage()->getContentSize());
    // Set by hand after the check on the default size, so that the touch points and the centre
    // (20, 20) do not depend on the size of the image.
    item->setContentSize({40, 40});
    Menu* menu = Menu::create({item});
    menu->setPosition(100, 100);
    scene_->addChild(menu);

    // Returns the files of the visible sprites, so a list of one name also proves that the other
    // two are hidden. The position is checked for hidden sprites as well.
    auto shown = [item] {
        Names out;
        for (Sprite* s :
             {item->getNormalImage(), item->getSelectedImage(), item->getDisabledImage()}) {
            EXPECT_EQ(s->getPosition(), (Vec2{20, 20}));  // centred in the item
            if (s->isVisible()) out.push_back(s->getImageFile());
        }
        return out;
    };
    EXPECT_EQ(shown(), Names{"n.png"});
    touch(TouchPhase::Began, {100, 100});
    EXPECT_TRUE(item->isSelected());
    EXPECT_EQ(shown(), Names{"s.png"});
    // y = 150 is above the item's top edge at 120, so the normal look returns although the finger
    // is still down; (110, 90) is inside again.
    touch(TouchPhase::Moved, {100, 150});
    EXPECT_EQ(shown(), Names{"n.png"});
    touch(TouchPhase::Moved, {110, 90});
    EXPECT_EQ(shown(), Names{"s.png"});
    touch(TouchPhase::Ended, {110, 90});
    EXPECT_EQ(shown(), Names{"n.png"});
    // The look follows the state at once, without a touch or a frame.
    item->setEnabled(false);
    EXPECT_EQ(shown(), Names{"d.png"});

    // Without a selected or disabled image, the normal one stands in.
    MenuItemImage* plain = MenuItemImage::create("n.png", "", "", nullptr);
    // With no image for a state the normal sprite must not be hidden, or the item would vanish
    // when selected or disabled.
    plain->setSelected(true);
    EXPECT_TRUE(plain->getNormalImage()->isVisible());
    plain->setEnabled(false);
    EXPECT_TRUE(plain->getNormalImage()->isVisible());
}

TEST_F(MenuTest, ACallbackMayTakeItsMenuDown) {
    makeMenu(scene_);
    frames(1);  // the scene holds the only reference now
    int calls = 0;
    a_->setCallback([&](MenuItem*) {
        ++calls;
        // Drops the last reference while the menu is still handling the touch and this callback is
        // still running, so the dispatch has to keep both alive until it returns.
        menu_->removeFromParent();
    });
    touch(TouchPhase::Began, {100, 100});
    touch(TouchPhase::Ended, {100, 100});
    frames(1);
    // The menu is gone, so this tap uses coordinates only and not menu_ or a_. It reaches the
    // listener below, while the first tap was claimed by the menu: one call and one count.
    touch(TouchPhase::Began, {100, 100});
    touch(TouchPhase::Ended, {100, 100});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(belowBegan_, 1);
}

}  // namespace
}  // namespace eng
