/*
 * Builds the title screen and drives it with timed actions, looking up its editor nodes by name.
 * onRun records Start's scale and collapses the windmill, then onTitleStart queues the timeline
 * whose callbacks start the windmill and the Start pulse. Touches share one piece of state, the
 * click node: onTouchBegan records what was hit and onTouchEnded acts on it. After a tap on Start
 * that node stays recorded, which locks the screen while onStart bounces the button and asks for
 * scene 3.
 */
#include "scenes/HomeView.h"

#include <cstdlib>
#include <string>

#include "app/LumoSDKManager.h"
#include "app/LumoScreenManager.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/input/Touch.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"
#include "scenes/MoreGamesView.h"

namespace {

constexpr const char* kLayout = "kaichang.csb";

eng::FiniteTimeAction* backOut(eng::IntervalAction* action) {
    return eng::EaseBackOut::create(action);
}

}  // namespace

HomeView* HomeView::create() {
    return eng::makeAutoreleased<HomeView>();
}

eng::Node* HomeView::uiChild(const char* name) const {
    return LumoReaderManager::getNode(getUINode(), name);
}

void HomeView::onRun() {
    addScreenLayouts("kaichang_bj.csb", kLayout);
    eng::Node* foreground = getUINode();
    // Reported once here; a missing node then simply stays out of play.
    LumoReaderManager::getNode(foreground, "start", kLayout);
    LumoReaderManager::getNode(foreground, "common", kLayout);
    LumoReaderManager::getNode(foreground, "moregame", kLayout);
    LumoReaderManager::getNode(foreground, "title", kLayout);
    LumoReaderManager::getNode(foreground, "fengche/fengye", kLayout);
    LumoReaderManager::getNode(foreground, "baby/gebo/wanju", kLayout);

    // Must come before onTitleStart, which sets Start to scale 0. Read later, startScale_ would be
    // 0, and the pulse and the tap bounce would both shrink the button to nothing.
    if (eng::Node* start = uiChild("start")) startScale_ = start->getScale();
    if (eng::Node* fengche = uiChild("fengche")) fengche->setScale(0);
    onTitleStart();
    if (MoreGamesView* panel = MoreGamesView::create()) addChild(panel);
    onAddWanJuAction();
}

void HomeView::onTitleStart() {
    if (eng::Node* title = uiChild("title")) {
        // The lift and the MoveBy below cancel out: a title laid out at y 400 is raised to 1300
        // and falls back to 400. The sequence lasts 0.5 + 0.5 + 3 x 0.1 = 1.3 s.
        title->setPositionY(title->getPositionY() + 900);
        title->runAction(eng::Sequence::create({
            eng::Delay::create(0.5f),
            backOut(eng::MoveBy::create(0.5f, {0, -900})),
            eng::ScaleTo::create(0.1f, 1.1f, 0.8f),
            eng::ScaleTo::create(0.1f, 0.9f, 1.1f),
            eng::ScaleTo::create(0.1f, 1.0f),
        }));
    }
    // The hop starts as the landing squash ends, so the two never fight over the title.
    runAction(eng::Sequence::create({
        eng::Delay::create(1.3f),
        eng::CallFunc::create([this] {
            // Zero distance with a height of 20 makes the title hop on the spot once a second, so
            // repeating it does not move it away.
            if (eng::Node* title = uiChild("title"))
                title->runAction(
                    eng::RepeatForever::create(eng::JumpBy::create(1.0f, {0, 0}, 20, 1)));
            onAddFengCheAction();
        }),
    }));

    eng::Node* common = uiChild("common");
    if (common) {
        common->setScale(0);
        common->runAction(eng::Sequence::create({
            eng::Delay::create(1.8f),
            eng::ScaleTo::create(0.5f, 1.0f),
        }));
    }
    if (eng::Node* start = uiChild("start")) start->setScale(0);
    runAction(eng::Sequence::create({
        eng::Delay::create(1.0f),
        eng::CallFunc::create([this] { Action(); }),
    }));
}

void HomeView::onAddFengCheAction() {
    eng::Node* fengche = uiChild("fengche");
    if (!fengche) return;
    fengche->runAction(eng::Sequence::create({
        backOut(eng::ScaleTo::create(0.5f, 1.0f)),
        eng::CallFunc::create([fengche] {
            if (eng::Node* fengye = LumoReaderManager::getNode(fengche, "fengye"))
                fengye->runAction(eng::RepeatForever::create(eng::RotateBy::create(0.5f, 360)));
        }),
    }));
}

void HomeView::onAddWanJuAction() {
    eng::Node* wanju = LumoReaderManager::getNode(getUINode(), "baby/gebo/wanju");
    if (!wanju) return;
    // RotateTo aims at absolute angles, so the swing between 10 and -10 degrees does not build up
    // over time.
    wanju->runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::RotateTo::create(0.5f, 10),
        eng::RotateTo::create(0.5f, -10),
        eng::CallFunc::create([] {
            if (lrand48() % 3 == 0) LumoSoundManager::getInstance()->onRandEffect();
        }),
    })));
}

void HomeView::Action() {
    eng::Node* start = uiChild("start");
    if (!start) return;
    start->runAction(eng::RepeatForever::create(eng::Sequence::create({
        backOut(eng::ScaleTo::create(0.5f, 1.1f * startScale_)),
        backOut(eng::ScaleTo::create(0.5f, startScale_)),
    })));
}

void HomeView::onStart() {
    onPlayEffect("click_btn.mp3");
    eng::Node* start = uiChild("start");
    if (!start) return;
    if (LumoEffectLayer* effects = LumoEffectLayer::getInstance())
        effects->addParticle("xiaoxing.plist", start);
    // The endless pulse has to end first, or it would keep scaling the button against the bounce.
    // The scale is then reset because the pulse may have stopped at any point; the scene changes
    // 0.2 s later.
    start->stopAllActions();
    start->setScale(startScale_);
    start->runAction(eng::Sequence::create({
        backOut(eng::ScaleTo::create(0.1f, 1.1f * startScale_)),
        backOut(eng::ScaleTo::create(0.1f, startScale_)),
        eng::CallFunc::create([] { LumoScreenManager::getInstance()->changeScene(3, true); }),
    }));
}

bool HomeView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    // onTouchEnded does not clear the click node, so it still names the last claimed button here.
    // Anything but Start is forgotten and the new touch is tested afresh.
    if (eng::Node* clicked = getClickNode()) {
        // Start was tapped: the screen is on its way to the map.
        if (clicked->getName() == "start") return false;
        setClickNode(nullptr);
    }
    for (const char* name : {"start", "common", "moregame"}) {
        eng::Node* node = uiChild(name);
        if (getIsClickNode(node, touch->getLocation())) {
            setClickNode(node);
            return true;
        }
    }
    return false;
}

// Acts on the node recorded when the touch began; where the finger is lifted makes no difference.
void HomeView::onTouchEnded(eng::Touch*, eng::Event*) {
    eng::Node* clicked = getClickNode();
    if (!clicked) return;
    const std::string& name = clicked->getName();
    if (name == "start")
        onStart();
    else if (name == "common")
        LumoSDKManager::onCommon();
    else if (name == "moregame")
        LumoSDKManager::onMore();
}
