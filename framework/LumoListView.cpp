#include "framework/LumoListView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/LumoHooks.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/Touch.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Menu.h"
#include "framework/LumoButtonLayer.h"

namespace {
constexpr int kListTouchPriority = -1;
// A new icon's box leaves room around its picture for the selection pulse and the lock badge.
constexpr float kIconBoxFactor = 1.28f;
// Cells are never narrower (along the table) than this, so small icons stay easy to hit.
constexpr float kMinCellExtent = 100;
// How far the finger must leave the strip, across it, before an icon comes out (x UI scale).
constexpr float kPullDistance = 60;
constexpr float kSlideSeconds = 0.5f;
constexpr float kSlideOutDelay = 0.1f;
constexpr float kOpeningScrollSeconds = 0.5f;
constexpr float kPulseSeconds = 0.5f;
constexpr float kPulseFactor = 0.9f;
// The tint of the chosen icon: the engine's standard mid grey.
constexpr eng::Color3B kSelectedGrey{166, 166, 166};
}  // namespace

// ---- icon ------------------------------------------------------------------------------------

LumoListIconView* LumoListIconView::create() {
    return eng::makeAutoreleased<LumoListIconView>();
}

void LumoListIconView::addFile(std::string file, eng::Texture*) {
    setFileName(file);
    if (eng::Sprite* picture = eng::Sprite::create(file)) {
        eng::Node* holder = getChildByName("icon");
        if (holder) {
            holder->addChild(picture);
        } else {
            addChild(picture);
            setAnchorPoint({0.5f, 0.5f});
            picture->setName("icon");
            eng::Size size = picture->getContentSize();
            setContentSize({size.width * kIconBoxFactor, size.height * kIconBoxFactor});
        }
        eng::Size box = getContentSize();
        picture->setPosition(box.width / 2, box.height / 2);
    }
    lumoHooks().iconList.addIconLock(this);
}

void LumoListIconView::onClickEffect(bool selected) {
    eng::Node* picture = getChildByName("icon");
    if (!picture) return;
    float scale = picture->getScale();
    picture->setColor(selected ? kSelectedGrey : eng::Color3B::white());
    picture->stopAllActions();
    if (selected) {
        picture->runAction(eng::RepeatForever::create(eng::Sequence::create({
            eng::ScaleTo::create(kPulseSeconds, kPulseFactor * scale),
            eng::ScaleTo::create(kPulseSeconds, scale),
        })));
    } else {
        picture->setScale(scale);
    }
}

// ---- list: life ------------------------------------------------------------------------------

LumoListView* LumoListView::create() {
    return eng::makeAutoreleased<LumoListView>();
}

LumoListView::~LumoListView() {
    // The table may outlive this view by a moment (its parent releases it later); it must not
    // call back into a view that is gone.
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
    // An icon can outlive its list (an unlock under way holds it); it must not point back here.
    for (LumoListIconView* icon : icons_) {
        if (icon->getListView() == this) icon->setListView(nullptr);
        icon->release();
    }
}

void LumoListView::onEnter() {
    listener_ = eng::RefPtr<eng::TouchListener>(eng::TouchListener::create());
    bindTouchHandlers(listener_.get());
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithFixedPriority(
        listener_.get(), kListTouchPriority);
    if (eng::Node* ui = getUINode()) home_ = ui->getPosition();
    // The node's own enter: the list takes touches only through its fixed-priority listener.
    eng::Node::onEnter();
}

void LumoListView::onExit() {
    if (listener_)
        eng::Director::getInstance()->getEventDispatcher()->removeListener(listener_.get());
    listener_.reset();
    eng::Node::onExit();
}

// ---- list: contents --------------------------------------------------------------------------

