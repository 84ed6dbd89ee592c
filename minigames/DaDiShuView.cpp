/*
 * Runs a whack-a-mole round: a timer puts moles and bombs into free holes, and a touch looks
 * through the list of live ones for a hit. The game view and its moles share that list: spawning
 * adds to it, and a mole takes itself out when it leaves, which frees its hole. A hit is marked at
 * once but takes effect after a short delay, when a mole adds its point or a bomb ends the round.
 * The clock and a bomb both lead to onGameOver, whose flag lets the ending run once; the shared
 * frame then opens the popup that pays out.
 */
#include "minigames/DaDiShuView.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/LumoLayers.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/input/Touch.h"
#include "engine/scene/Sprite.h"
#include "extras/TrophyManager.h"
#include "framework/LumoReaderManager.h"

namespace {

constexpr const char* kFolder = "minigame/dishu/";
constexpr const char* kLayout = "minigame/dishu/dadishu.csb";
constexpr const char* kShowKey = "dadishu.updateShow";
constexpr int kHoles = 10;
constexpr float kFirstShowInterval = 2.0f;
constexpr float kShowSpeedUp = 0.05f;
constexpr float kFastestShowInterval = 0.8f;
// A hit shows for this long before it scores or explodes, and a hit mole cannot be hit again.
constexpr float kHitDelay = 0.3f;

void playSound(const char* file) {
    LumoSoundManager::getInstance()->onPlayEffect(file);
}

}  // namespace

// ---- game -------------------------------------------------------------------------------------

DaDiShuView* DaDiShuView::create() {
    return eng::makeAutoreleased<DaDiShuView>();
}

// The frame only stores `this` here, as the view is still being constructed. The factory captures
// nothing, so it does not depend on the finished game.
DaDiShuView::DaDiShuView()
    : frame_(this, kFolder, 1, [] { return static_cast<eng::Node*>(DaDiShuView::create()); }) {}

void DaDiShuView::onRun() {
    eng::Node* bg =
        LumoReaderManager::getNodeFromStudio680_1024("minigame/dishu/dadishu_bg.csb", 2, 2);
    setUIBgNode(bg);
    addChild(bg);
    eng::Node* fg = LumoReaderManager::getNodeFromStudio680_1024(kLayout, 10, 3);
    setUINode(fg);
    addChild(fg);
    // Shows the starting 01:00 without taking a second off; only updateTimer counts down.
    onChangeTimer();
    onChangeScore();
    gameOver_ = false;
    frame_.addPauseButton(0, [this](eng::MenuItem* item) { onPause(item); });
    frame_.setPausedNodes([this] {
        std::vector<eng::Node*> nodes;
        for (DiShuView* mole : liveDiShu_) {
            nodes.push_back(mole);
            if (eng::Node* sprite = mole->getSprite()) nodes.push_back(sprite);
        }
        return nodes;
    });
    // Holes are numbered from 1, "dishu1" to "dishu10", matching getDiShuPos. Whatever the layout
    // placed in them is removed so that they start empty.
    for (int h = 1; h <= kHoles; ++h) {
        if (eng::Node* hole = LumoReaderManager::getNode(fg, "dishu" + std::to_string(h), kLayout))
            hole->removeAllChildren();
    }
    // Called for its moles: with dt 0 the interval comes out as max(-0.05, 0.8) = 0.8, and onEnter
    // later sets it to 2 s.
    updateShow(0);
}

void DaDiShuView::onEnter() {
    frame_.startClock([this](float dt) { updateTimer(dt); });
    // Entering again restarts the spawning pace at 2 s, while the clock goes on from the seconds
    // it had left.
    showInterval_ = kFirstShowInterval;
    schedule([this](float dt) { updateShow(dt); }, kShowKey, showInterval_);
    LumoBaseView::onEnter();
}

// Both timers call back into this view, so they are taken off when it leaves the screen.
void DaDiShuView::onExit() {
    frame_.stopClock();
    unschedule(kShowKey);
    LumoBaseView::onExit();
}

void DaDiShuView::updateTimer(float) {
    if (frame_.onTick(LumoReaderManager::getNode(getUINode(), "shijian", kLayout))) onGameOver();
}

