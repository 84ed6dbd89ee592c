/*
 * Plays a drag-and-drop game whose state sits in two places: the opacity of poolBaby_ (1 is an
 * empty pool, 255 a full one) and the click node, set while the baby is dragged or on its way
 * home. A drag over the empty pool fills it; the release empties it again for the length of the
 * drop animation, and onDropFinish refills it until a tap leads to onTakeOut. Nodes must be found
 * before blinking and layout use them, and positions recorded before the first drag moves
 * anything.
 */
#include "scenes/HaiYangQiuView.h"

#include <cstdlib>
#include <string>

#include "app/LumoData.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/input/Touch.h"
#include "engine/widgets/ParticleSystem.h"
#include "framework/LumoBlink.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoReaderManager.h"

namespace {
// The drop animation of "1_0.csb" runs this long before the baby shows in the pool.
constexpr float kDropAnimation = 1.6f;
constexpr float kGoHome = 0.3f;
// The hand swings between these two points of "haiyangqiu", half a second each way.
const eng::Vec2 kHintFrom{474.59f, 186.29f};
const eng::Vec2 kHintTo{429.65f, 242.96f};
}  // namespace

HaiYangQiuView* HaiYangQiuView::create() {
    return eng::makeAutoreleased<HaiYangQiuView>();
}

int HaiYangQiuView::getDropOffset(double u) {
    // The cast cuts off the fraction: 0 gives 25, 0.5 gives 162.5 and so 162, and a draw just
    // under 1 gives 299.
    return static_cast<int>(u * 275 + 25);
}

// ---- building ------------------------------------------------------------------------------

void HaiYangQiuView::onRun() {
    addScreenLayouts("1_bj.csb", "1.csb");
    findNodes();
    onEye();
    onInitView();
    onInitSound();
    LumoData::getInstance()->setGameQiu(true);
}

void HaiYangQiuView::findNodes() {
    eng::Node* screen = findChild(getUINode(), "haiyangqiu", "haiyangqiu");
    mm_ = findChild(screen, "mm", "haiyangqiu/mm");
    bb_ = findChild(screen, "bb", "haiyangqiu/bb");
    poolBaby_ = findChild(screen, "bb_", "haiyangqiu/bb_");
    marker_ = findChild(screen, "bb_0", "haiyangqiu/bb_0");
    hint_ = findChild(screen, "tishi", "haiyangqiu/tishi");
    balls_ = findChild(screen, "qiushang", "haiyangqiu/qiushang");
    mmFace_ = findFace(mm_, "haiyangqiu/mm/face");
    bbFace_ = findFace(bb_, "haiyangqiu/bb/face");
}

eng::Node* HaiYangQiuView::findChild(eng::Node* parent, const char* name, const char* path) {
    if (eng::Node* child = parent->getChildByName(name)) return child;
    // Below a stand-in everything is missing: its own log line has said so already.
    const bool belowStandIn = parent->getParent() == this && parent != getUINode();
    if (!belowStandIn)
        eng::logf("layout \"1.csb\": node \"%s\" missing; the ball pool goes on without it", path);
    eng::Node* standIn = eng::Node::create();
    standIn->setVisible(false);
    addChild(standIn);
    return standIn;
}

HaiYangQiuView::Face HaiYangQiuView::findFace(eng::Node* character, const char* path) {
    eng::Node* face = findChild(character, "face", path);
    const std::string prefix = std::string(path) + "/";
    return Face{findChild(face, "kaixin", (prefix + "kaixin").c_str()),
                findChild(face, "bukaixin", (prefix + "bukaixin").c_str()),
                findChild(face, "biyan", (prefix + "biyan").c_str())};
}

void HaiYangQiuView::onInitView() {
    // Only one mouth per character is hidden here; the other keeps the visibility the layout gave
    // it.
    mmFace_.unhappy->setVisible(false);
    poolBaby_->setOpacity(1);
    bbFace_.happy->setVisible(false);
    hint_->setScale(0);
    bbHome_ = bb_->getPosition();
    poolStart_ = poolBaby_->getPosition();
    landing_ = marker_->getPosition();
}

void HaiYangQiuView::onInitSound() {
    LumoSoundManager* sound = LumoSoundManager::getInstance();
    for (const char* file : {"girl.mp3", "diaoxiaqiqiu.mp3", "qiqiupengzhuang.mp3", "huanhu.mp3"})
        sound->onPreloadEffect(file);
}

void HaiYangQiuView::onEye() {
    lumoRunBlink(this, mmFace_.eyesClosed, bbFace_.eyesClosed, &currentEye_);
}

// ---- touches -------------------------------------------------------------------------------

bool HaiYangQiuView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    // The click node is cleared only when the move home ends, so a second grab cannot start while
    // that move is still running.
    if (getClickNode()) return false;
    const eng::Vec2 at = touch->getLocation();
    if (getIsClickNode(bb_, at)) {
        setClickNode(bb_);
        return true;
    }
    if (getIsClickNode(poolBaby_, at) && poolBaby_->getOpacity() == 255) {
        // No click node is set for this tap, so the move and end handlers return at once for it.
        onTakeOut();
        return true;
    }
    return false;
}

void HaiYangQiuView::onTouchMoved(eng::Touch* touch, eng::Event*) {
    eng::Node* grabbed = getClickNode();
    if (!grabbed) return;
    const eng::Vec2 at = touch->getLocation();
    if (grabbed->getName() == "bb") {
        onbbBuKaiXin(false);
        // Opacity exactly 1 is the empty pool: the baby drops the moment it passes over it.
        if (getIsClickNode(poolBaby_, at) && poolBaby_->getOpacity() == 1) {
            // Setting 255 also makes the test above fail for the rest of this drag, and it tells
            // onTouchEnded that a drop took place.
            poolBaby_->setOpacity(255);
            grabbed->setVisible(false);
        }
    }
    // The touch is in world coordinates, while a node's position is relative to its parent.
    grabbed->setPosition(grabbed->getParent()->toNodeSpace(at));
}

