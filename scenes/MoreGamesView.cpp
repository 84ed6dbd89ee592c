/*
 * Builds a small looping control from a studio layout and passes a tap on it to LumoSDKManager.
 * Both onRun variants load their own layout, set it as the UI node and only then call the shared
 * addAction, which looks its nodes up under that UI node. From there the animation runs on endless
 * actions, with no state kept here. onTouchBegan decides whether a touch belongs to the panel, and
 * onTouchEnded acts on that claim alone.
 */
#include "scenes/MoreGamesView.h"

#include <string>

#include "app/LumoSDKManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/input/Touch.h"
#include "engine/widgets/ParticleSystem.h"
#include "framework/LumoReaderManager.h"

namespace {

eng::CallFunc* showIt(eng::Node* node, bool visible) {
    return eng::CallFunc::create([node, visible] { node->setVisible(visible); });
}

}  // namespace

MoreGamesView* MoreGamesView::create() {
    return eng::makeAutoreleased<MoreGamesView>();
}

void MoreGamesView::onRun() {
    eng::Node* node =
        LumoReaderManager::getActionNodeFromStudio("moregames/moregames.csb", 7, 3, true);
    setUINode(node);
    addChild(node);
    addAction();
}

void MoreGamesView::addAction() {
    eng::Node* root = getUINode();
    const std::string file = root ? root->getName() : "";
    eng::Node* panel = LumoReaderManager::getNode(root, "moregames", file.c_str());
    if (!panel) return;

    for (eng::Node* icon : panel->getChildren()) {
        if (icon->getName() != "icon") continue;
        // A tag outside the range would make one of the two outer waits negative: tag 5 gives 4 -
        // 5 = -1.
        if (icon->getTag() < 1 || icon->getTag() > 4) {
            eng::logf("layout \"%s\": icon with tag %d outside 1..4 left as it is", file.c_str(),
                      icon->getTag());
            continue;
        }
        // The waits and the 1 s on show add up to 4 s for each tag, which keeps the icons in step:
        // tag 3 waits 2 s, shows for 1 s, then waits 1 s.
        const float t = static_cast<float>(icon->getTag());
        icon->setVisible(false);
        icon->runAction(eng::RepeatForever::create(eng::Sequence::create({
            eng::Delay::create(t - 1),
            showIt(icon, true),
            eng::Delay::create(1.0f),
            showIt(icon, false),
            eng::Delay::create(4 - t),
        })));
    }
    if (eng::Node* flag = LumoReaderManager::getNode(panel, "flag", file.c_str()))
        flag->runAction(eng::RepeatForever::create(eng::Sequence::create({
            eng::ScaleTo::create(0.5f, 1.1f),
            eng::ScaleTo::create(0.5f, 0.9f),
        })));

    const eng::Vec2 at = panel->getPosition();
    // The spark becomes a sibling of the panel, so the half sizes need the panel's own scale: a
    // width of 200 at scale 0.5 gives 50. The corners take the panel's position as its centre.
    const float hw = panel->getContentSize().width / 2 * panel->getScaleX();
    const float hh = panel->getContentSize().height / 2 * panel->getScaleY();
    eng::ParticleSystem* spark = eng::ParticleSystem::create("moregames/anniu_gen.plist");
    // This is also where the fourth move ends, so the loop repeats without a jump.
    spark->setPosition(at.x - hw, at.y + hh);
    spark->runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::MoveTo::create(1.0f, {at.x + hw, at.y + hh}),
        eng::MoveTo::create(1.0f, {at.x + hw, at.y - hh}),
        eng::MoveTo::create(1.0f, {at.x - hw, at.y - hh}),
        eng::MoveTo::create(1.0f, {at.x - hw, at.y + hh}),
    })));
    root->addChild(spark);
}

bool MoreGamesView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    eng::Node* panel = LumoReaderManager::getNode(getUINode(), "moregames");
    if (!getIsClickNode(panel, touch->getLocation())) return false;
    setClickNode(panel);
    return true;
}

void MoreGamesView::onTouchEnded(eng::Touch*, eng::Event*) {
    LumoSDKManager::onMore();
}

MoreGamesBtnView* MoreGamesBtnView::create() {
    return eng::makeAutoreleased<MoreGamesBtnView>();
}

void MoreGamesBtnView::onRun() {
    eng::Node* node = LumoReaderManager::getNodeFromStudio("moregames/moregames_btn.csb", 1, 3);
    setUINode(node);
    addChild(node);
    addAction();
}
