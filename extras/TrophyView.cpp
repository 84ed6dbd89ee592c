/*
 * Shows the trophy room, where won trophies can be dragged about, and the popup that announces a
 * new one. Both find trophies among the direct children of their layout by the name "jiangbei" and
 * use the node's tag as the trophy id, so names and tags in the layouts must match the manager's
 * records. The room reads positions from TrophyManager and writes them back after a drag. The
 * popup presents the front of the manager's queue, removes it from there and, after its time is
 * up, switches to the room.
 */
#include "extras/TrophyView.h"

#include <algorithm>

#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/input/Touch.h"
#include "engine/scene/Director.h"
#include "engine/widgets/ParticleSystem.h"
#include "extras/TrophyManager.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"

namespace {

constexpr const char* kRoomLayout = "jiangbei.csb";
constexpr const char* kPopupLayout = "jiangbei_open.csb";
// Only the first trophy teaches dragging: the hand shows on the visit after it was won.
constexpr int kHintTrophy = 1;
// The popup's time on screen before it leads into the room.
constexpr float kPopupSeconds = 4.0f;

// A tag without a record counts as not won, since getTrophy() answers with a closed record.
bool isTrophyOpen(int id) {
    return TrophyManager::getInstance()->getTrophy(id).open;
}

eng::Vec2 windowCentre() {
    eng::Size win = eng::Director::getInstance()->getWinSize();
    return {win.width / 2, win.height / 2};
}

}  // namespace

// ---- trophy room -----------------------------------------------------------------------------

TrophyView* TrophyView::create() {
    return eng::makeAutoreleased<TrophyView>();
}

void TrophyView::onRun() {
    addScreenLayouts("jiangbei_bj.csb", kRoomLayout);
    LumoReaderManager::getNode(getUINode(), "jiangbei", kRoomLayout);
    LumoReaderManager::getNode(getUINode(), "jiangbeihui", kRoomLayout);
    showOpenTrophy();

    TrophyManager* trophies = TrophyManager::getInstance();
    for (eng::Node* node : getUINode()->getChildren()) {
        if (node->getName() != "jiangbei" || !isTrophyOpen(node->getTag())) continue;
        TrophyRecord record = trophies->getTrophy(node->getTag());
        // Never placed, so the layout's position stands. Saving it at once makes the next visit
        // take the other branch, which is also why the hint hand appears only once. The saved
        // value is cut to whole units: 312.7 becomes 312.
        if (record.x == 0 && record.y == 0) {
            LumoEffectLayer* effect = LumoEffectLayer::getInstance();
            if (record.id == kHintTrophy && effect) effect->addMoveHead(node, windowCentre());
            trophies->changeTrophyPosition(record.id, static_cast<int>(node->getPositionX()),
                                           static_cast<int>(node->getPositionY()));
        } else {
            node->setPosition(static_cast<float>(record.x), static_cast<float>(record.y));
        }
    }
}

// A trophy and its outline carry the same tag, and exactly one of the two is visible.
void TrophyView::showOpenTrophy() {
    const int newTrophy = TrophyManager::getInstance()->getNewOpenTrophy();
    for (eng::Node* node : getUINode()->getChildren()) {
        const bool open = isTrophyOpen(node->getTag());
        if (node->getName() == "jiangbei") {
            node->setVisible(open);
            if (open && node->getTag() == newTrophy) {
                if (LumoEffectLayer* effect = LumoEffectLayer::getInstance())
                    effect->addParticle("xiaoxing.plist", node);
                LumoSoundManager::getInstance()->onPlayEffect("lingling.mp3");
            }
        } else if (node->getName() == "jiangbeihui") {
            node->setVisible(!open);
        }
    }
}

bool TrophyView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    // Recorded before the hit test because the first move is measured from here.
    lastTouch_ = touch->getLocation();
    setClickNode(nullptr);
    // Where won trophies overlap, the one that comes first among the children is taken. The hint
    // hand stays until a trophy is really grabbed.
    for (eng::Node* node : getUINode()->getChildren()) {
        if (node->getName() != "jiangbei" || !isTrophyOpen(node->getTag()) ||
            !getIsClickNode(node, lastTouch_))
            continue;
        if (LumoEffectLayer* effect = LumoEffectLayer::getInstance()) effect->removeMoveHead();
        setClickNode(node);
        return true;
    }
    return false;
}

