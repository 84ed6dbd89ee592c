/*
 * Lets a finger press, slide over and release items that are direct children of a menu. The menu's
 * touch listener leads to onBegan(), which remembers one touch and one item; onMoved() keeps the
 * item's selected state in step with the finger, and onEnded() activates the item if the finger is
 * still on it. letGo() ends a press in each case, including cancelling, disabling touch and
 * leaving the scene. Image items answer the state changes by showing one of up to three sprites.
 */
#include "engine/widgets/Menu.h"

#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/input/Touch.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"

namespace eng {

// ---- MenuItem --------------------------------------------------------------------------------

MenuItem* MenuItem::create(Callback callback) {
    return makeAutoreleased<MenuItem>(std::move(callback));
}

MenuItem::~MenuItem() = default;

bool MenuItem::init(Callback callback) {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    callback_ = std::move(callback);
    return true;
}

void MenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
}

void MenuItem::setSelected(bool selected) {
    selected_ = selected;
}

void MenuItem::activate() {
    // A disabled item ignores direct calls too, not just touches.
    if (!enabled_ || !callback_) return;
    // A copy: the callback may replace itself, or drop the item.
    Callback callback = callback_;
    // Holds the item until the callback returns, even if the callback removes it from its menu.
    RefPtr<MenuItem> keep(this);
    callback(this);
}

// ---- MenuItemImage ---------------------------------------------------------------------------

MenuItemImage* MenuItemImage::create(const std::string& normalImage,
                                     const std::string& selectedImage,
                                     const std::string& disabledImage, Callback callback) {
    return makeAutoreleased<MenuItemImage>(normalImage, selectedImage, disabledImage,
                                           std::move(callback));
}

MenuItemImage::~MenuItemImage() = default;

bool MenuItemImage::init(const std::string& normalImage, const std::string& selectedImage,
                         const std::string& disabledImage, Callback callback) {
    if (!MenuItem::init(std::move(callback))) return false;
    auto look = [this](const std::string& file) -> Sprite* {
        if (file.empty()) return nullptr;
        Sprite* sprite = Sprite::create(file);
        if (sprite) addChild(sprite);
        return sprite;
    };
    normal_ = look(normalImage);
    selectedLook_ = look(selectedImage);
    disabledLook_ = look(disabledImage);
    // Must follow the creation of the looks: setContentSize() also centres them, and can only
    // reach those already stored. The normal picture alone decides the size, so without one the
    // item is 0 x 0.
    setContentSize(normal_ ? normal_->getContentSize() : Size{});
    updateLook();
    return true;
}

void MenuItemImage::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateLook();
}

void MenuItemImage::setSelected(bool selected) {
    MenuItem::setSelected(selected);
    updateLook();
}

// Keeps the pictures centred without scaling them: at 100 x 40 each one sits at 50, 20.
void MenuItemImage::setContentSize(Size size) {
    MenuItem::setContentSize(size);
    for (Sprite* sprite : {normal_, selectedLook_, disabledLook_}) {
        if (!sprite) continue;
        sprite->setAnchorPoint({0.5f, 0.5f});
        sprite->setPosition(size.width / 2, size.height / 2);
    }
}

// Disabled wins over selected, and a missing picture falls back to the normal one. A disabled item
// without a disabled picture therefore looks normal even while selected.
void MenuItemImage::updateLook() {
    Sprite* shown = normal_;
    if (!isEnabled() && disabledLook_)
        shown = disabledLook_;
    else if (isEnabled() && isSelected() && selectedLook_)
        shown = selectedLook_;
    for (Sprite* sprite : {normal_, selectedLook_, disabledLook_})
        if (sprite) sprite->setVisible(sprite == shown);
}

// ---- Menu ------------------------------------------------------------------------------------

Menu* Menu::create() {
    return makeAutoreleased<Menu>();
}

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
    Menu* menu = create();
    if (!menu) return nullptr;
    for (MenuItem* item : items)
        if (item) menu->addChild(item);
    return menu;
}

Menu::~Menu() = default;

