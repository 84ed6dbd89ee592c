/*
 * Works as a press and release pair: the touch down remembers which named button was hit, the
 * release turns that name into a new game, or into none for "close". Either way the popup removes
 * itself, and only then is a game that was made handed to the mini-game layer. The effect layer is
 * hidden and shown by the popup's own enter and exit, which is why that order matters.
 */
#include "minigames/SelectGameView.h"

#include "app/LumoLayers.h"
#include "app/LumoSDKManager.h"
#include "engine/input/Touch.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"
#include "minigames/DaDiShuView.h"
#include "minigames/JieShuiGuoView.h"
#include "minigames/RongPingZiView.h"

namespace {
constexpr const char* kLayout = "minigame/selectgame.csb";
}  // namespace

SelectGameView* SelectGameView::create() {
    return eng::makeAutoreleased<SelectGameView>();
}

void SelectGameView::onRun() {
    addGrayLayer();
    eng::Node* node = LumoReaderManager::getNodeFromStudio680_1024(kLayout, 2, 3);
    setUINode(node);
    addChild(node);
    LumoSDKManager::showCBInterstial();
}

void SelectGameView::onEnter() {
    if (LumoEffectLayer* effects = LumoEffectLayer::getInstance()) effects->setVisible(false);
    LumoUIView::onEnter();
}

void SelectGameView::onExit() {
    if (LumoEffectLayer* effects = LumoEffectLayer::getInstance()) effects->setVisible(true);
    LumoUIView::onExit();
}

bool SelectGameView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    setClickNode(nullptr);
    // The loop stops at the first hit, so where buttons overlap the earlier name wins.
    // onTouchEnded compares the same names, so a new game needs an entry in both places.
    for (const char* name : {"close", "jieshuiguo", "dadishu", "rongpingzi"}) {
        eng::Node* node = LumoReaderManager::getNode(getUINode(), name, kLayout);
        if (getIsClickNode(node, touch->getLocation())) {
            setClickNode(node);
            break;
        }
    }
    return true;
}

void SelectGameView::onTouchEnded(eng::Touch*, eng::Event*) {
    eng::Node* click = getClickNode();
    if (!click) return;
    setClickNode(nullptr);
    const std::string& name = click->getName();
    eng::Node* game = nullptr;
    if (name == "dadishu") {
        game = DaDiShuView::create();
    } else if (name == "rongpingzi") {
        game = RongPingZiView::create();
    } else if (name == "jieshuiguo") {
        game = JieShuiGuoView::create();
    }
    // Kept until the end of the frame: the popup is still in its own touch handler. It leaves
    // before the game comes, since leaving shows the effect layer that the game must hide.
    retain();
    autorelease();
    removeFromParent();
    if (game) LumoMiniGameLayer::getInstance()->addMiniGame(game);
}
