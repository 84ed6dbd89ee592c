/*
 * Runs a timed catching game: timers drop fruit or bombs, a drag slides the basket, and a frequent
 * check compares the basket with the falling views in world coordinates. A new view joins both the
 * scene and liveShuiGuo_, the list behind the catch check, the pause and the final hold; onDied
 * takes it out again, caught or not. A catch raises and redraws the score, while a bomb or the
 * clock's end leads to onGameOver, which ends the timers before the popup reads the score. The
 * foreground must be loaded before the clock, score or basket is looked up in it.
 */
#include "minigames/JieShuiGuoView.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/LumoLayers.h"
#include "app/LumoScreenManager.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/input/Touch.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"
#include "extras/TrophyManager.h"
#include "framework/LumoReaderManager.h"

namespace {

constexpr const char* kFolder = "minigame/jieshuiguo/";
constexpr const char* kBackgroundFile = "minigame/jieshuiguo/jieshuiguo_bg.csb";
constexpr const char* kLayout = "minigame/jieshuiguo/jieshuiguo.csb";
constexpr const char* kShowKey = "jieshuiguo.updateShow";
constexpr const char* kHitKey = "jieshuiguo.updateHit";
constexpr float kShowInterval = 2.0f;
// A fall of 1100 units in the shortest time, 3 s, covers about 37 units between two checks. A
// longer interval lets fast fruit skip more of the basket's catch area.
constexpr float kHitInterval = 0.1f;
constexpr int kFruitKinds = 8;  // node1 to node8; draws 9 and 10 are the bomb
constexpr int kBackgroundZ = 0;
constexpr int kFruitZ = 1;
constexpr int kForegroundZ = 2;
constexpr int kPauseMenuZ = 3;
// The pile lies behind the basket's front.
constexpr int kPileZ = -1;

void playSound(const char* file) {
    LumoSoundManager::getInstance()->onPlayEffect(file);
}

}  // namespace

// ---- game -------------------------------------------------------------------------------------

JieShuiGuoView* JieShuiGuoView::create() {
    return eng::makeAutoreleased<JieShuiGuoView>();
}

JieShuiGuoView::JieShuiGuoView()
    : frame_(this, kFolder, 1, [] { return static_cast<eng::Node*>(JieShuiGuoView::create()); }) {
    // A function rather than a fixed list, because liveShuiGuo_ changes with every spawn and
    // catch. A fruit whose image failed to load has no sprite to add.
    frame_.setPausedNodes([this] {
        std::vector<eng::Node*> nodes;
        for (ShuiGuoView* fruit : liveShuiGuo_) {
            nodes.push_back(fruit);
            if (eng::Node* sprite = fruit->getSprite()) nodes.push_back(sprite);
        }
        return nodes;
    });
}

void JieShuiGuoView::onRun() {
    eng::Node* bg = LumoReaderManager::getNodeFromStudio680_1024(kBackgroundFile, 2, 2);
    setUIBgNode(bg);
    addChild(bg, kBackgroundZ);
    eng::Node* fg = LumoReaderManager::getNodeFromStudio680_1024(kLayout, 2, 3);
    setUINode(fg);
    addChild(fg, kForegroundZ);
    onChangeTimer();
    onChangeScore();
    gameOver_ = false;
    frame_.addPauseButton(kPauseMenuZ, [this](eng::MenuItem* item) { onPause(item); });
    updateShow(0);
}

void JieShuiGuoView::onEnter() {
    frame_.startClock([this](float dt) { updateTimer(dt); });
    schedule([this](float dt) { updateShow(dt); }, kShowKey, kShowInterval);
    schedule([this](float dt) { updateHit(dt); }, kHitKey, kHitInterval);
    LumoBaseView::onEnter();
}

void JieShuiGuoView::onExit() {
    frame_.stopClock();
    unschedule(kShowKey);
    unschedule(kHitKey);
    LumoBaseView::onExit();
}

void JieShuiGuoView::updateTimer(float) {
    if (frame_.onTick(LumoReaderManager::getNode(getUINode(), "shijian", kLayout))) onGameOver();
}

void JieShuiGuoView::updateShow(float) {
    onAddShuiGuo();
    if (lrand48() % 3 == 0) onAddShuiGuo();
}

void JieShuiGuoView::updateHit(float) {
    onDecodeHit();
}

void JieShuiGuoView::onChangeTimer() {
    if (frame_.onChangeTimer(LumoReaderManager::getNode(getUINode(), "shijian", kLayout)))
        onGameOver();
}