void LumoListView::addIconView(std::vector<LumoListIconView*>* icons, int direction) {
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
        table_->removeFromParent(true);
        table_ = nullptr;
    }
    // Retain first: the new vector may hold icons of the old one.
    std::vector<LumoListIconView*> next = icons ? *icons : std::vector<LumoListIconView*>{};
    for (LumoListIconView* icon : next) {
        icon->retain();
        // How tools and scripts find an icon ("icon3"); its picture is the child "icon".
        icon->setName("icon" + std::to_string(icon->getIconNum()));
    }
    for (LumoListIconView* icon : icons_)
        icon->release();
    icons_ = std::move(next);
    direction_ = direction;
    // The old icons may be gone now; a drag under way keeps its own drop node.
    selected_ = nullptr;

    eng::Node* ui = getUINode();
    eng::Node* area = ui ? ui->getChildByName("quyu") : nullptr;
    if (!area) {
        eng::logf("LumoListView: the list's layout has no node \"quyu\"; no table shown");
        return;
    }
    table_ = eng::TableView::create(this, area->getContentSize());
    if (!table_) return;
    table_->setDirection(direction == LIST_VERTICAL ? eng::ScrollDirection::Vertical
                                                    : eng::ScrollDirection::Horizontal);
    table_->setPosition(0, 0);
    table_->setDelegate(this);
    // The list passes its own touches on; the table's listener would only see them twice.
    table_->setTouchEnabled(false);
    area->addChild(table_);
    float s = ui->getScaleX();
    area->setScale(s != 0 ? 1 / s : 1);
    table_->setScale(s);
}

void LumoListView::onRunEndSlideStart() {
    if (!table_) return;
    table_->reloadData();
    bool vertical = table_->getDirection() == eng::ScrollDirection::Vertical;
    eng::Vec2 from = vertical ? table_->maxContainerOffset() : table_->minContainerOffset();
    eng::Vec2 to = vertical ? table_->minContainerOffset() : table_->maxContainerOffset();
    table_->setContentOffset(from);
    table_->setContentOffsetInDuration(to, kOpeningScrollSeconds);
}

void LumoListView::onListVisible(bool visible, int side) {
    eng::Node* ui = getUINode();
    if (!table_ || !ui) return;
    ui->stopAllActions();
    if (visible) {
        setVisible(true);
        ui->runAction(eng::EaseBackOut::create(eng::MoveTo::create(kSlideSeconds, home_)));
        return;
    }
    eng::Node* bg = ui->getChildByName("bg");
    eng::Size size = bg ? bg->getContentSize() : eng::Size{};
    eng::Vec2 target = home_;
    if (table_->getDirection() != eng::ScrollDirection::Vertical)
        target.y -= size.height * ui->getScaleY();
    else if (side == 1)
        target.x -= size.width * ui->getScaleX();
    else
        target.x += size.width * ui->getScaleX();
    ui->runAction(eng::Sequence::create({
        eng::Delay::create(kSlideOutDelay),
        eng::EaseBackOut::create(eng::MoveTo::create(kSlideSeconds, target)),
        eng::CallFunc::create([this] { setVisible(false); }),
    }));
}

eng::Size LumoListView::getIconSize(std::size_t index) {
    if (index >= icons_.size()) return {};
    eng::Size icon = icons_[index]->getContentSize();
    eng::Node* area = getUINode() ? getUINode()->getChildByName("quyu") : nullptr;
    if (!table_ || !area) return icon;
    eng::Size strip = area->getContentSize();
    if (table_->getDirection() == eng::ScrollDirection::Vertical)
        return {strip.width, std::max(icon.height, kMinCellExtent)};
    return {std::max(icon.width, kMinCellExtent), strip.height};
}

// ---- list: table -----------------------------------------------------------------------------

std::size_t LumoListView::numberOfCellsInTableView(eng::TableView*) {
    return icons_.size();
}

eng::Size LumoListView::tableCellSizeForIndex(eng::TableView*, std::size_t index) {
    return getIconSize(index);
}

eng::TableViewCell* LumoListView::tableCellAtIndex(eng::TableView* table, std::size_t index) {
    if (eng::TableViewCell* existing = table->cellAtIndex(index)) return existing;
    if (index >= icons_.size()) return nullptr;
    eng::TableViewCell* cell = eng::TableViewCell::create();
    eng::Size size = getIconSize(index);
    cell->setContentSize(size);
    LumoListIconView* icon = icons_[index];
    // Without clean-up: the selection pulse goes on when the icon scrolls back into view.
    if (icon->getParent()) icon->removeFromParent(false);
    icon->setPosition(size.width / 2, size.height / 2);
    cell->addChild(icon);
    lumoHooks().iconList.changeLockPng(icon);
    return cell;
}