bool Menu::init() {
    if (!Node::init()) return false;
    listener_ = TouchListener::create();
    listener_->setSwallowTouches(true);
    // Capturing this is safe: the node's destructor unregisters the listener, and the dispatcher
    // never calls an unregistered one.
    listener_->onTouchBegan = [this](Touch* t, Event*) { return onBegan(t); };
    listener_->onTouchMoved = [this](Touch* t, Event*) { onMoved(t); };
    listener_->onTouchEnded = [this](Touch* t, Event*) { onEnded(t); };
    listener_->onTouchCancelled = [this](Touch* t, Event*) { onCancelled(t); };
    syncListener();
    return true;
}

void Menu::setTouchEnabled(bool enabled) {
    touchEnabled_ = enabled;
    // Done while the press is still known: once the listener is removed, no end event would arrive
    // to clear the selected look.
    if (!enabled) letGo();
    syncListener();
}

// Compares the wanted state with the registered one and acts only on a difference, so init(),
// onEnter() and setTouchEnabled() can all call it without registering twice.
void Menu::syncListener() {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (touchEnabled_ && !listener_->isRegistered())
        dispatcher->addListenerWithSceneGraphPriority(listener_.get(), this);
    else if (!touchEnabled_ && listener_->isRegistered())
        dispatcher->removeListener(listener_.get());
}

void Menu::onEnter() {
    Node::onEnter();
    // A clean-up on the way out dropped the listener.
    syncListener();
}

void Menu::onExit() {
    // The dispatcher serves no node outside the scene: the finger's end will never come.
    letGo();
    Node::onExit();
}

bool Menu::canTake(const MenuItem* item, Vec2 world) {
    if (!item->isEnabled()) return false;
    // A hidden ancestor hides the item as well, so the whole chain is checked, up to the root.
    for (const Node* n = item; n; n = n->getParent())
        if (!n->isVisible()) return false;
    const Node* parent = item->getParent();
    // The bounding box is in the parent's coordinates, so the world point is converted to the
    // parent's space, not the item's.
    Vec2 p = parent ? parent->toNodeSpace(world) : world;
    return item->getBoundingBox().containsPoint(p);
}

MenuItem* Menu::itemAt(Vec2 world) const {
    const std::vector<Node*>& children = getSortedChildren();
    // The item drawn last is on top.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        // An item that cannot take the touch does not block it: an enabled item beneath a disabled
        // one is still found. Children that are not menu items are passed over.
        if (item && canTake(item, world)) return item;
    }
    return nullptr;
}

bool Menu::onBegan(Touch* touch) {
    // One finger at a time: a second touch is refused until the first has ended or been let go.
    if (touch_) return false;
    MenuItem* item = itemAt(touch->getLocation());
    if (!item) return false;
    touch_ = touch;
    pressed_ = item;
    item->setSelected(true);
    return true;
}

void Menu::onMoved(Touch* touch) {
    if (touch_.get() != touch || !pressed_) return;
    // An item removed from this menu during the press counts as left, so it loses its selected
    // look. Sliding off an item and back on selects it again, but sliding onto a different item
    // does not switch to it.
    bool over = pressed_->getParent() == this && canTake(pressed_.get(), touch->getLocation());
    if (over != pressed_->isSelected()) pressed_->setSelected(over);
}

void Menu::onEnded(Touch* touch) {
    if (touch_.get() != touch) return;
    // Own reference, because letGo() resets pressed_ before the item is activated.
    RefPtr<MenuItem> item = pressed_;
    bool over = item && item->getParent() == this && canTake(item.get(), touch->getLocation());
    // Clears the press before the callback runs, so the callback finds the item unselected and the
    // menu ready for a new touch.
    letGo();
    // Last: the callback may take the menu down.
    if (over) item->activate();
}

void Menu::onCancelled(Touch* touch) {
    // Ends the press without activating the item.
    if (touch_.get() == touch) letGo();
}

// Harmless when nothing is pressed, so callers need not check first. The item is deselected before
// its reference is dropped.
void Menu::letGo() {
    if (pressed_) pressed_->setSelected(false);
    pressed_.reset();
    touch_.reset();
}

}  // namespace eng
