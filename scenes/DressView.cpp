#include "scenes/DressView.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "app/LumoData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/input/Touch.h"
#include "engine/scene/Sprite.h"
#include "extras/TrophyManager.h"
#include "framework/LumoBlink.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoReaderManager.h"

namespace {

constexpr const char* kScreenLayout = "4.csb";
constexpr const char* kToolLayout = "4_ui.csb";
constexpr const char* kListLayout = "frame_list_0.csb";
constexpr const char* kMotherRow = "tool_mm";
constexpr const char* kBabyRow = "tool_bb";
// Out of sight under the bottom edge of the window.
constexpr float kRowAway = -200;
constexpr float kRowSlideSeconds = 0.5f;
constexpr float kSwitchShrinkSeconds = 0.3f;
constexpr float kPulseSeconds = 0.5f;
constexpr float kPulseScale = 1.1f;
constexpr int kCategories = 9;

using PutOn = void (SaveFaceView::*)(bool, LumoListIconView*, eng::Vec2);

/// One item category: where its tool button is, what its list shows, what choosing does.
struct DressCategory {
    int list;            // the DRESS_LIST value
    const char* row;     // the tool row of its character
    const char* button;  // its button, a direct child of the row
    int icons;           // icon 0 takes the item off
    const char* image;   // icon picture: this, the icon number in decimal, ".png"
    const char* iconName;
    void (LumoData::*set)(int);
    PutOn putOn;
    int usedFlag;     // index into the tool view's used-flags
    int takeOff;      // the number icon 0 stores: the default item, or 0 for none
    bool endsLookup;  // a hit on its button ends the tool view's touch at once
};

using D = LumoData;
using S = SaveFaceView;

// The mother's clothes run to 16, so the lock table's clothes entry 18 never meets an icon.
const DressCategory kDress[kCategories] = {
    {DRESS_MM_TOUFA, kMotherRow, "mm_toufa", 11, "mn_4/mn_ui/mm/mn_toufa_ui",
     "dressup_mm_toufa_icon", &D::setTouFa, &S::addDressUpTouFa, 0, 1, false},
    {DRESS_MM_YIFU, kMotherRow, "mm_yifu", 17, "mn_4/mn_ui/mm/mn_yifu_ui", "dressup_mm_yifu_icon",
     &D::setYiFu, &S::addDressUpYiFu, 1, 1, false},
    {DRESS_MM_XIEZI, kMotherRow, "mm_xiezi", 11, "mn_4/mn_ui/mm/mn_xiezi_ui",
     "dressup_mm_xiezi_icon", &D::setShoe, &S::addDressUpXieZi, 4, 1, false},
    {DRESS_MM_XIANGLIAN, kMotherRow, "mm_xianglian", 11, "mn_4/mn_ui/mm/mn_xianglian_ui",
     "dressup_mm_xianglian_icon", &D::setXiangLian, &S::addDressUpXiangLian, 2, 0, false},
    {DRESS_MM_ERHUAN, kMotherRow, "mm_erhuan", 11, "mn_4/mn_ui/mm/mn_erhuan_ui",
     "dressup_mm_erhuan_icon", &D::setErHuan, &S::addDressUpErHuan, 3, 0, false},
    {DRESS_BB_TOUFA, kBabyRow, "bb_toufa", 11, "mn_4/mn_ui/bb/mn_toufa_ui", "dressup_bb_toufa_icon",
     &D::setBbTouFa, &S::addDressUpBbTouFa, 6, 1, false},
    {DRESS_BB_YIFU, kBabyRow, "bb_yifu", 13, "mn_4/mn_ui/bb/mn_yifu_ui", "dressup_bb_yifu_icon",
     &D::setBbYiFu, &S::addDressUpBbYiFu, 7, 1, false},
    {DRESS_BB_XIEZI, kBabyRow, "bb_xiezi", 11, "mn_4/mn_ui/bb/mn_xiezi_ui", "dressup_bb_xiezi_icon",
     &D::setBbShoe, &S::addDressUpBbXieZi, 5, 1, true},
    {DRESS_BB_WANJU, kBabyRow, "bb_wanju", 11, "mn_4/mn_ui/bb/mn_wanju_ui", "dressup_bb_wanju_icon",
     &D::setBbWanJu, &S::addDressUpBbWanJu, 8, 1, false},
};

/// The category of DRESS_LIST value `list`, or null.
const DressCategory* categoryOf(int list) {
    for (const DressCategory& c : kDress)
        if (c.list == list) return &c;
    return nullptr;
}

/// The category whose button is `button` in the row `row`, or null.
const DressCategory* categoryAt(std::string_view row, std::string_view button) {
    for (const DressCategory& c : kDress)
        if (row == c.row && button == c.button) return &c;
    return nullptr;
}

/// Pulses `node` for ever (to 1.1 and back, 1 s a round); `done` runs at the end of each round.
void runSwitchPulse(eng::Node* node, std::function<void()> done) {
    node->stopAllActions();
    node->runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::ScaleTo::create(kPulseSeconds, kPulseScale),
        eng::ScaleTo::create(kPulseSeconds, 1.0f),
        eng::CallFunc::create(std::move(done)),
    })));
}

}  // namespace

