/*
 * Dims the screen and spins a sprite at its centre, while the listener inherited from
 * LumoPopupView takes each touch and does nothing with it.
 */
#include "locks/VideoLoadingView.h"

#include "app/LumoScreenManager.h"
#include "engine/actions/Actions.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"

VideoLoadingView* VideoLoadingView::create() {
    return eng::makeAutoreleased<VideoLoadingView>();
}

void VideoLoadingView::onRun() {
    addGrayLayer();
    eng::Sprite* wheel = eng::Sprite::create("ministore/video_loading.png");
    // Without the image the backdrop still stands and touches are still blocked.
    if (!wheel) return;
    addChild(wheel);
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    wheel->setPosition(win.width / 2, win.height / 2);
    wheel->setScale(LumoScreenManager::getScreenBigScale680_1024());
    // Two half turns of 1 s make a lap; the callback then sets 360 back to 0 for the next.
    wheel->runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::RotateTo::create(1.0f, 180),
        eng::RotateTo::create(1.0f, 360),
        eng::CallFunc::create([wheel] { wheel->setRotation(0); }),
    })));
}

bool VideoLoadingView::onTouchBegan(eng::Touch*, eng::Event*) {
    return true;
}
