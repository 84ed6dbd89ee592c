/*
 * Shows what lies above the screens, such as star rain, particle bursts and hint hands, and blocks
 * touches while a dragged copy is on it. Named children serve as its state: a hint is replaced by
 * removing the child with its name, and a child called drop_view makes the layer claim the touches
 * offered to it. The ticker and the touch listener live from onEnter() to onExit().
 * LumoEffectManager sends its bursts through this layer, while its bounces and fireworks run on
 * the nodes it is given.
 */
#include "framework/LumoEffectLayer.h"

#include <cstdlib>
#include <string>

#include "app/LumoLayers.h"
#include "app/LumoScreenManager.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/widgets/ParticleSystem.h"

namespace {
LumoEffectLayer* g_effect = nullptr;

constexpr const char* kUpdateKey = "lumo.effect.update";
constexpr const char* kMoveHead = "move_head";
constexpr const char* kClickHead = "click_head";
// LumoDropView gives its floating copy this very name; if the two differ, onTouchBegan() no longer
// sees a drag and touches reach the screen below.
constexpr const char* kDropView = "drop_view";
// One above the z of 100 that LumoDropView uses, so a hint is drawn over a dragged copy.
constexpr int kHeadZ = 101;
constexpr int kStarsPerTick = 5;

// The chosen file of a numbered family, "sanhua" + (lrand48() mod count + 1) + ".plist".
std::string randomBurst(const char* stem, int count) {
    return stem + std::to_string(lrand48() % count + 1) + ".plist";
}
}  // namespace

LumoEffectLayer* LumoEffectLayer::getInstance() {
    return lumoLayerInstance(g_effect, "effect");
}
void LumoEffectLayer::resetForTest() {
    lumoLayerReset(g_effect);
}

// ---- life ---------------------------------------------------------------------------------------

void LumoEffectLayer::onEnter() {
    schedule([this](float dt) { update(dt); }, kUpdateKey, 0.1f);
    listener_ = eng::TouchListener::create();
    listener_->setSwallowTouches(true);
    listener_->onTouchBegan = [this](eng::Touch* t, eng::Event* e) { return onTouchBegan(t, e); };
    listener_->onTouchMoved = [this](eng::Touch* t, eng::Event* e) { onTouchMoved(t, e); };
    listener_->onTouchEnded = [this](eng::Touch* t, eng::Event* e) { onTouchEnded(t, e); };
    listener_->onTouchCancelled = [this](eng::Touch* t, eng::Event* e) { onTouchCancelled(t, e); };
    // Priority -2 comes after the -3 of the modal popups, so those are served first even during a
    // drag. The listener is not tied to this node and its callbacks hold a bare pointer to it,
    // which is why onExit() must remove it.
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithFixedPriority(
        listener_.get(), -2);
    eng::Layer::onEnter();
}

void LumoEffectLayer::onExit() {
    if (listener_) {
        eng::Director::getInstance()->getEventDispatcher()->removeListener(listener_.get());
        listener_.reset();
    }
    unschedule(kUpdateKey);
    eng::Layer::onExit();
}

// ---- touches ----------------------------------------------------------------------------------

bool LumoEffectLayer::onTouchBegan(eng::Touch*, eng::Event*) {
    // A dragged copy (or one flying back) owns the screen: no second drag, no tap beneath.
    return getChildByName(kDropView) != nullptr;
}
void LumoEffectLayer::onTouchMoved(eng::Touch*, eng::Event*) {}
void LumoEffectLayer::onTouchEnded(eng::Touch*, eng::Event*) {}
void LumoEffectLayer::onTouchCancelled(eng::Touch*, eng::Event*) {}

// ---- star rain --------------------------------------------------------------------------------

void LumoEffectLayer::update(float) {
    if (getIsScreenStar()) addScreenStar();
}

void LumoEffectLayer::addScreenStar() {
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    const long width = static_cast<long>(win.width);
    const long height = static_cast<long>(win.height);
    // Both sizes are divisors in the modulo below, so a window without area has to leave here.
    if (width <= 0 || height <= 0) return;
    const float big = LumoScreenManager::getScreenBigScale();
    for (int i = 0; i < kStarsPerTick; ++i) {
        eng::Sprite* star = eng::Sprite::create("xingxing.png");
        if (!star) continue;
        addChild(star);
        star->setScale(0);
        const long x = lrand48() % width;
        const long y = lrand48() % height;
        star->setPosition(static_cast<float>(x), static_cast<float>(y));
        // Ten sizes from 0 to 0.9 of the big scale: a draw ending in 7 gives 0.7 * big, and one
        // ending in 0 a star that never grows.
        const float grown = static_cast<float>(lrand48() % 10) / 10.0f * big;
        // Each star removes itself after 0.3 + 0.5 + 0.3 = 1.1 s. At five stars every 0.1 s, about
        // 55 are on the layer while the rain lasts.
        star->runAction(eng::Sequence::create({
            eng::ScaleTo::create(0.3f, grown),
            eng::RotateTo::create(0.5f, 20),
            eng::FadeTo::create(0.3f, 0),
            eng::RemoveSelf::create(),
        }));
    }
}

// ---- particles --------------------------------------------------------------------------------

void LumoEffectLayer::addParticle(const char* file, eng::Vec2 pos) {
    lumoAddParticle(this, file, pos);
}

void LumoEffectLayer::addParticle(const char* file, eng::Node* node) {
    // The position is taken once, so the particles do not follow a node that moves on.
    if (node) addParticle(file, node->getWorldPosition());
}

// ---- hints --------------------------------------------------------------------------------------