// ---- screen ---------------------------------------------------------------------------------

DressView* DressView::create() {
    return eng::makeAutoreleased<DressView>();
}

DressView::~DressView() {
    if (DressViewInstance == this) DressViewInstance = nullptr;
}

void DressView::onRun() {
    addScreenLayouts("4_bj.csb", kScreenLayout);
    addSavedLook();

    if (DressToolView* tool = DressToolView::create()) addChild(tool);
    list_ = DressListView::create();
    if (list_) {
        addChild(list_);
        list_->setVisible(false);
    }
    onEye();
    DressViewInstance = this;
}

void DressView::onAddList(int list) {
    if (list_) list_->onAddList(list);
}

void DressView::onEye() {
    eng::Node* ui = getUINode();
    lumoRunBlink(this, LumoReaderManager::getNode(ui, "mm/face/biyan", kScreenLayout),
                 LumoReaderManager::getNode(ui, "bb/face/biyan", kScreenLayout), &currentEye_);
}

bool DressView::onTouchBegan(eng::Touch*, eng::Event*) {
    return false;
}

// ---- tool box -------------------------------------------------------------------------------

DressToolView* DressToolView::create() {
    return eng::makeAutoreleased<DressToolView>();
}

DressToolView::~DressToolView() {
    if (DressToolViewInstance == this) DressToolViewInstance = nullptr;
}

void DressToolView::onRun() {
    eng::Node* ui =
        LumoReaderManager::getNodeFromStudio(kToolLayout, ALIGN_BOTTOM_CENTER, SCALE_SMALL);
    setUINode(ui);
    addChild(ui);
    used_.assign(kCategories, false);
    // Reported once here; a missing button simply cannot be tapped.
    for (const DressCategory& c : kDress)
        LumoReaderManager::getNode(ui, std::string(c.row) + "/" + c.button, kToolLayout);

    if (eng::Node* up = LumoReaderManager::getNode(ui, "up", kToolLayout)) up->setScale(0);
    if (eng::Node* mm = LumoReaderManager::getNode(ui, "mm", kToolLayout)) mm->setVisible(false);
    if (eng::Node* bb = LumoReaderManager::getNode(ui, "bb", kToolLayout))
        runSwitchPulse(bb, [this] { switchAllowed_ = true; });
    if (eng::Node* row = LumoReaderManager::getNode(ui, kBabyRow, kToolLayout))
        row->setPositionY(kRowAway);
    DressToolViewInstance = this;
}

bool DressToolView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    const eng::Vec2 at = touch->getLocation();
    auto* screen = dynamic_cast<DressView*>(getParent());
    // The baby's row is looked at first: while the rows slide past each other a tap may hit
    // buttons of both.
    for (const char* rowName : {kBabyRow, kMotherRow}) {
        eng::Node* row = LumoReaderManager::getNode(getUINode(), rowName);
        if (!row) continue;
        const std::vector<eng::Node*> buttons = row->getChildren();
        for (eng::Node* button : buttons) {
            if (!getIsClickNode(button, at)) continue;
            const DressCategory* c = categoryAt(rowName, button->getName());
            if (!c) continue;
            if (screen) screen->onAddList(c->list);
            if (c->endsLookup) return false;
        }
    }
    if (switchAllowed_) {
        if (getIsClickNode(LumoReaderManager::getNode(getUINode(), "bb"), at))
            onSwitch(true);
        else if (getIsClickNode(LumoReaderManager::getNode(getUINode(), "mm"), at))
            onSwitch(false);
    }
    return false;
}

