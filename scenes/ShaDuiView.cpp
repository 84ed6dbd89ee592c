/*
 * Runs the sand pile game as a chain of steps: the shovel is dragged to the baby, three piles are
 * dug away in order, and each uncovers a toy that is tapped or, for the last, dragged to the baby.
 * Progress is kept mainly in node opacities, which the touch handlers read to decide what is
 * allowed next. Piles and toys are paired by equal tags, 1 to 3. Touches start drags or digs, and
 * timed actions call back into the view to fade the pile, place the next hint and accept taps
 * again. Handing over the last toy offers the next screen.
 */
#include "scenes/ShaDuiView.h"

#include <cstdint>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/input/Touch.h"
#include "engine/scene/Sprite.h"
#include "framework/LumoBlink.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"

namespace {
constexpr const char* kLayout = "shadui.csb";
// Besides an untouched pile, this value marks the hand shovel and the held toy as handed over;
// before that they stand at kThere.
constexpr uint8_t kPileFull = 255;
constexpr uint8_t kStroke = 51;  // five strokes take a full pile away
// Strokes times kStroke must reach 255. With four strokes a pile would stop at 51, and since the
// checks ask for exactly 0, its toy and the next pile would stay locked.
constexpr int kStrokes = 5;
// Opacity 1 keeps a node in the hit test while nobody sees it: the empty hand and arms.
constexpr uint8_t kThere = 1;
// Where the baby stands to dig piles 2 and 3, in the space of its parent. Pile 1 is dug from where
// the baby already is.
const eng::Vec2 kPile2Spot{513.0f, 247.53f};
const eng::Vec2 kPile3Spot{692.13f, 247.53f};
constexpr float kRideSeconds = 4.3f;
constexpr float kToy2Seconds = 11.0f;

void setShown(eng::Node* node, bool shown) {
    if (node) node->setVisible(shown);
}

// A null node matches no opacity, so a node absent from the layout counts neither as full nor as
// dug away, and the step that depends on it stays closed.
bool hasOpacity(const eng::Node* node, uint8_t opacity) {
    return node && node->getOpacity() == opacity;
}

// A swing between `from` and `to` degrees, 0.5 s each way, for ever.
eng::Action* swingForever(float from, float to) {
    return eng::RepeatForever::create(eng::Sequence::create({
        eng::RotateTo::create(0.5f, from),
        eng::RotateTo::create(0.5f, to),
    }));
}

void setToyParticlesShown(eng::Node* toy, bool shown) {
    if (!toy) return;
    setShown(toy->getChildByName("Particle_1"), shown);
    setShown(toy->getChildByName("Particle_2"), shown);
}

LumoEffectLayer* effects() {
    return LumoEffectLayer::getInstance();
}

void addHintOn(eng::Node* node) {
    if (node && effects()) effects()->addClickHead(node, HEAD_CENTER);
}

void removeHint() {
    if (effects()) effects()->removeClickHead();
}
}  // namespace

ShaDuiView* ShaDuiView::create() {
    return eng::makeAutoreleased<ShaDuiView>();
}

// ---- building -----------------------------------------------------------------------------

void ShaDuiView::onRun() {
    addScreenLayouts("1_bj.csb", kLayout);
    eng::Node* ui = getUINode();

    mm_ = LumoReaderManager::getNode(ui, "mm", kLayout);
    bb_ = LumoReaderManager::getNode(ui, "bb", kLayout);
    groundShovel_ = LumoReaderManager::getNode(ui, "chanzi", kLayout);
    // The order of these lookups matters, as nested nodes are searched from fields set just
    // before. The name "chanzi" occurs at three levels: on the ground, under the baby, and inside
    // that holder. The innermost one is the shovel whose opacity tells whether the baby has it.
    shovelHolder_ = LumoReaderManager::getNode(bb_, "chanzi", kLayout);
    handShovel_ = LumoReaderManager::getNode(shovelHolder_, "chanzi", kLayout);
    spray_ = LumoReaderManager::getNode(handShovel_, "lizhi", kLayout);
    heldToy_ = LumoReaderManager::getNode(bb_, "nawanju", kLayout);
    arm_ = LumoReaderManager::getNode(heldToy_, "gebo", kLayout);
    body_ = LumoReaderManager::getNode(bb_, "st", kLayout);
    dust_ = LumoReaderManager::getNode(bb_, "Particle_2", kLayout);
    bbHappy_ = LumoReaderManager::getNode(bb_, "face/kaixin", kLayout);
    bbUnhappy_ = LumoReaderManager::getNode(bb_, "face/bukaixin", kLayout);
    piles_ = LumoReaderManager::getNode(ui, "shadui", kLayout);
    toys_ = LumoReaderManager::getNode(ui, "wanju", kLayout);

    onEye();
    onInitView();
    onInitSound();
    onAddChanZi();
}

