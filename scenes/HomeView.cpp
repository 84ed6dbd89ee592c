#include "scenes/HomeView.h"

#include "framework/LumoReaderManager.h"

HomeView* HomeView::create() {
    return eng::makeAutoreleased<HomeView>();
}

void HomeView::onRun() {
    eng::Node* background = LumoReaderManager::getNodeFromStudio("kaichang_bj.csb", 2, 2);
    setUIBgNode(background);
    addChild(background);
    eng::Node* foreground = LumoReaderManager::getNodeFromStudio("kaichang.csb", 2, 3);
    setUINode(foreground);
    addChild(foreground);
}