void JieShuiGuoView::onChangeScore() {
    ArcadeFrame::setText(LumoReaderManager::getNode(getUINode(), "score", kLayout),
                         std::to_string(score_));
}

void JieShuiGuoView::onAddShuiGuo() {
    ShuiGuoView* fruit = ShuiGuoView::create();
    if (!fruit) return;
    addChild(fruit, kFruitZ);
    liveShuiGuo_.push_back(fruit);
}

void JieShuiGuoView::removeShuiGuo(ShuiGuoView* fruit) {
    // Erasing a pointer that is not in the list does nothing. Otherwise later entries shift, so no
    // caller may keep an iterator across this call.
    std::erase(liveShuiGuo_, fruit);
}

eng::Node* JieShuiGuoView::getBasketGroup() const {
    return LumoReaderManager::getNode(getUINode(), "lanzi_hou", kLayout);
}

eng::Node* JieShuiGuoView::getBasket() const {
    return LumoReaderManager::getNode(getUINode(), "lanzi_hou/lanzi", kLayout);
}

// Brings the basket's edges to world space, finds a match, applies the catch and lets the fruit
// die. The search goes in spawn order, so of two fruit over the basket the older one is taken and
// the other waits for the next check.
void JieShuiGuoView::onDecodeHit() {
    eng::Node* basket = getBasket();
    if (!basket || !basket->getParent()) return;
    const eng::Node* group = basket->getParent();
    const eng::Vec2 at = basket->getPosition();
    // The basket's position is taken as its middle. At x 100 with a width of 120, its ends are 40
    // and 160 in the group's space; converting them makes the test follow the dragged group.
    const float halfWidth = basket->getContentSize().width / 2;
    const float basketY = group->toWorldSpace(at).y;
    const float left = group->toWorldSpace({at.x - halfWidth, at.y}).x;
    const float right = group->toWorldSpace({at.x + halfWidth, at.y}).x;

    auto caught = std::find_if(liveShuiGuo_.begin(), liveShuiGuo_.end(), [&](ShuiGuoView* f) {
        const eng::Vec2 p = f->getWorldPosition();
        const float size = f->getContentSize().height * f->getScaleY();
        // The square alone would catch a fruit that brushes the basket's side or bottom; its
        // centre must also be over the basket, at or above its anchor.
        return getIsClickNodeRect(basket, p, size) && basketY <= p.y && left <= p.x && right >= p.x;
    });
    if (caught == liveShuiGuo_.end()) return;
    // Copied out of the iterator, because onDied erases the entry and leaves `caught` invalid.
    ShuiGuoView* fruit = *caught;
    eng::Node* sprite = fruit->getSprite();

    if (!fruit->getIsZhaDan()) {
        playSound("minigame/jieshuiguo/jieshuiguo.mp3");
        if (auto* image = dynamic_cast<eng::Sprite*>(sprite)) {
            // The pile needs a sprite of its own with the same texture, since onDied below drops
            // the fruit's sprite.
            eng::Sprite* pile = eng::Sprite::createWithTexture(image->getTexture());
            const eng::Size size = basket->getContentSize();
            // The scatter is -20 to +19 about the middle: a basket 200 wide gives x from 80 to
            // 119. The sprite starts at the basket's top edge and rises 10 to 39 units.
            const float x = size.width / 2 + static_cast<float>(lrand48() % 40) - 20;
            pile->setPosition(x, size.height);
            basket->addChild(pile, kPileZ);
            const float y = size.height + 10 + static_cast<float>(lrand48() % 30);
            pile->runAction(eng::Sequence::create(
                {eng::MoveTo::create(0.2f, {x, y}), eng::CallFunc::create([pile, basket] {
                     // A lone fruit always stays, later ones with even odds: a random pile.
                     if (basket->getChildrenCount() > 1 && lrand48() % 2 == 1)
                         pile->removeFromParent();
                 })}));
        }
        setScore(score_ + 1);
        onChangeScore();
        if (eng::Node* ui = getUINode()) {
            eng::Sprite* plus = eng::Sprite::create("minigame/jieshuiguo/plus.png");
            if (plus) {
                // The fruit is a child of this view and the plus sign one of the foreground, so
                // the position goes through world space.
                plus->setPosition(ui->toNodeSpace(fruit->getWorldPosition()));
                ui->addChild(plus);
                plus->runAction(
                    eng::Sequence::create({eng::Spawn::create({eng::MoveBy::create(0.5f, {0, 100}),
                                                               eng::FadeOut::create(0.5f)}),
                                           eng::RemoveSelf::create()}));
            }
        }
    } else {
        playSound("minigame/jieshuiguo/zhadan.mp3");
        LumoMiniGameLayer::getInstance()->addParticle("minigame/jieshuiguo/baozha.plist", fruit);
        onGameOver();
    }
    // Comes last, because the steps above still use the fruit's sprite and position. Leaving the
    // list also keeps the next check from catching it again.
    fruit->onDied();
}

