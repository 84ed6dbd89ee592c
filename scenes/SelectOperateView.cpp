#include "scenes/SelectOperateView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/base/Log.h"
#include "engine/input/Touch.h"
#include "engine/scene/Sprite.h"

namespace {
constexpr const char* kFrameImage = "selectflag.png";
// The frame stands this far beyond the larger side of the item, in the item's own points.
constexpr float kFrameMargin = 30;
// A touch that ends this close to its start on both axes is a tap: it lets the item go.
constexpr float kTapSlop = 30;
constexpr float kMinScale = 0.5f;
constexpr float kMaxScale = 2.0f;
}  // namespace

// ---- manager ------------------------------------------------------------------------------------

SelectOperateManager* SelectOperateManager::getInstance() {
    static SelectOperateManager instance;
    return &instance;
}

void SelectOperateManager::addSelectOperate(eng::Node* item, eng::Vec2 lowerLeft,
                                            eng::Vec2 upperRight) {
    removeSelectOperate();
    if (!item) return;
    SelectOperateView* frame = SelectOperateView::create();
    if (!frame) return;
    current_ = frame;
    frame->setLeftBottom(lowerLeft);
    frame->setRightTop(upperRight);
    item->addChild(frame);
    eng::Size itemSize = item->getContentSize();
    frame->setPosition(itemSize.width / 2, itemSize.height / 2);
    float side = std::max(itemSize.width, itemSize.height);
    float frameWidth = frame->getContentSize().width;
    if (frameWidth > 0) frame->setScale((side + kFrameMargin) / frameWidth);
}

void SelectOperateManager::removeSelectOperate() {
    if (!current_) return;
    SelectOperateView* frame = current_;
    // A frame whose item is outside the scene gets no exit call to forget it.
    current_ = nullptr;
    frame->removeFromParent();
}

void SelectOperateManager::clearSelectOperate() {
    current_ = nullptr;
}

// ---- frame --------------------------------------------------------------------------------------

SelectOperateView* SelectOperateView::create() {
    return eng::makeAutoreleased<SelectOperateView>();
}

SelectOperateView::~SelectOperateView() {
    SelectOperateManager* manager = SelectOperateManager::getInstance();
    if (manager->getSelectOperate() == this) manager->clearSelectOperate();
}

void SelectOperateView::onRun() {
    setAnchorPoint({0.5f, 0.5f});
    eng::Sprite* picture = eng::Sprite::create(kFrameImage);
    if (!picture) {
        eng::logf("%s: cannot load the frame picture; the frame is drawn empty", kFrameImage);
        return;
    }
    eng::Size size = picture->getContentSize();
    setContentSize(size);
    picture->setPosition(size.width / 2, size.height / 2);
    addChild(picture);
}

void SelectOperateView::onExit() {
    // Only the frame the manager knows may clear it: a stale frame leaving late must not make
    // the manager forget a newer one.
    SelectOperateManager* manager = SelectOperateManager::getInstance();
    if (manager->getSelectOperate() == this) manager->clearSelectOperate();
    LumoBaseView::onExit();
}

eng::Vec2 SelectOperateView::toItemParentSpace(eng::Vec2 world) const {
    eng::Node* it = item();
    eng::Node* space = it ? it->getParent() : nullptr;
    return space ? space->toNodeSpace(world) : world;
}

bool SelectOperateView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    setClickNode(nullptr);
    startPoint_ = touch->getLocation();
    eng::Node* it = item();
    if (!it) return true;
    startScale_ = it->getScale();
    startAngle_ = getRotation(toItemParentSpace(startPoint_));
    if (getIsClickNode(it, startPoint_)) setClickNode(it);
    return true;
}

void SelectOperateView::onTouchMoved(eng::Touch* touch, eng::Event*) {
    if (!item()) return;
    if (getClickNode()) {
        onMove(touch);
    } else {
        onScale(touch);
        onRotation(touch);
    }
}

void SelectOperateView::onTouchEnded(eng::Touch* touch, eng::Event*) {
    eng::Node* it = item();
    if (!it) return;
    // Either removal may delete this frame: nothing after it touches a member.
    if (!it->isVisible()) {
        it->removeFromParent();
        return;
    }
    eng::Vec2 delta = touch->getLocation() - startPoint_;
    if (std::fabs(delta.x) <= kTapSlop && std::fabs(delta.y) <= kTapSlop) removeFromParent();
}

void SelectOperateView::onMove(eng::Touch* touch) {
    eng::Node* it = item();
    if (!it) return;
    eng::Vec2 p = toItemParentSpace(touch->getLocation());
    it->setPosition(p);
    if (p.x <= leftBottom_.x || p.x >= rightTop_.x || p.y <= leftBottom_.y || p.y >= rightTop_.y)
        it->setVisible(false);
}

float SelectOperateView::getRotation(eng::Vec2 point) const {
    eng::Node* it = item();
    eng::Vec2 centre = it ? it->getPosition() : eng::Vec2{};
    float a = std::atan2(point.y - centre.y, point.x - centre.x) * 180 / std::numbers::pi_v<float>;
    // The engine turns clockwise; atan2 counts counter-clockwise.
    if (a > 0) return 360 - a;
    if (a < 0) return -a;
    return 0;
}

void SelectOperateView::onRotation(eng::Touch* touch) {
    eng::Node* it = item();
    if (!it) return;
    it->setRotation(getRotation(toItemParentSpace(touch->getLocation())) - startAngle_);
}

void SelectOperateView::onScale(eng::Touch* touch) {
    eng::Node* it = item();
    if (!it) return;
    eng::Vec2 origin = it->getPosition();
    eng::Vec2 start = toItemParentSpace(startPoint_) - origin;
    eng::Vec2 now = toItemParentSpace(touch->getLocation()) - origin;
    // A touch that started level with the item on an axis says nothing about growth on it.
    bool useX = start.x != 0, useY = start.y != 0;
    if (!useX && !useY) return;
    float rx = useX ? std::fabs(now.x) / std::fabs(start.x) : 0;
    float ry = useY ? std::fabs(now.y) / std::fabs(start.y) : 0;
    float scale = std::clamp(std::max(rx, ry) * startScale_, kMinScale, kMaxScale);
    it->setScale(scale);
}