void HaiYangQiuView::onTouchEnded(eng::Touch*, eng::Event*) {
    eng::Node* grabbed = getClickNode();
    if (!grabbed) return;
    if (grabbed->getName() == "bb" && poolBaby_->getOpacity() == 255) {
        ++dropCount_;
        onPlayEffect("girl.mp3");
        // The animation shows mother and baby itself; the screen's own ones wait unseen.
        poolBaby_->setOpacity(1);
        mm_->setOpacity(1);
        const bool first = dropCount_ == 1;
        int offset = 0;
        if (first) {
            // The 2.1 s are the 1.6 s of the drop animation plus half a second with the baby in
            // view. The first drop keeps offset 0 and lands exactly on the mark.
            hint_->runAction(eng::Sequence::create({
                eng::Delay::create(2.1f),
                eng::EaseBackOut::create(eng::ScaleTo::create(0.5f, 1.0f)),
                eng::CallFunc::create([this] { onHintLoop(); }),
            }));
        } else {
            offset = getDropOffset(drand48());
            if (dropCount_ > 2 && LumoButtonLayer::offerNext()) {
                onmmBuKaiXin(false);
                onbbBuKaiXin(false);
                LumoData::getInstance()->setGameQiu(true);
            }
        }
        // On "tishi" so that taking the baby out cancels it together with the hint.
        hint_->runAction(eng::Sequence::create({
            eng::Delay::create(0.5f),
            eng::CallFunc::create([this] { onmmBuKaiXin(true); }),
        }));
        eng::Node* animation = LumoReaderManager::getActionNodeFromStudio("1_0.csb", 10, 3, true);
        addChild(animation);
        // Until this callback the pool's opacity stays 1, so a tap on the pool cannot take the
        // baby out halfway through the animation.
        animation->runAction(eng::Sequence::create({
            eng::Delay::create(kDropAnimation),
            eng::CallFunc::create(
                [this, animation, offset, first] { onDropFinish(animation, offset, first); }),
        }));
    }
    // Runs after every release, drop or not. After a drop the baby travels home hidden, so
    // onTakeOut only has to show it there.
    grabbed->runAction(eng::Sequence::create({
        eng::MoveTo::create(kGoHome, bbHome_),
        eng::CallFunc::create([this] {
            setClickNode(nullptr);
            onbbBuKaiXin(true);
        }),
    }));
}

void HaiYangQiuView::onDropFinish(eng::Node* animation, int offset, bool first) {
    animation->removeFromParent();
    // Counted from the recorded mark, not from the current position, so offsets of successive
    // drops do not add up.
    poolBaby_->setPosition(landing_.x - static_cast<float>(offset), landing_.y);
    poolBaby_->setOpacity(255);
    mm_->setOpacity(255);
    if (first) onPlayEffect("diaoxiaqiqiu.mp3");
    onQiuAction();
}

void HaiYangQiuView::onTakeOut() {
    bb_->setVisible(true);
    poolBaby_->setOpacity(1);
    // The next drag is tested against this node, so it has to return from the landing spot to
    // where the pool is entered.
    poolBaby_->setPosition(poolStart_);
    // Stops the waiting or swinging hint and also the mother's delayed change of face, which runs
    // on the same node.
    hint_->stopAllActions();
    hint_->setScale(0);
    eng::ParticleSystem* burst = eng::ParticleSystem::create("xiaohai.plist");
    burst->setAutoRemoveOnFinish(true);
    bb_->addChild(burst);
    const eng::Size size = bb_->getContentSize();
    burst->setPosition(size.width / 2, size.height / 2);
    LumoSoundManager::getInstance()->onRandEffect();
    onmmBuKaiXin(false);
    // The baby is unhappy to be out after the first and second drop, and stays happy from the
    // third on.
    onbbBuKaiXin(dropCount_ < 3);
}

// Begins about 2.6 s after the first release, once the 2.1 s wait and the 0.5 s growth are over.
void HaiYangQiuView::onHintLoop() {
    hint_->runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::MoveTo::create(0.5f, kHintFrom),
        eng::MoveTo::create(0.5f, kHintTo),
    })));
}

// ---- faces and balls -----------------------------------------------------------------------

void HaiYangQiuView::setFace(const Face& face, bool unhappy) {
    face.unhappy->setVisible(unhappy);
    face.happy->setVisible(!unhappy);
}

void HaiYangQiuView::onmmBuKaiXin(bool unhappy) {
    setFace(mmFace_, unhappy);
}

void HaiYangQiuView::onbbBuKaiXin(bool unhappy) {
    setFace(bbFace_, unhappy);
}

void HaiYangQiuView::onQiuAction() {
    for (eng::Node* ball : balls_->getChildren()) {
        if (ball->getName() != "mn_qiu1") continue;
        // The tag staggers the balls: tag 3 waits 0.6 s and lands at 1.1 s. Jumping to its own
        // position brings a ball back to where it stood at the call.
        ball->runAction(eng::Sequence::create({
            eng::Delay::create(static_cast<float>(ball->getTag()) * 0.2f),
            eng::EaseBackOut::create(eng::JumpTo::create(0.5f, ball->getPosition(), 100, 1)),
        }));
    }
}