// Sets the opening look: the baby unhappy and empty-handed, with no dust, spray or toy particles.
// It needs the node fields, so it runs after the lookups in onRun.
void ShaDuiView::onInitView() {
    setToyParticlesShown(toys_ ? toys_->getChildByTag(2) : nullptr, false);
    setShown(bbHappy_, false);
    setShown(dust_, false);
    if (handShovel_) handShovel_->setOpacity(kThere);
    if (heldToy_) heldToy_->setOpacity(kThere);
    setShown(spray_, false);
}

void ShaDuiView::onInitSound() {
    LumoSoundManager* sound = LumoSoundManager::getInstance();
    for (const char* file : {"girl.mp3", "washazi.mp3", "qiesheng.mp3"})
        sound->onPreloadEffect(file);
}

void ShaDuiView::onEye() {
    lumoRunBlink(this, LumoReaderManager::getNode(mm_, "face/biyan", kLayout),
                 LumoReaderManager::getNode(bb_, "face/biyan", kLayout), &currentEye_);
}

void ShaDuiView::onAddChanZi() {
    eng::Node* shovel = groundShovel_;
    if (!shovel) return;
    // The shovel waits half a second, then slides to x 512 at its own height. The swing has no end
    // and so cannot be a step of the sequence; a callback starts it on arrival.
    shovel->runAction(eng::Sequence::create({
        eng::Delay::create(0.5f),
        eng::MoveTo::create(0.5f, {512.0f, shovel->getPositionY()}),
        eng::CallFunc::create([shovel] { shovel->runAction(swingForever(20.0f, -20.0f)); }),
    }));
}

// ---- touches ------------------------------------------------------------------------------

bool ShaDuiView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    // One drag at a time: while a drop node is set, a further touch is refused, so it cannot
    // replace the item being dragged.
    if (getDropNode()) return false;
    const eng::Vec2 at = touch->getLocation();

    // Sets the drop node first because the drag helper is given no item of its own. If no copy
    // results, the node must be cleared again, or the check at the top would refuse every later
    // touch.
    auto startDrag = [&](eng::Node* item) {
        setDropNode(item);
        onDropBegin(touch, "", false, false);
        if (getDropingView()) return true;
        // No copy could be made (the item is not a sprite): leave the item in play.
        item->setVisible(true);
        setDropNode(nullptr);
        return false;
    };

    if (getIsClickNode(groundShovel_, at)) return startDrag(groundShovel_);

    // Digging needs the shovel handed over and no dig under way; canDig_ stays false from the
    // accepted tap until onPileDone.
    if (hasOpacity(handShovel_, kPileFull) && canDig_ && piles_) {
        for (eng::Node* pile : piles_->getChildren()) {
            // A pile at opacity 0 is skipped although its node is still there, so the touch can go
            // on to the toy that lay under it.
            if (pile->getOpacity() > 0 && pile->getName() == "shadui" && getIsClickNode(pile, at)) {
                onTapPile(pile);
                return false;
            }
        }
    }

    if (!toys_) return false;
    for (eng::Node* toy : toys_->getChildren()) {
        // A toy reacts only once the pile with its own tag has faded to 0.
        if (!getIsClickNode(toy, at) || !hasOpacity(getPile(toy->getTag()), 0)) continue;
        switch (toy->getTag()) {
            case 1:
                removeHint();
                toy->setVisible(false);
                onAddXiaoQiCheAction(toy);
                return false;
            case 2:
                // The flag is set when pile 2 is gone and dropped while the toy plays, so a tap
                // during those 11 seconds does not start a second run.
                if (wanJu2Ready_) onPlayWanJu2(toy);
                break;
            case 3:
                removeHint();
                return startDrag(toy);
            default:
                break;
        }
    }
    return false;
}