void DaDiShuView::onChangeTimer() {
    if (frame_.onChangeTimer(LumoReaderManager::getNode(getUINode(), "shijian", kLayout)))
        onGameOver();
}

void DaDiShuView::onChangeScore() {
    ArcadeFrame::setText(LumoReaderManager::getNode(getUINode(), "score", kLayout),
                         std::to_string(score_));
}

void DaDiShuView::updateShow(float dt) {
    onAddDiShu();
    if (lrand48() % 3 == 0) onAddDiShu();
    unschedule(kShowKey);
    // The step is taken from the dt passed in, not from showInterval_: 2.0 gives 1.95, while 0.83
    // would give 0.78 and is held at 0.8. The timer is then set up afresh with the new interval.
    showInterval_ = std::max(dt - kShowSpeedUp, kFastestShowInterval);
    schedule([this](float next) { updateShow(next); }, kShowKey, showInterval_);
}

void DaDiShuView::onAddDiShu() {
    // This check also lets the loop below end: live moles sit in different holes, so fewer than 10
    // of them leave at least one free, whereas with all 10 taken the draw would repeat forever.
    if (static_cast<int>(liveDiShu_.size()) >= kHoles) return;
    auto taken = [this](int hole) {
        return std::any_of(liveDiShu_.begin(), liveDiShu_.end(),
                           [hole](DiShuView* mole) { return mole->getDiShuPos() == hole; });
    };
    int h = 0;
    do {
        // The remainder runs from 0 to 9, so adding 1 gives holes 1 to 10; a taken hole is simply
        // drawn again.
        h = static_cast<int>(lrand48() % kHoles) + 1;
    } while (taken(h));
    eng::Node* hole = LumoReaderManager::getNode(getUINode(), "dishu" + std::to_string(h), kLayout);
    DiShuView* mole = DiShuView::create();
    if (!hole || !mole) return;
    mole->setDiShuPos(h);
    mole->setGameView(this);
    // A mole that has left empties itself and quits the live list, but its node stays in the hole
    // until it is cleared here for the next one.
    hole->removeAllChildren();
    hole->addChild(mole);
    mole->setPosition(0, 0);
    liveDiShu_.push_back(mole);
}

void DaDiShuView::removeDiShu(DiShuView* mole) {
    // Does nothing if the mole is not listed, and leaves its node where it is.
    liveDiShu_.erase(std::remove(liveDiShu_.begin(), liveDiShu_.end(), mole), liveDiShu_.end());
}

bool DaDiShuView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    if (gameOver_) return true;
    const eng::Vec2 point = touch->getLocation();
    // Moles already hit stay in the list until they leave, so they have to be skipped here.
    auto found = std::find_if(liveDiShu_.begin(), liveDiShu_.end(), [&](DiShuView* mole) {
        return !mole->getIsDied() && getIsClickNode(mole->getSprite(), point);
    });
    if (found == liveDiShu_.end()) return true;
    DiShuView* mole = *found;
    eng::Node* sprite = mole->getSprite();
    eng::Node* ui = getUINode();
    // The sprite's position is relative to its mole, so it goes through world space into the UI
    // node's space. The effects are added there and outlive the mole.
    const eng::Vec2 at = ui->toNodeSpace(sprite->getParent()->toWorldSpace(sprite->getPosition()));
    mole->onDied(true);

    if (!mole->getIsZhaDan()) {
        eng::Sprite* plus = eng::Sprite::create("minigame/dishu/plus.png");
        plus->setPosition(at);
        ui->addChild(plus);
        plus->runAction(eng::Sequence::create(
            {eng::Spawn::create({eng::MoveBy::create(0.5f, {0, 100}), eng::FadeOut::create(0.5f)}),
             eng::RemoveSelf::create()}));
    }
    eng::Sprite* hammer = eng::Sprite::create("minigame/dishu/dadishu1.png");
    // The hammer swings about its bottom right corner. Moving that corner one width to the right
    // lines its unrotated left edge up with the mole: at x 300 and 100 wide, the corner is at 400.
    hammer->setAnchorPoint({1, 0});
    hammer->setPosition(at.x + hammer->getContentSize().width, at.y);
    hammer->setRotation(60);
    ui->addChild(hammer);
    hammer->runAction(
        eng::Sequence::create({eng::RotateTo::create(0.3f, -35), eng::RemoveSelf::create()}));
    // The end waits as long as the explosion in onDied, so the two fall together.
    if (mole->getIsZhaDan()) {
        ui->runAction(eng::Sequence::create(
            {eng::Delay::create(kHitDelay), eng::CallFunc::create([this] { onGameOver(); })}));
    }
    return true;
}

