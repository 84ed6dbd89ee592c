/*
 * Builds a screen from a layout, the saved look and a list of hair icons, and lets one toy be
 * dragged. The screen's onRun adds the list as its own child, and the list's onRun makes the icons
 * and gives each a link back to the list. A click follows that link to the list and on to its
 * parent, the screen, which receives the chosen hair. Touches on the toy take a separate path,
 * through the inherited drop methods.
 */
#include "host/TestScreen.h"

#include <string>
#include <vector>

#include "app/LumoData.h"
#include "engine/input/Touch.h"
#include "framework/LumoListView.h"
#include "framework/LumoReaderManager.h"
#include "scenes/SaveFaceView.h"

namespace {

constexpr int kHairIcons = 11;  // the mother's hair 0 to 10

/// One hair of the list: choosing it stores the number and flies the icon onto the mother.
class HairIcon : public LumoListIconView {
public:
    static HairIcon* create() { return eng::makeAutoreleased<HairIcon>(); }
    // Does nothing unless the icon has a list whose parent is a SaveFaceView.
    void onClick() override {
        eng::Node* list = getListView();
        auto* screen = list ? dynamic_cast<SaveFaceView*>(list->getParent()) : nullptr;
        if (!screen) return;
        LumoData::getInstance()->setTouFa(getIconNum());
        eng::Vec2 at = getPosition();
        // The icon's position is relative to its parent, while the screen is given a world
        // position.
        if (eng::Node* parent = getParent()) at = parent->toWorldSpace(at);
        screen->addDressUpTouFa(false, this, at);
    }
};

/// The dress-up strip on the right, icons pulled out sideways.
class HairList : public LumoListView {
public:
    static HairList* create() { return eng::makeAutoreleased<HairList>(); }
    void onRun() override {
        eng::Node* ui = LumoReaderManager::getNodeFromStudio("frame_list_0.csb", ALIGN_RIGHT_BOTTOM,
                                                             SCALE_FULL_Y);
        setUINode(ui);
        addChild(ui);
        std::vector<LumoListIconView*> icons;
        for (int n = 0; n < kHairIcons; ++n) {
            HairIcon* icon = HairIcon::create();
            // The same number picks the picture and is what a click stores: icon 3 shows
            // mn_toufa_ui3.png and stores 3.
            icon->setIconNum(n);
            icon->setIconName("test_toufa");
            icon->setListView(this);
            icon->addFile("mn_4/mn_ui/mm/mn_toufa_ui" + std::to_string(n) + ".png", nullptr);
            icons.push_back(icon);
        }
        setIsDroped(true);
        addIconView(&icons, LIST_VERTICAL);
        onRunEndSlideStart();
    }
};

/// The saved look as the dress-up screen restores it (eight categories, the toy not), a
/// draggable toy and the hair list.
class FrameworkTestScreen : public SaveFaceView {
public:
    static FrameworkTestScreen* create() { return eng::makeAutoreleased<FrameworkTestScreen>(); }

    void onRun() override {
        eng::Node* ui =
            LumoReaderManager::getNodeFromStudio("test/test_screen.csb", ALIGN_CENTER, SCALE_SMALL);
        setUINode(ui);
        addChild(ui);
        addSavedLook();
        // The list must be a direct child of the screen, since HairIcon::onClick casts the list's
        // parent; under another node, clicks would have no effect.
        if (HairList* list = HairList::create()) addChild(list, 1);
    }

    // Accepts only touches that land on the toy. The toy is set as the drop node first, because
    // onDropBegin is not passed it.
    bool onTouchBegan(eng::Touch* touch, eng::Event*) override {
        eng::Node* toy = getUINode()->getChildByName("wanju_drag");
        if (!getIsClickNode(toy, touch->getLocation())) return false;
        setDropNode(toy);
        onDropBegin(touch, "", false, false);
        return true;
    }
    void onTouchMoved(eng::Touch* touch, eng::Event*) override { onDropMove(touch); }
    void onTouchEnded(eng::Touch* touch, eng::Event*) override { onDropEnd(touch); }
};

}  // namespace

// Returned as a plain Node, so callers need none of the classes private to this file.
eng::Node* createFrameworkTestScreen() {
    return FrameworkTestScreen::create();
}