void DressToolView::onSwitch(bool toBaby) {
    eng::Node* ui = getUINode();
    eng::Node* leaving = LumoReaderManager::getNode(ui, toBaby ? "bb" : "mm");
    eng::Node* coming = LumoReaderManager::getNode(ui, toBaby ? "mm" : "bb");
    switchAllowed_ = false;
    if (auto* screen = dynamic_cast<DressView*>(getParent()))
        if (DressListView* list = screen->getListView()) list->onListVisible(false, 0);
    if (leaving) {
        leaving->stopAllActions();
        leaving->runAction(eng::Sequence::create({
            eng::ScaleTo::create(kSwitchShrinkSeconds, 0),
            eng::CallFunc::create([leaving] { leaving->setVisible(false); }),
        }));
    }
    // Switching back is allowed only once the button that came has pulsed once (1 s).
    if (coming) {
        coming->setVisible(true);
        runSwitchPulse(coming, [this] { switchAllowed_ = true; });
    }
    const struct {
        const char* row;
        float y;
    } slides[] = {{kMotherRow, toBaby ? kRowAway : 0}, {kBabyRow, toBaby ? 0 : kRowAway}};
    for (const auto& slide : slides) {
        if (eng::Node* row = LumoReaderManager::getNode(ui, slide.row)) {
            row->stopAllActions();
            row->runAction(
                eng::EaseBackOut::create(eng::MoveTo::create(kRowSlideSeconds, {0, slide.y})));
        }
    }
}

void DressToolView::setUsed(int list) {
    if (const DressCategory* c = categoryOf(list))
        if (static_cast<std::size_t>(c->usedFlag) < used_.size()) used_[c->usedFlag] = true;
}

bool DressToolView::getAllUsed() const {
    return used_.size() == kCategories &&
           std::all_of(used_.begin(), used_.end(), [](bool u) { return u; });
}

// ---- list -----------------------------------------------------------------------------------

DressListView* DressListView::create() {
    return eng::makeAutoreleased<DressListView>();
}

void DressListView::onRun() {
    eng::Node* ui =
        LumoReaderManager::getNodeFromStudio(kListLayout, ALIGN_RIGHT_BOTTOM, SCALE_FULL_Y);
    setUINode(ui);
    addChild(ui);
}

void DressListView::onAddList(int list) {
    const DressCategory* c = categoryOf(list);
    std::vector<LumoListIconView*> icons;
    for (int i = 0; c && i < c->icons; ++i) {
        DressListIconView* icon = DressListIconView::create();
        icon->setIconName(c->iconName);
        icon->setIconNum(i);
        icon->setIconStyle(list);
        icon->setListView(this);
        icon->addFile(c->image + std::to_string(i) + ".png", nullptr);
        icons.push_back(icon);
    }
    // The list takes its own reference of each icon.
    addIconView(&icons, LIST_VERTICAL);
    setIsDroped(c != nullptr);
    onListVisible(true, 0);
    onRunEndSlideStart();
}

// ---- icon -----------------------------------------------------------------------------------

DressListIconView* DressListIconView::create() {
    return eng::makeAutoreleased<DressListIconView>();
}

void DressListIconView::onClick() {
    auto* list = dynamic_cast<LumoListView*>(getListView());
    auto* screen = list ? dynamic_cast<DressView*>(list->getParent()) : nullptr;
    if (!screen) {
        eng::logLine("DressListIconView: the icon's list is not on the dress-up screen");
        return;
    }
    // A pulled icon flies from where the finger let it go, a tapped one from its cell.
    eng::Sprite* copy = list->getDropingView();
    const eng::Vec2 start = copy ? copy->getWorldPosition() : getWorldPosition();

    DressToolView* tool = DressToolView::DressToolViewInstance;
    if (const DressCategory* c = categoryOf(getIconStyle())) {
        LumoData* data = LumoData::getInstance();
        const int n = getIconNum();
        if (n != 0) {
            (data->*c->set)(n);
            (screen->*c->putOn)(true, this, start);
        } else {
            (data->*c->set)(c->takeOff);
            (screen->*c->putOn)(false, nullptr, {0, 0});
        }
        if (tool) tool->setUsed(c->list);
    }
    if (tool && tool->getAllUsed() && LumoButtonLayer::offerNext()) {
        // Won when dress-up offers its Next.
        TrophyManager::getInstance()->onOpenTrophy(4);
    }
}