void ShaDuiView::onTouchMoved(eng::Touch* touch, eng::Event*) {
    eng::Node* item = getDropNode();
    if (!item) return;
    const eng::Vec2 at = touch->getLocation();
    eng::Sprite* copy = getDropingView();
    const bool copyShown = copy && copy->isVisible();

    if (item->getName() == "chanzi") {
        // The hand-over happens during the move, as soon as the finger is over the hand shovel.
        // Raising the opacity from 1 to 255 makes this test fail from then on, so it happens once.
        // Hiding the copy is the signal that onTouchEnded looks for.
        if (hasOpacity(handShovel_, kThere) && copyShown && getIsClickNode(handShovel_, at)) {
            handShovel_->setOpacity(kPileFull);
            setShown(bbHappy_, true);
            setShown(bbUnhappy_, false);
            copy->setVisible(false);
        }
    } else if (item->getName() == "wanju") {
        // The toy is tested against the baby's body, a larger idea of the target than the held toy
        // itself, which only records whether it was taken.
        if (hasOpacity(heldToy_, kThere) && copyShown && getIsClickNode(body_, at)) {
            if (effects()) effects()->removeMoveHead();
            heldToy_->setOpacity(kPileFull);
            // The hand that held the shovel now holds the toy.
            if (shovelHolder_) shovelHolder_->setOpacity(kThere);
            copy->setVisible(false);
        }
    }
    onDropMove(touch);
}

void ShaDuiView::onTouchEnded(eng::Touch* touch, eng::Event*) {
    eng::Node* item = getDropNode();
    if (!item) return;
    eng::Sprite* copy = getDropingView();
    const bool handedOver = copy && !copy->isVisible();

    // Ends a successful drag without onDropEnd. The copy is removed and both drag pointers are
    // cleared, which also lets onTouchBegan accept touches again.
    auto accept = [&] {
        copy->removeFromParent(true);
        setDropingView(nullptr);
        setDropNode(nullptr);
    };

    // A hidden copy alone does not say what was delivered, so the item's name and the opacity of
    // its counterpart in the baby's hand are checked too.
    if (handedOver && item->getName() == "chanzi" && hasOpacity(handShovel_, kPileFull)) {
        setShown(bbUnhappy_, false);
        accept();
        addHintOn(getPile(1));
        return;
    }
    if (handedOver && item->getName() == "wanju" && hasOpacity(heldToy_, kPileFull)) {
        if (arm_) arm_->runAction(swingForever(-15.0f, 15.0f));
        accept();
        // A step already offered is not marked again.
        if (LumoButtonLayer::offerNext()) LumoData::getInstance()->setGameShaDui(true);
        return;
    }
    // Reached when nothing was handed over, so the drag ends in the ordinary way.
    onDropEnd(touch);
}

// ---- piles --------------------------------------------------------------------------------

eng::Node* ShaDuiView::getPile(int tag) const {
    if (!piles_) return nullptr;
    for (eng::Node* pile : piles_->getChildren())
        if (pile->getName() == "shadui" && pile->getTag() == tag) return pile;
    return nullptr;
}

// Enforces the order 1, 2, 3 through the opacities of the other piles. A tap out of turn changes
// nothing and leaves canDig_ set, so the right pile can still be tapped.
void ShaDuiView::onTapPile(eng::Node* pile) {
    switch (pile->getTag()) {
        case 1:
            canDig_ = false;
            removeHint();
            onDig(pile);
            break;
        case 2:
            // Pile 2 opens when pile 1 is at 0 and pile 3 is still untouched. Whether toy 1 has
            // been played with does not matter.
            if (hasOpacity(getPile(3), kPileFull) && hasOpacity(getPile(1), 0))
                onWalkAndDig(pile, kPile2Spot, false);
            break;
        case 3:
            if (hasOpacity(getPile(1), 0) && hasOpacity(getPile(2), 0))
                onWalkAndDig(pile, kPile3Spot, true);
            break;
        default:
            break;
    }
}

void ShaDuiView::onWalkAndDig(eng::Node* pile, eng::Vec2 spot, bool mirror) {
    // Closed before the walk and not just before the dig, so that a tap during the half second of
    // walking cannot start another one.
    canDig_ = false;
    removeHint();
    if (!bb_) return onDig(pile);
    bb_->stopAllActions();
    // Pile 3 lies on the baby's other side: it turns round to face it.
    if (mirror) bb_->setScaleX(-bb_->getScaleX());
    setShown(dust_, true);
    bb_->runAction(eng::Sequence::create({
        eng::MoveTo::create(0.5f, spot),
        eng::CallFunc::create([this, pile] {
            setShown(dust_, false);
            onDig(pile);
        }),
    }));
}

