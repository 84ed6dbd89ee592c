/*
 * Runs the two hub screens, where a tap leads to another screen. On the map the touch-down picks a
 * node; the lift turns it into a screen number through the screen table, and a bounce ends by
 * requesting the change. The playground does all of this in the touch-down: it matches the node's
 * name to a ride row, pulses the ride and requests its screen. Both search the same table, with 0
 * standing for no screen, and both need their layout set before any node is looked up.
 */
#include "scenes/MapView.h"

#include <stdlib.h>

#include <initializer_list>
#include <string>

#include "app/LumoData.h"
#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "app/LumoScreenTable.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/input/Touch.h"
#include "extras/TrophyManager.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"

namespace {

// Won when the playground first offers its Next: all three rides done.
constexpr int kPlaygroundTrophy = 1;

// The rides are the screens the table gives a pulse draw; each is the node of its name in "gk".
bool isRide(const LumoScreen& screen) {
    // 0 is a valid draw, so the test includes it; only a negative value marks a screen that is no
    // ride.
    return screen.ridePulse >= 0;
}

bool allRidesPlayed() {
    for (const LumoScreen& screen : lumoScreens())
        if (isRide(screen) && !LumoData::getInstance()->getRidePlayed(screen.number)) return false;
    return true;
}

// One log line per editor node the screen needs but its layout lacks; touches then look the
// nodes up silently and skip what is missing.
void reportMissing(eng::Node* root, const char* file, std::initializer_list<const char*> paths) {
    for (const char* path : paths)
        LumoReaderManager::getNode(root, path, file);
}

void changeSceneWithLoading(int scene) {
    LumoScreenManager::getInstance()->changeScene(scene, true);
}

}  // namespace

// ---- map ----------------------------------------------------------------------------------------

MapView* MapView::create() {
    return eng::makeAutoreleased<MapView>();
}

void MapView::onRun() {
    eng::Node* background = LumoReaderManager::getActionNodeFromStudio("ditu_bj.csb", 2, 2, true);
    setUIBgNode(background);
    addChild(background);
    eng::Node* foreground = LumoReaderManager::getActionNodeFromStudio("ditu.csb", 10, 3, true);
    setUINode(foreground);
    addChild(foreground);
    reportMissing(foreground, "ditu.csb", {"step", "jiangbei", "yun1", "yun2"});
    addYunCaiAction();
}

void MapView::addYunCaiAction() {
    eng::Node* yun1 = getUINode()->getChildByName("yun1");
    eng::Node* yun2 = getUINode()->getChildByName("yun2");
    // Each cloud's target is the other's starting point, so with one missing neither is moved.
    if (!yun1 || !yun2) return;
    yun1Start_ = yun1->getPosition();
    yun2Start_ = yun2->getPosition();
    // One round takes 24.1 + 1.5 = 25.6 s. MoveTo aims at a fixed point, so without the jump home
    // the cloud would already be at its target in the second round and stand still from then on.
    auto cross = [](eng::Node* cloud, eng::Vec2 home, eng::Vec2 away) {
        cloud->runAction(eng::RepeatForever::create(eng::Sequence::create({
            eng::MoveTo::create(24.1f, away),
            eng::CallFunc::create([cloud, home] { cloud->setPosition(home); }),
            eng::Delay::create(1.5f),
        })));
    };
    cross(yun1, yun1Start_, yun2Start_);
    cross(yun2, yun2Start_, yun1Start_);
}

int MapView::getSceneOfNode(const eng::Node* node) {
    if (!node) return 0;
    if (node->getName() == "jiangbei") return SCENE_TROPHY;
    // Tag 0 is turned away before the search, so a table row whose mapStep is 0 can never be
    // reached from a step.
    if (node->getName() != "step" || node->getTag() == 0) return 0;
    for (const LumoScreen& screen : lumoScreens())
        if (screen.mapStep == node->getTag()) return screen.number;
    return 0;
}

bool MapView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    if (getClickNode()) return false;
    eng::Vec2 point = touch->getLocation();
    // The container and its children share the name "step"; the tag that selects the screen is
    // read from the child, so the child is what gets stored.
    if (eng::Node* steps = getUINode()->getChildByName("step")) {
        for (eng::Node* step : steps->getChildren()) {
            if (step->getName() == "step" && getIsClickNode(step, point)) {
                setClickNode(step);
                return true;
            }
        }
    }
    eng::Node* cup = getUINode()->getChildByName("jiangbei");
    if (getIsClickNode(cup, point)) {
        setClickNode(cup);
        return true;
    }
    return false;
}