void TrophyView::onTouchMoved(eng::Touch* touch, eng::Event*) {
    eng::Node* trophy = getClickNode();
    if (!trophy || !trophy->getParent()) return;
    eng::Node* parent = trophy->getParent();
    const eng::Vec2 now = touch->getLocation();
    // Moves the trophy by the finger's step instead of centring it on the finger, so it does not
    // jump when grabbed off centre. Both points are converted first because the parent may be
    // scaled: at scale 2, a step of 10 on screen moves the trophy by 5 in its parent.
    eng::Vec2 pos =
        trophy->getPosition() + (parent->toNodeSpace(now) - parent->toNodeSpace(lastTouch_));

    const eng::Size win = eng::Director::getInstance()->getWinSize();
    const eng::Vec2 lowerLeft = parent->toNodeSpace({0, 0});
    const eng::Vec2 upperRight = parent->toNodeSpace({win.width, win.height});
    const eng::Size size = trophy->getContentSize();
    // Limits the position in the parent's units. A trophy 100 wide in a parent whose visible range
    // is 0 to 1000 stays between 50 and 950. This takes the position to be the trophy's centre.
    pos.x = std::max(pos.x, lowerLeft.x + size.width / 2);
    pos.x = std::min(pos.x, upperRight.x - size.width / 2);
    pos.y = std::max(pos.y, lowerLeft.y + size.height / 2);
    pos.y = std::min(pos.y, upperRight.y - size.height / 2);
    trophy->setPosition(pos);
    // Updated even when the limits held the trophy back, so it moves away from the edge as soon as
    // the finger turns round, without waiting for the finger to return to the grabbed spot.
    lastTouch_ = now;
}

// Also saves after a touch that did not move. The clicked node stays set and is cleared by the
// next onTouchBegan().
void TrophyView::onTouchEnded(eng::Touch*, eng::Event*) {
    eng::Node* trophy = getClickNode();
    if (!trophy) return;
    TrophyManager::getInstance()->changeTrophyPosition(trophy->getTag(),
                                                       static_cast<int>(trophy->getPositionX()),
                                                       static_cast<int>(trophy->getPositionY()));
}

// ---- popup ----------------------------------------------------------------------------------

TrophyOpenView* TrophyOpenView::create() {
    return eng::makeAutoreleased<TrophyOpenView>();
}

void TrophyOpenView::onRun() {
    setName("jiangbei_open");
    addGrayLayer();
    eng::Node* ui = LumoReaderManager::getNodeFromStudio(kPopupLayout, 2, 3);
    setUINode(ui);
    addChild(ui);
    // Must come before the queue is advanced, since it reads the front to know which trophy to
    // show; afterwards the front is already the next one waiting, or 0.
    onJiangBei();
    TrophyManager::getInstance()->setNewOpenTrophy(0);

    if (eng::Node* rays = LumoReaderManager::getNode(ui, "guang", kPopupLayout)) {
        // Hidden until the trophy has grown in; the callback in onJiangBei() shows them half a
        // second later. They turn from the start, two seconds a round, and going from 360 back to
        // 0 cannot be seen.
        rays->setVisible(false);
        rays->runAction(eng::RepeatForever::create(eng::Sequence::create({
            eng::RotateTo::create(1.0f, 180.0f),
            eng::RotateTo::create(1.0f, 360.0f),
            eng::CallFunc::create([rays] { rays->setRotation(0); }),
        })));
    }
    runAction(eng::Sequence::create({
        eng::Delay::create(kPopupSeconds),
        eng::CallFunc::create([this] {
            // The switch empties the effect layer, and this popup with it.
            LumoScreenManager::getInstance()->changeScene(SCENE_TROPHY, true);
            removeFromParent();
        }),
    }));
    LumoSoundManager::getInstance()->onPlayEffect("hecai.mp3");
}

// Needs the UI node to be set and the trophy still at the front of the queue. If no node has its
// tag, every trophy node is hidden and the method returns without sound, burst or animation, so
// the rays are never shown either.
void TrophyOpenView::onJiangBei() {
    eng::Node* ui = getUINode();
    const int newTrophy = TrophyManager::getInstance()->getNewOpenTrophy();
    LumoReaderManager::getNode(ui, "jiangbei", kPopupLayout);
    eng::Node* trophy = nullptr;
    for (eng::Node* node : ui->getChildren()) {
        if (node->getName() != "jiangbei") continue;
        node->setVisible(node->getTag() == newTrophy);
        if (node->getTag() == newTrophy) trophy = node;
    }
    if (!trophy) return;

    LumoSoundManager::getInstance()->onPlayEffect("sanhua.mp3");
    if (eng::ParticleSystem* burst = eng::ParticleSystem::create("sanhua1.plist")) {
        burst->setPosition(trophy->getPosition());
        ui->addChild(burst);
    }
    eng::Node* rays = ui->getChildByName("guang");
    // Starts from nothing so that the eased scaling makes the trophy pop up.
    trophy->setScale(0);
    trophy->runAction(eng::Sequence::create({
        eng::EaseBackOut::create(eng::ScaleTo::create(0.5f, 1.0f)),
        eng::CallFunc::create([trophy, rays] {
            if (rays) rays->setVisible(true);
            // Started only after the growing has ended, so two scale actions do not work on the
            // node at once. The trophy swings between 1.2 and 0.8, one second a round.
            trophy->runAction(eng::RepeatForever::create(eng::Sequence::create({
                eng::EaseBackOut::create(eng::ScaleTo::create(0.5f, 1.2f)),
                eng::EaseBackOut::create(eng::ScaleTo::create(0.5f, 0.8f)),
            })));
        }),
    }));
}