void LumoEffectLayer::addMoveHead(eng::Vec2 from, eng::Vec2 to) {
    removeMoveHead();
    eng::Sprite* head = eng::Sprite::create("head.png");
    if (!head) return;
    head->setName(kMoveHead);
    head->setAnchorPoint({0.2f, 1.0f});
    head->setScale(LumoScreenManager::getScreenSmallScale());
    head->setPosition(from);
    // One round takes 1.01 s: a slow move to the target, then a return so short that it looks like
    // a jump.
    head->runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::MoveTo::create(1.0f, to),
        eng::MoveTo::create(0.01f, from),
    })));
    addChild(head, kHeadZ);
}

void LumoEffectLayer::addMoveHead(eng::Node* from, eng::Vec2 to) {
    if (from) addMoveHead(from->getWorldPosition(), to);
}

void LumoEffectLayer::addMoveHead(eng::Node* from, eng::Node* to) {
    if (from && to) addMoveHead(from->getWorldPosition(), to->getWorldPosition());
}

void LumoEffectLayer::removeMoveHead() {
    removeChildByName(kMoveHead, true);
}

void LumoEffectLayer::addClickHead(eng::Node* node, int position) {
    // Comes before the null check, so a call with null just takes the current hint away.
    removeClickHead();
    if (!node) return;
    eng::Sprite* head = eng::Sprite::create("tishi1_gongju.png");
    if (!head) return;
    head->setName(kClickHead);
    addChild(head, kHeadZ);
    head->setScale(LumoScreenManager::getScreenSmallScale());
    head->setAnchorPoint({0.25f, 0.7f});

    eng::Vec2 at = toNodeSpace(node->getWorldPosition());
    const eng::Size size = node->getContentSize();
    const eng::Vec2 anchor = node->getAnchorPoint();
    const float sx = LumoScreenManager::getScreenNodeScaleX(node);
    const float sy = LumoScreenManager::getScreenNodeScaleY(node);
    // Offsets run from the node's anchor to the wanted spot, scaled. For a node 100 wide with
    // anchor x 0.5 and scale 0.5, HEAD_RIGHT adds (100 - 50) * 0.5 = 25. A position that matches
    // neither case leaves the hint at the anchor.
    if (position == HEAD_RIGHT) {
        at.x += (size.width - size.width * anchor.x) * sx;
    } else if (position == HEAD_CENTER) {
        at.x += (size.width / 2 - size.width * anchor.x) * sx;
        at.y += (size.height / 2 - size.height * anchor.y) * sy;
    }
    head->setPosition(at);

    eng::FrameAnimation* frames =
        eng::FrameAnimation::create({eng::SpriteFrame::create("tishi1_gongju.png", {}),
                                     eng::SpriteFrame::create("tishi2_gongju.png", {})},
                                    0.3f);
    frames->setRestoreOriginalFrame(true);
    head->runAction(eng::RepeatForever::create(eng::Animate::create(frames)));
}

void LumoEffectLayer::removeClickHead() {
    removeChildByName(kClickHead, true);
}

void LumoEffectLayer::removeCricleHead() {
    removeChildByName("circle_head", true);
}

// ---- canned effects ---------------------------------------------------------------------------

LumoEffectManager* LumoEffectManager::getInstance() {
    static LumoEffectManager manager;
    return &manager;
}

void LumoEffectManager::playBigToSmall(eng::Node* node, std::function<void()> callback) {
    if (!node) return;
    // The size to return to is read now, so the node should be at rest: from 0.5 it goes to 0.6
    // and back. This is why onCommon() sets the scale before calling.
    const float scale = node->getScale();
    node->runAction(eng::Sequence::create({
        eng::EaseBackOut::create(eng::ScaleTo::create(0.2f, 1.2f * scale)),
        eng::EaseBackOut::create(eng::ScaleTo::create(0.2f, scale)),
    }));
    // A separate action whose 0.4 s equals the two 0.2 s halves, so the callback comes as the
    // bounce ends. Stopping the node's actions drops it.
    if (callback)
        node->runAction(eng::Sequence::create(
            {eng::Delay::create(0.4f), eng::CallFunc::create(std::move(callback))}));
}

void LumoEffectManager::addDressUpPar(eng::Node* node) {
    if (LumoEffectLayer* layer = LumoEffectLayer::getInstance())
        layer->addParticle(randomBurst("sanhua", 3).c_str(), node);
    LumoSoundManager::getInstance()->onPlayEffect("lingling.mp3");
}

void LumoEffectManager::addFinishedPar(eng::Node* node) {
    if (LumoEffectLayer* layer = LumoEffectLayer::getInstance())
        layer->addParticle(randomBurst("wancheng", 4).c_str(), node);
    LumoSoundManager::getInstance()->onPlayEffect("lingling.mp3");
}

void LumoEffectManager::addFireworks(eng::Node* spots) {
    if (!spots) return;
    for (eng::Node* spot : spots->getChildren()) {
        const int tag = spot->getTag();
        // The tag sets both the delay and the file: tag 3 waits 0.6 s and loads "lihua3.plist".
        // The action runs on the spot itself, so the bare pointer in the callback is valid when it
        // fires.
        spot->runAction(eng::Sequence::create({
            eng::Delay::create(static_cast<float>(tag) * 0.2f),
            eng::CallFunc::create([spot, tag] {
                eng::ParticleSystem* firework =
                    eng::ParticleSystem::create("lihua" + std::to_string(tag) + ".plist");
                if (!firework) return;
                firework->setAutoRemoveOnFinish(true);
                spot->addChild(firework);
                const eng::Size size = spot->getContentSize();
                firework->setPosition(size.width / 2, size.height / 2);
            }),
        }));
    }
}
