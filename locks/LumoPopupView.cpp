/*
 * Runs a modal popup from entering the scene to closing: entering registers a touch listener,
 * leaving drops it. A finger going down searches the recorded button paths for the one hit, and
 * lifting it hands that path to the subclass hook before the popup removes itself. addPopupLayout
 * has to run before touches arrive, since the hit test looks under the UI node it sets.
 */
#include "locks/LumoPopupView.h"

#include "engine/input/EventDispatcher.h"
#include "engine/input/Touch.h"
#include "engine/scene/Director.h"
#include "framework/LumoReaderManager.h"

namespace {
constexpr int kModalPriority = -3;
}

void LumoPopupView::onEnter() {
    listener_ = eng::RefPtr<eng::TouchListener>(eng::TouchListener::create());
    bindTouchHandlers(listener_.get());
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithFixedPriority(
        listener_.get(), kModalPriority);
    // The node's own enter: the popup needs neither a scene-graph listener nor the sound ticker.
    eng::Node::onEnter();
}

void LumoPopupView::onExit() {
    if (listener_)
        eng::Director::getInstance()->getEventDispatcher()->removeListener(listener_.get());
    // Each onEnter creates a new listener, so the old one is let go here.
    listener_.reset();
    eng::Node::onExit();
}

void LumoPopupView::addPopupLayout(const std::string& file, std::vector<std::string> buttons) {
    addGrayLayer();
    eng::Node* ui = LumoReaderManager::getNodeFromStudio680_1024(file, ALIGN_CENTER, SCALE_SMALL);
    setUINode(ui);
    addChild(ui);
    for (const std::string& button : buttons)
        LumoReaderManager::getNode(ui, button, file.c_str());  // one log line for a missing one
    buttons_ = std::move(buttons);
}

bool LumoPopupView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    // Reset first, so a touch that misses leaves onTouchEnded nothing to act on.
    setClickNode(nullptr);
    chosen_.clear();
    for (const std::string& button : buttons_) {
        eng::Node* node = LumoReaderManager::getNode(getUINode(), button);
        if (getIsClickNode(node, touch->getLocation())) {
            setClickNode(node);
            chosen_ = button;
            break;
        }
    }
    return true;
}

void LumoPopupView::onTouchEnded(eng::Touch*, eng::Event*) {
    if (!getClickNode()) return;
    // The popup may be released by close(); keep it until the handler is done.
    eng::RefPtr<LumoPopupView> self(this);
    // The copy stays fixed while onButton runs, whatever happens to chosen_ meanwhile.
    const std::string chosen = chosen_;
    setClickNode(nullptr);
    onButton(chosen);
    close();
}

void LumoPopupView::close() {
    removeFromParent(true);
}