void LumoListView::tableCellTouched(eng::TableView*, eng::TableViewCell* cell) {
    if (!cell || cell->getIdx() >= icons_.size()) return;
    LumoListIconView* icon = icons_[cell->getIdx()];
    if (icon->getIsLock()) {
        lumoHooks().iconList.onClickIconLock(icon);
        return;
    }
    // onClick may refill the list; the tapped icon must live until the end of this call.
    eng::RefPtr<LumoListIconView> keep(icon);
    lumoHooks().iconList.onOpenCollect();
    icon->onClick();
    for (LumoListIconView* each : icons_)
        each->onClickEffect(each == icon);
}

std::size_t LumoListView::numberOfCells(eng::TableView* table) {
    return numberOfCellsInTableView(table);
}
eng::Size LumoListView::cellSizeForIndex(eng::TableView* table, std::size_t index) {
    return tableCellSizeForIndex(table, index);
}
eng::TableViewCell* LumoListView::cellAtIndex(eng::TableView* table, std::size_t index) {
    return tableCellAtIndex(table, index);
}
void LumoListView::cellTouched(eng::TableView* table, eng::TableViewCell* cell) {
    tableCellTouched(table, cell);
}

// ---- list: touches ---------------------------------------------------------------------------

bool LumoListView::onTouchBegan(eng::Touch* touch, eng::Event* event) {
    // The strip runs up the right edge, under the HUD's Next: a list served before the HUD must
    // not make the step's end unreachable.
    if (LumoButtonLayer* hud = LumoButtonLayer::getInstance())
        if (hud->isRunning() && getIsClickNode(hud->getNextBtn(), touch->getLocation()))
            return false;
    if (!table_ || !table_->touchBegan(touch, event)) return false;
    touchStart_ = touch->getLocation();
    selected_ = nullptr;
    if (eng::TableViewCell* cell = table_->getTouchedCell())
        if (cell->getIdx() < icons_.size()) selected_ = icons_[cell->getIdx()];
    return true;
}

void LumoListView::onTouchMoved(eng::Touch* touch, eng::Event* event) {
    if (dragging_) {
        onDropListMoved(touch);
        return;
    }
    if (!table_) return;
    eng::Vec2 moved = touch->getLocation() - touchStart_;
    float threshold = kPullDistance * (getUINode() ? getUINode()->getScaleX() : 1);
    bool across = (direction_ == LIST_VERTICAL && std::fabs(moved.x) > threshold) ||
                  (direction_ == LIST_HORIZONTAL && std::fabs(moved.y) > threshold);
    if (getIsDroped() && selected_ && selected_->getIconNum() >= 0 && across &&
        !lumoHooks().iconList.getIconIsLock(selected_)) {
        table_->clearTouchedCell();
        table_->touchEnded(touch, event);
        dragging_ = true;
        onDropListBegan(touch);
        return;
    }
    table_->touchMoved(touch, event);
}

void LumoListView::onTouchEnded(eng::Touch* touch, eng::Event* event) {
    if (dragging_) {
        dragging_ = false;
        onDropListEnded(touch);
        return;
    }
    selected_ = nullptr;
    touchStart_ = touch->getLocation();
    if (table_) table_->touchEnded(touch, event);
}

void LumoListView::onTouchCancelled(eng::Touch* touch, eng::Event* event) {
    if (dragging_) {
        dragging_ = false;
        onDropListEnded(touch);
        return;
    }
    if (table_) table_->touchCancelled(touch, event);
}

// ---- list: pulling an icon out ---------------------------------------------------------------

void LumoListView::onDropListBegan(eng::Touch* touch) {
    if (!selected_) return;
    setDropNode(selected_);
    onDropBegin(touch, selected_->getFileName(), false, false);
}

void LumoListView::onDropListMoved(eng::Touch* touch) {
    onDropMove(touch);
}

void LumoListView::onDropListEnded(eng::Touch* touch) {
    for (LumoListIconView* icon : icons_)
        icon->onClickEffect(icon == selected_);
    if (eng::Sprite* copy = getDropingView()) copy->setVisible(false);
    // onClick may refill the list; the icon must outlive this call.
    eng::RefPtr<LumoListIconView> keep(selected_);
    if (selected_) selected_->onClick();
    onDropEnd(touch);
}
