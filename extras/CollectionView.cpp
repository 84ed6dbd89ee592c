#include "extras/CollectionView.h"

#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"

CollectionView* CollectionView::create() {
    return eng::makeAutoreleased<CollectionView>();
}

void CollectionView::onRun() {
    addGrayLayer();
    eng::Sprite* panel = eng::Sprite::create("collect/card_0.png");
    if (!panel) return;
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    panel->setName("collection");
    panel->setPosition(win.width / 2, win.height / 2);
    addChild(panel);
    setUINode(panel);
}

bool CollectionView::onTouchBegan(eng::Touch*, eng::Event*) {
    return true;
}

void CollectionView::onTouchEnded(eng::Touch*, eng::Event*) {
    // The parent may hold the last reference; keep this alive until the handler returns.
    eng::RefPtr<CollectionView> keep(this);
    removeFromParent();
}