void DaDiShuView::onPause(eng::Node*) {
    frame_.openPause<DaDiShuPauseView>();
}

void DaDiShuView::onGameOver() {
    if (gameOver_) return;
    // Set before anything else, so later touches and hits still waiting out their delay no longer
    // count.
    gameOver_ = true;
    TrophyManager::getInstance()->onMiniGameOver(1);
    frame_.stopClock();
    unschedule(kShowKey);
    // Only the sprites are stopped. The delay of a hit runs on the mole itself, so a bomb still
    // gets to explode.
    for (DiShuView* mole : liveDiShu_) {
        if (eng::Node* sprite = mole->getSprite()) sprite->stopAllActions();
    }
    // score_ is read when the popup opens, not now; it cannot grow in between, because hits check
    // the flag.
    runAction(eng::Sequence::create({eng::Delay::create(0.1f), eng::CallFunc::create([this] {
                                         frame_.openGameOver<DaDiShuGameOverView>(score_);
                                     })}));
}

// ---- mole -------------------------------------------------------------------------------------

DiShuView* DiShuView::create() {
    return eng::makeAutoreleased<DiShuView>();
}

eng::Node* DiShuView::getSprite() const {
    return getChildByName("dishu");
}

void DiShuView::onRun() {
    isZhaDan_ = lrand48() % 4 == 0;
    eng::Sprite* sprite =
        eng::Sprite::create(isZhaDan_ ? "minigame/dishu/zhadan.png" : "minigame/dishu/dishu1.png");
    // Bombs get the same name as moles, since getSprite finds either by it.
    sprite->setName("dishu");
    sprite->setPosition(0, 0);
    addChild(sprite);
    // Left alone it is up for 0.2 + 1.2 + 0.2 = 1.6 s, and the closing callback then reports a
    // miss.
    sprite->runAction(eng::Sequence::create(
        {eng::MoveTo::create(0.2f, {0, 80}), eng::Delay::create(1.2f),
         eng::MoveTo::create(0.2f, {0, 0}), eng::CallFunc::create([this] { onDied(false); })}));
}

void DiShuView::onLeave() {
    // Leaving the list is what makes the hole free for onAddDiShu again.
    if (gameView_) gameView_->removeDiShu(this);
    removeAllChildren();
}

void DiShuView::onDied(bool hit) {
    isDied_ = true;
    eng::Node* sprite = getSprite();
    if (!hit || !sprite) {
        onLeave();
        return;
    }
    // This also cancels the callback at the end of the rise and fall, which would otherwise take
    // the mole away as a miss during the delay.
    sprite->stopAllActions();
    // The delay runs on the mole, so pausing the game holds it too.
    runAction(eng::Sequence::create(
        {eng::Delay::create(kHitDelay), eng::CallFunc::create([this, sprite] {
             if (isZhaDan_) {
                 playSound("minigame/dishu/zhadan.mp3");
                 LumoMiniGameLayer::getInstance()->addParticle("minigame/dishu/baozha.plist",
                                                               sprite);
                 onLeave();
                 return;
             }
             playSound("minigame/dishu/dadishu.mp3");
             LumoMiniGameLayer::getInstance()->addParticle("minigame/dishu/jida.plist", sprite);
             // A point landing after the end would show on the board but not be paid.
             if (gameView_ && !gameView_->getIsGameOver()) {
                 gameView_->setScore(gameView_->getScore() + 1);
                 gameView_->onChangeScore();
             }
             // The mole leaves only after the jump, so a hit one holds its hole for about 0.3 +
             // 0.2 = 0.5 s.
             sprite->runAction(
                 eng::Sequence::create({eng::JumpTo::create(0.2f, {0, 0}, 10, 1),
                                        eng::CallFunc::create([this] { onLeave(); })}));
         })}));
}
