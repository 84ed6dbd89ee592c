#include "minigames/MiniGameView.h"

#include <string>

#include "app/LumoData.h"
#include "engine/widgets/Label.h"
#include "framework/LumoReaderManager.h"

MiniGameView* MiniGameView::create() {
    return eng::makeAutoreleased<MiniGameView>();
}

void MiniGameView::onRun() {
    eng::Node* node = LumoReaderManager::getNodeFromStudio680_1024("minigame/minigame.csb", 1, 3);
    setUINode(node);
    addChild(node);
    eng::Node* button = node->getChildByName("minigame");
    auto* num = button ? dynamic_cast<eng::Label*>(button->getChildByName("num")) : nullptr;
    if (num) num->setString(std::to_string(LumoData::getInstance()->getCoinNum()));
}
