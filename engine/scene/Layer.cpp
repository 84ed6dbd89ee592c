/*
 * Sizes a node to the window and turns its touch switch into listener registration with the
 * director's dispatcher. The listener is built once, on the first enable, and its callbacks
 * forward to the virtual handlers. Whether touches are on is read from the listener's
 * registration, so no separate flag can disagree with it.
 */
#include "engine/scene/Layer.h"

#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Director.h"

namespace eng {

Layer* Layer::create() {
    return makeAutoreleased<Layer>();
}

Layer::~Layer() = default;

bool Layer::init() {
    if (!Node::init()) return false;
    setAnchorPoint({0, 0});
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

void Layer::setTouchEnabled(bool enabled) {
    if (enabled == isTouchEnabled()) return;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (!enabled) {
        // The listener and its callbacks are kept, so a later enable only has to register it
        // again.
        dispatcher->removeListener(touchListener_.get());
        return;
    }
    if (!touchListener_) {
        touchListener_ = TouchListener::create();
        // Capturing this is safe: the node's destructor unregisters the listener, and the
        // dispatcher never calls an unregistered one.
        touchListener_->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        touchListener_->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        touchListener_->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        touchListener_->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    }
    // setSwallowsTouches may have run before the listener existed, so the stored choice is applied
    // at registration.
    touchListener_->setSwallowTouches(swallowsTouches_);
    dispatcher->addListenerWithSceneGraphPriority(touchListener_.get(), this);
}

bool Layer::isTouchEnabled() const {
    return touchListener_ && touchListener_->isRegistered();
}

void Layer::setSwallowsTouches(bool swallows) {
    swallowsTouches_ = swallows;
    if (touchListener_) touchListener_->setSwallowTouches(swallows);
}

bool Layer::onTouchBegan(Touch*, Event*) {
    return false;
}
void Layer::onTouchMoved(Touch*, Event*) {}
void Layer::onTouchEnded(Touch*, Event*) {}
void Layer::onTouchCancelled(Touch*, Event*) {}

}  // namespace eng
