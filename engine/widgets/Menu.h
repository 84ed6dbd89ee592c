// Buttons: menu items that run a callback when tapped, and the menu node that takes the touches
// for the items among its children. Owned by their parents like any node. Main thread only.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "engine/base/Ref.h"
#include "engine/input/EventListener.h"
#include "engine/input/Touch.h"
#include "engine/scene/Node.h"

namespace eng {

class Sprite;

/// A tappable node, centred on its position (anchor (0.5, 0.5)). It looks pressed while a finger
/// that went down on it is over it; its menu runs the callback on release.
class MenuItem : public Node {
public:
    using Callback = std::function<void(MenuItem*)>;

    /// An item of no size that runs `callback` when tapped. Autoreleased.
    static MenuItem* create(Callback callback);
    /// What create() runs; false if the node cannot be set up.
    bool init(Callback callback);
    const char* getTypeName() const override { return "MenuItem"; }

    // ---- state -----------------------------------------------------------------------------
    /// A disabled item takes no touches and runs no callback. On by default.
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    /// Pressed look on or off; the menu sets it while a finger is over the item.
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    /// Replaces the callback; an empty one does nothing.
    void setCallback(Callback callback) { callback_ = std::move(callback); }
    /// Runs the callback with this item, if the item is enabled.
    virtual void activate();

protected:
    ~MenuItem() override;

private:
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

/// A menu item drawn with one of three images: normal, selected (pressed) and disabled.
class MenuItemImage : public MenuItem {
public:
    /// Child sprites of the three image files; an empty selected or disabled name shows the
    /// normal image in that state. The item takes the normal image's content size. Returns an
    /// autoreleased item; an image that cannot be made leaves that look empty.
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const std::string& disabledImage, Callback callback);
    /// What create() runs; false if the node cannot be set up.
    bool init(const std::string& normalImage, const std::string& selectedImage,
              const std::string& disabledImage, Callback callback);
    const char* getTypeName() const override { return "MenuItemImage"; }

    // ---- looks -----------------------------------------------------------------------------
    /// The sprites, owned by the item; null where none was made.
    Sprite* getNormalImage() const { return normal_; }
    Sprite* getSelectedImage() const { return selectedLook_; }
    Sprite* getDisabledImage() const { return disabledLook_; }

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    /// Keeps the images centred in the item.
    void setContentSize(Size size) override;

protected:
    ~MenuItemImage() override;

private:
    void updateLook();

    Sprite* normal_ = nullptr;  // children: owned by the item
    Sprite* selectedLook_ = nullptr;
    Sprite* disabledLook_ = nullptr;
};

/// A plain node (anchored at its lower-left corner, no size) whose item children take taps. Its
/// swallowing touch listener follows it in the drawing order and claims a touch only when it
/// goes down on a shown, enabled item; that item's callback runs when the finger lifts over it.
class Menu : public Node {
public:
    /// An empty menu. Autoreleased.
    static Menu* create();
    /// A menu holding `items`, in that order.
    static Menu* create(std::initializer_list<MenuItem*> items);
    /// What create() runs; false if the node cannot be set up.
    bool init() override;
    const char* getTypeName() const override { return "Menu"; }

    // ---- touches ---------------------------------------------------------------------------
    /// Registers (true) or removes (false) the menu's listener. On by default; it is registered
    /// again when the menu re-enters the scene after a clean-up.
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    /// The item a finger went down on and is still pressing, or null.
    MenuItem* getPressedItem() const { return pressed_.get(); }

    void onEnter() override;
    void onExit() override;

protected:
    ~Menu() override;

private:
    void syncListener();
    /// The item child under `world` that can take a touch, front-most first; null when none.
    MenuItem* itemAt(Vec2 world) const;
    static bool canTake(const MenuItem* item, Vec2 world);
    bool onBegan(Touch* touch);
    void onMoved(Touch* touch);
    void onEnded(Touch* touch);
    void onCancelled(Touch* touch);
    /// Forgets the finger and unpresses its item.
    void letGo();

    bool touchEnabled_ = true;
    RefPtr<TouchListener> listener_;
    RefPtr<Touch> touch_;       // the finger pressing an item
    RefPtr<MenuItem> pressed_;  // the item it went down on
};

}  // namespace eng
