/*
 * Shows the coin count on a button and opens the game chooser when it is tapped. A timer polls
 * LumoData for the count, so code that changes the coins need not notify this view. The touch is
 * remembered as the click node when it begins and acted on when it ends.
 */
#include "minigames/MiniGameView.h"

#include <string>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "engine/input/Touch.h"
#include "engine/widgets/Label.h"
#include "framework/LumoReaderManager.h"
#include "minigames/SelectGameView.h"

namespace {
constexpr const char* kLayout = "minigame/minigame.csb";
constexpr const char* kUpdateKey = "minigame.update";
}  // namespace

MiniGameView* MiniGameView::create() {
    return eng::makeAutoreleased<MiniGameView>();
}

void MiniGameView::onRun() {
    eng::Node* node = LumoReaderManager::getNodeFromStudio680_1024(kLayout, 1, 3);
    setUINode(node);
    addChild(node);
    // Needs the UI node set above, because update looks the label up in it.
    update(0);
}

void MiniGameView::onEnter() {
    schedule([this](float dt) { update(dt); }, kUpdateKey, 0.1f);
    LumoBaseView::onEnter();
}

void MiniGameView::onExit() {
    unschedule(kUpdateKey);
    LumoBaseView::onExit();
}

void MiniGameView::update(float) {
    auto* num =
        dynamic_cast<eng::Label*>(LumoReaderManager::getNode(getUINode(), "minigame/num", kLayout));
    if (num) num->setString(std::to_string(LumoData::getInstance()->getCoinNum()));
}

bool MiniGameView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    eng::Node* button = LumoReaderManager::getNode(getUINode(), "minigame", kLayout);
    if (!getIsClickNode(button, touch->getLocation())) return false;
    setClickNode(button);
    return true;
}

void MiniGameView::onTouchEnded(eng::Touch*, eng::Event*) {
    eng::Node* click = getClickNode();
    // Cleared before the checks, so one press cannot open a second chooser.
    setClickNode(nullptr);
    if (!click || click->getName() != "minigame") return;
    if (SelectGameView* chooser = SelectGameView::create())
        LumoUiLayer::getInstance()->addChild(chooser);
}
