/*
 * Provides what the app's views share: building on init, touch handlers, hit tests, a limit on
 * repeated sounds and the loading of screen layouts. init() calls the virtual onRun(), where a
 * view builds its content; entering the scene then connects the touch methods to a listener.
 * LumoBaseView registers by scene-graph order and starts a ticker, while the modal LumoUIView
 * registers at a fixed priority and starts none.
 */
#include "framework/LumoBaseView.h"

#include "app/LumoScreenManager.h"
#include "app/LumoSoundManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"
#include "framework/LumoReaderManager.h"

namespace {
constexpr const char* kEffectTicker = "lumo.updateEffect";
constexpr float kTickSeconds = 0.05f;
constexpr int kTicksBetweenSounds = 9;
}  // namespace

bool LumoBaseView::init() {
    if (!eng::Node::init()) return false;
    onRun();
    return true;
}

// The lambdas call virtual methods, so a subclass only overrides the handlers it needs. They
// capture a plain pointer, so the listener must not fire after the view is gone.
void LumoBaseView::bindTouchHandlers(eng::TouchListener* listener) {
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](eng::Touch* t, eng::Event* e) { return onTouchBegan(t, e); };
    listener->onTouchMoved = [this](eng::Touch* t, eng::Event* e) { onTouchMoved(t, e); };
    listener->onTouchEnded = [this](eng::Touch* t, eng::Event* e) { onTouchEnded(t, e); };
    listener->onTouchCancelled = [this](eng::Touch* t, eng::Event* e) { onTouchCancelled(t, e); };
}

void LumoBaseView::onEnter() {
    eng::TouchListener* listener = eng::TouchListener::create();
    bindTouchHandlers(listener);
    // Registered against this node, so it needs no member and no removal in onExit(), unlike the
    // listener of LumoUIView.
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(listener,
                                                                                          this);
    schedule([this](float dt) { updateEffect(dt); }, kEffectTicker, kTickSeconds);
    eng::Node::onEnter();
}

void LumoBaseView::onExit() {
    unschedule(kEffectTicker);
    eng::Node::onExit();
}

void LumoBaseView::updateEffect(float) {
    ++effectTicks_;
}

bool LumoBaseView::onTouchBegan(eng::Touch*, eng::Event*) {
    return false;
}
void LumoBaseView::onTouchMoved(eng::Touch*, eng::Event*) {}
void LumoBaseView::onTouchEnded(eng::Touch*, eng::Event*) {}
// Treated as a release, so an override of onTouchEnded() must expect cancelled touches too.
void LumoBaseView::onTouchCancelled(eng::Touch* touch, eng::Event* event) {
    onTouchEnded(touch, event);
}

void LumoBaseView::onPlayEffect(std::string name) {
    // Passes from the tenth tick on: 10 * 0.05 s, about half a second between sounds. A sound
    // asked for earlier is dropped, not queued. The count advances only while the ticker runs.
    if (effectTicks_ <= kTicksBetweenSounds) return;
    effectTicks_ = 0;
    LumoSoundManager::getInstance()->onPlayEffect(name.c_str());
}

// Accepts null, so a node lookup can be passed to the hit tests without checking it first.
bool LumoBaseView::isHittable(eng::Node* node) {
    return node && node->isVisible() && node->getOpacity() != 0 &&
           LumoScreenManager::getScreenNodeVisible(node);
}

bool LumoBaseView::getIsClickNode(eng::Node* node, eng::Vec2 point) {
    if (!isHittable(node)) return false;
    // The bounding box is given in the parent's space, so the window point is converted to it; a
    // node without a parent is compared directly.
    eng::Vec2 p = node->getParent() ? node->getParent()->toNodeSpace(point) : point;
    eng::Rect box = node->getBoundingBox();
    // A box shrunk to a line or a point (a button still at scale 0 before it pops in) holds
    // nothing a finger can touch, although its edges would count.
    if (box.size.width <= 0 || box.size.height <= 0) return false;
    return p.x >= box.getMinX() && p.x <= box.getMaxX() && p.y >= box.getMinY() &&
           p.y <= box.getMaxY();
}

bool LumoBaseView::getIsClickNodeRect(eng::Node* node, eng::Vec2 point, float size) {
    if (!isHittable(node)) return false;
    eng::Vec2 p = node->getParent() ? node->getParent()->toNodeSpace(point) : point;
    // Tests a square of side `size` around the point, measured in the parent's units, for overlap
    // with the box. A point at x 100 with size 40 covers 80 to 120, so a box starting at 120 still
    // counts.
    float left = p.x - size / 2, bottom = p.y - size / 2;
    eng::Rect box = node->getBoundingBox();
    return left <= box.getMaxX() && left + size >= box.getMinX() && bottom <= box.getMaxY() &&
           bottom + size >= box.getMinY();
}

void LumoBaseView::addGrayLayer() {
    eng::Sprite* gray = eng::Sprite::create("common/hui.png");
    if (!gray) return;
    eng::Size win = eng::Director::getInstance()->getWinSize();
    eng::Size size = gray->getContentSize();
    gray->setPosition(win.width / 2, win.height / 2);
    // Each axis gets its own scale, so the image covers the window whatever its proportions. The
    // check avoids dividing by zero for an image without a size.
    if (size.width > 0 && size.height > 0)
        gray->setScale(win.width / size.width, win.height / size.height);
    addChild(gray);
}

// ---- modal popup ------------------------------------------------------------------------------

void LumoUIView::onEnter() {
    // Replaces the base class's listener instead of adding to it. Lower numbers come first, so at
    // -3 this popup is asked after PrintScreenView, which uses -4.
    listener_ = eng::RefPtr<eng::TouchListener>(eng::TouchListener::create());
    bindTouchHandlers(listener_.get());
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithFixedPriority(
        listener_.get(), -3);
    eng::Node::onEnter();
}

void LumoUIView::onExit() {
    if (listener_)
        eng::Director::getInstance()->getEventDispatcher()->removeListener(listener_.get());
    listener_.reset();
    eng::Node::onExit();
}

void LumoBaseView::addScreenLayouts(const std::string& background, const std::string& foreground) {
    // Added first so that it lies beneath the foreground. The two layouts are scaled by different
    // rules, so a place in one does not carry over to the other unchanged.
    eng::Node* bg = LumoReaderManager::getNodeFromStudio(background, ALIGN_CENTER, SCALE_BIG);
    setUIBgNode(bg);
    addChild(bg);
    eng::Node* ui = LumoReaderManager::getNodeFromStudio(foreground, ALIGN_CENTER, SCALE_SMALL);
    setUINode(ui);
    addChild(ui);
}