void MapView::onTouchEnded(eng::Touch*, eng::Event*) {
    onSeleteScene();
}

void MapView::onSeleteScene() {
    eng::Node* chosen = getClickNode();
    if (!chosen) return;
    int scene = getSceneOfNode(chosen);
    // The bounce is relative to the scale the node has now: a step at 0.8 grows to 0.88 and
    // returns to 0.8. The change of screen is requested 0.1 + 0.1 + 0.5 = 0.7 s after the lift.
    float scale = chosen->getScale();
    chosen->runAction(eng::Sequence::create({
        eng::EaseBackOut::create(eng::ScaleTo::create(0.1f, 1.1f * scale)),
        eng::EaseBackOut::create(eng::ScaleTo::create(0.1f, scale)),
        eng::Delay::create(0.5f),
        eng::CallFunc::create([scene] { changeSceneWithLoading(scene); }),
    }));
    LumoEffectLayer::getInstance()->addParticle("xiaoxing.plist", chosen);
    onPlayEffect("click_btn.mp3");
}

// ---- playground ---------------------------------------------------------------------------------

PlaygroundView* PlaygroundView::create() {
    return eng::makeAutoreleased<PlaygroundView>();
}

void PlaygroundView::onRun() {
    addScreenLayouts("1_xuanze_bj.csb", "1_xuanze.csb");
    eng::Node* foreground = getUINode();
    // The nodes found are not kept; looking them up with the file name logs each missing ride
    // once.
    for (const LumoScreen& screen : lumoScreens())
        if (isRide(screen))
            LumoReaderManager::getNode(foreground, std::string("gk/") + screen.name,
                                       "1_xuanze.csb");
    foreground->runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::CallFunc::create([this] { onAddGuanKaAction(); }),
        eng::Delay::create(1.0f),
    })));
    addChild(LumoReaderManager::getActionNodeFromStudio("youlechangaction.csb", 2, 3, true));

    // The order of the && matters: Next is offered only after the ride check passes, and the
    // trophy opens only if that offer returns true.
    if (allRidesPlayed() && LumoButtonLayer::offerNext()) {
        TrophyManager::getInstance()->onOpenTrophy(kPlaygroundTrophy);
    }
}

void PlaygroundView::onAddGuanKaAction() {
    // Draws run from 0 to 9, so with three rides on 0, 1 and 2 about seven seconds in ten pass
    // without a pulse.
    long draw = lrand48() % 10;
    eng::Node* rides = getUINode()->getChildByName("gk");
    if (!rides) return;
    for (const LumoScreen& ride : lumoScreens()) {
        if (!isRide(ride) || ride.ridePulse != draw) continue;
        if (eng::Node* node = rides->getChildByName(ride.name))
            node->runAction(eng::Sequence::create({
                eng::ScaleTo::create(0.5f, 1.2f),
                eng::ScaleTo::create(0.5f, 1.0f),
            }));
    }
}

int PlaygroundView::getSceneOfRide(const eng::Node* node) {
    if (!node) return 0;
    for (const LumoScreen& ride : lumoScreens())
        if (isRide(ride) && node->getName() == ride.name) return ride.number;
    return 0;
}

bool PlaygroundView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    eng::Node* rides = getUINode()->getChildByName("gk");
    if (!rides) return false;
    eng::Vec2 point = touch->getLocation();
    for (eng::Node* ride : rides->getChildren()) {
        int scene = getSceneOfRide(ride);
        // Children of "gk" whose name has no ride row give 0 and are passed over, so they cannot
        // claim the touch ahead of a ride.
        if (scene == 0 || !getIsClickNode(ride, point)) continue;
        onPlayEffect("anniuA.mp3");
        ride->runAction(eng::Sequence::create({
            eng::ScaleTo::create(0.3f, 1.2f),
            eng::ScaleTo::create(0.3f, 1.0f),
            eng::CallFunc::create([scene] { changeSceneWithLoading(scene); }),
        }));
        return true;
    }
    return false;
}
