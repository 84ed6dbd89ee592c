/*
 * Both views follow one pattern: onRun() puts up a centred picture, then runs a timed action on
 * the view itself. In one the action preloads six sound effects, in the other it moves the game on
 * to the home screen. The callbacks capture nothing and reach the managers through their
 * singletons.
 */
#include "app/LoadingView.h"

#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"

namespace {
// A full-window picture at the centre, covering the window.
void addCoverSprite(eng::Node* view, const char* file) {
    eng::Sprite* sprite = eng::Sprite::create(file);
    // Without a sprite the view stays empty, but the caller's timed action still runs.
    if (!sprite) return;
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    sprite->setScale(LumoScreenManager::getScreenBigScale());
    sprite->setPosition(win.width / 2, win.height / 2);
    view->addChild(sprite);
}
}  // namespace

LoadingView* LoadingView::create() {
    return eng::makeAutoreleased<LoadingView>();
}

void LoadingView::onRun() {
    addCoverSprite(this, "loading.png");
    // Preloading directly in onRun() would hold up the picture's first frame; the 0.1 s delay
    // leaves time to draw it.
    runAction(eng::Sequence::create({eng::Delay::create(0.1f), eng::CallFunc::create([] {
                                         LumoSoundManager* sound = LumoSoundManager::getInstance();
                                         for (const char* file :
                                              {"click_btn.mp3", "lingling.mp3", "shua.mp3",
                                               "tumo.mp3", "xiangji.mp3", "xingxing.mp3"})
                                             sound->onPreloadEffect(file);
                                     })}));
}

LogoView* LogoView::create() {
    return eng::makeAutoreleased<LogoView>();
}

void LogoView::onRun() {
    addCoverSprite(this, "logo.png");
    // This is the logo's only way forward: without this action the game would stay here.
    runAction(eng::Sequence::create({eng::Delay::create(0.5f), eng::CallFunc::create([] {
                                         LumoScreenManager::getInstance()->changeScene(SCENE_HOME,
                                                                                       true);
                                     })}));
}