// Builds one sequence of five strokes, each a swing to -15 and back to 15 degrees taking one
// second, followed by the pile's fade step. The pile is thus gone after five seconds, and
// onPileDone runs after the last fade, when the opacity is already 0.
void ShaDuiView::onDig(eng::Node* pile) {
    if (!handShovel_) return;
    handShovel_->stopAllActions();
    std::vector<eng::FiniteTimeAction*> steps;
    for (int i = 0; i < kStrokes; ++i) {
        steps.push_back(eng::RotateTo::create(0.5f, -15.0f));
        steps.push_back(eng::RotateTo::create(0.5f, 15.0f));
        steps.push_back(eng::CallFunc::create([this, pile] { onStroke(pile); }));
    }
    steps.push_back(eng::CallFunc::create([this, pile] { onPileDone(pile); }));
    handShovel_->runAction(eng::Sequence::create(steps));
}

void ShaDuiView::onStroke(eng::Node* pile) {
    const uint8_t left = pile->getOpacity();
    // A full pile goes 255, 204, 153, 102, 51, 0. The comparison keeps the unsigned value from
    // wrapping round should less than one stroke be left.
    pile->setOpacity(left <= kStroke ? 0 : left - kStroke);
    setShown(spray_, true);
    onPlayEffect("washazi.mp3");
}

// Points the child to what the pile uncovered: a tap hint for toys 1 and 2, a drag hint from toy 3
// to the baby's body. Then it reopens digging and hides the spray that the first stroke showed.
void ShaDuiView::onPileDone(eng::Node* pile) {
    eng::Node* toy = toys_ ? toys_->getChildByTag(pile->getTag()) : nullptr;
    switch (pile->getTag()) {
        case 1:
            addHintOn(toy);
            break;
        case 2:
            addHintOn(toy);
            wanJu2Ready_ = true;
            break;
        case 3:
            if (toy && body_ && effects()) effects()->addMoveHead(toy, body_);
            break;
        default:
            break;
    }
    canDig_ = true;
    setShown(spray_, false);
}

// ---- toys ---------------------------------------------------------------------------------

void ShaDuiView::onAddXiaoQiCheAction(eng::Node* toy) {
    // A ride still on screen blocks a second one; the pointer doubles as that flag.
    if (xiaoCheAction_) return;
    eng::Node* ride = LumoReaderManager::getActionNodeFromStudio("shadui_xiaoche.csb", 10, 3, true);
    if (!ride) return;
    addChild(ride);
    xiaoCheAction_ = ride;
    ride->runAction(eng::Sequence::create({
        eng::Delay::create(kRideSeconds),
        eng::CallFunc::create([this, toy] {
            // Cleared in the step before RemoveSelf, so the field does not keep pointing at a ride
            // that has left the view.
            xiaoCheAction_ = nullptr;
            setShown(toy, true);
            eng::Node* pile2 = getPile(2);
            // Pile 2 can be dug while the ride runs. If it was tapped at once, the first stroke
            // lands after 1.5 seconds and leaves 204, so at 4.3 seconds no hint is placed on it.
            if (hasOpacity(pile2, kPileFull)) addHintOn(pile2);
        }),
        eng::RemoveSelf::create(),
    }));
}

// Plays toy 2 for 11 seconds with its particles and a looping sound. The callback undoes all of it
// and makes the toy playable again, so it can be repeated.
void ShaDuiView::onPlayWanJu2(eng::Node* toy) {
    wanJu2Ready_ = false;
    setToyParticlesShown(toy, true);
    removeHint();
    LumoSoundManager::getInstance()->onPlayLoopEffect("qiesheng.mp3");
    toy->runAction(eng::Sequence::create({
        eng::Delay::create(kToy2Seconds),
        eng::CallFunc::create([this, toy] {
            LumoSoundManager::getInstance()->onStopLoopEffect("qiesheng.mp3");
            eng::Node* pile3 = getPile(3);
            // Pile 3 is already open to digging while the toy plays, so the hint is given only if
            // it is still untouched.
            if (hasOpacity(pile3, kPileFull)) addHintOn(pile3);
            setToyParticlesShown(toy, false);
            wanJu2Ready_ = true;
        }),
    }));
}