bool JieShuiGuoView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    // onTouchEnded does not clear the held node, so it is done here; otherwise a touch beside the
    // basket would go on dragging it.
    setClickNode(nullptr);
    if (!gameOver_ && getIsClickNode(getBasket(), touch->getLocation()))
        setClickNode(getBasketGroup());
    return true;
}

void JieShuiGuoView::onTouchMoved(eng::Touch* touch, eng::Event*) {
    eng::Node* group = getClickNode();
    if (gameOver_ || !group || !group->getParent()) return;
    // No grab offset is kept: at the first move the group's own x jumps to the finger.
    group->setPositionX(group->getParent()->toNodeSpace(touch->getLocation()).x);
}

void JieShuiGuoView::onTouchEnded(eng::Touch*, eng::Event*) {}

void JieShuiGuoView::onPause(eng::Node*) {
    if (getChildByName("pause_view")) return;
    if (JieShuiGuoPauseView* popup = frame_.openPause<JieShuiGuoPauseView>())
        popup->setName("pause_view");
}

void JieShuiGuoView::onGameOver() {
    if (gameOver_) return;
    gameOver_ = true;
    TrophyManager::getInstance()->onMiniGameOver(2);
    frame_.stopClock();
    unschedule(kShowKey);
    // Held fruit must not be caught behind the popup: the payout is the score at the end.
    unschedule(kHitKey);
    for (ShuiGuoView* fruit : liveShuiGuo_)
        fruit->pause();
    // The score is read when the popup opens, not now; the catch check that raises it is
    // unscheduled by then.
    runAction(eng::Sequence::create(
        {eng::Delay::create(0.1f), eng::CallFunc::create([this] {
             if (auto* popup = frame_.openGameOver<JieShuiGuoGameOverView>(score_))
                 popup->setName("gameover");
         })}));
}

// ---- falling fruit ----------------------------------------------------------------------------

ShuiGuoView* ShuiGuoView::create() {
    return eng::makeAutoreleased<ShuiGuoView>();
}

eng::Node* ShuiGuoView::getSprite() const {
    return getChildByName("shuiguo");
}

void ShuiGuoView::onRun() {
    // k runs from 1 to 10. A draw of 3 shows node3.png, while 9 and 10 both make a bomb and share
    // node9.png.
    const int k = static_cast<int>(lrand48() % 10) + 1;
    isZhaDan_ = k > kFruitKinds;
    const std::string image =
        std::string(kFolder) + "node" + std::to_string(isZhaDan_ ? kFruitKinds + 1 : k) + ".png";
    eng::Sprite* sprite = eng::Sprite::create(image);
    if (!sprite) return;
    sprite->setName("shuiguo");
    const eng::Size size = sprite->getContentSize();
    const float scale = LumoScreenManager::getScreenSmallScale();
    setContentSize(size);
    setAnchorPoint({0.5f, 0.5f});
    setScale(scale);
    sprite->setPosition(size.width / 2, size.height / 2);
    addChild(sprite);

    const eng::Size win = eng::Director::getInstance()->getWinSize();
    // A fruit wider than the window still gets a column: the modulus is never 0.
    const long columns = std::max(1L, static_cast<long>(win.width - size.width * scale));
    // In a window 680 wide, a fruit 100 wide at scale 1 has 580 columns. The offset 0 to 579 plus
    // the half width 50 gives x from 50 to 629, so the fruit stays within both side edges.
    const float x = static_cast<float>(
        static_cast<long>(static_cast<float>(lrand48() % columns) + size.width * 0.5f * scale));
    // Half the scaled height, added above the top and taken off below the bottom, hides the fruit
    // fully at both ends of its fall.
    const float half = size.height * 0.5f * scale;
    setPosition(x, win.height + half);
    const float seconds = static_cast<float>(lrand48() % 4 + 3);
    runAction(eng::Sequence::create(
        {eng::MoveTo::create(seconds, {x, -half}), eng::CallFunc::create([this] { onDied(); })}));
}

// Can run twice for one fruit, at the catch and at the end of its fall action; the second time
// there is no list entry and no child left to remove.
void ShuiGuoView::onDied() {
    if (auto* game = dynamic_cast<JieShuiGuoView*>(getParent())) game->removeShuiGuo(this);
    removeAllChildren();
}
