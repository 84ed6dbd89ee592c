#include "extras/PrintScreenView.h"

#include "app/LumoLayers.h"
#include "app/LumoScreenManager.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"

PrintScreenView* PrintScreenView::create() {
    return eng::makeAutoreleased<PrintScreenView>();
}

void PrintScreenView::onRun() {
    eng::Sprite* backdrop = eng::Sprite::create("printscreen/printscreen_alpha_bg.png");
    if (!backdrop) return;
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    backdrop->setPosition(win.width / 2, win.height / 2);
    backdrop->setScale(LumoScreenManager::getScreenBigScale680_1024());
    addChild(backdrop);
    setUINode(backdrop);
}

bool PrintScreenView::onTouchBegan(eng::Touch*, eng::Event*) {
    return true;
}

void PrintScreenView::onTouchEnded(eng::Touch*, eng::Event*) {
    // The layer may hold the last reference; keep this alive until the handler returns.
    eng::RefPtr<PrintScreenView> keep(this);
    if (LumoUiLayer* ui = LumoUiLayer::getInstance()) ui->removeHideBannerUI(this);
}
