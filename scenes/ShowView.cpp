/*
 * Runs a timed show in which random digits decide which pair moves to the middle. onRun prepares
 * the nodes and starts addScore, whose two timers call onGeStop after 2 s and onShiStop after 4 s.
 * The second stop goes straight on to onShuZi, which ranks the digits held in shi_ and ge_, starts
 * the moves and times onCelebrate and onCameraCall. These timers sit on two nodes, the UI node and
 * "shuzi", and each stop clears every action on one of them, so where an action runs matters as
 * much as when. Touches work beside the show and do not change the scores.
 */
#include "scenes/ShowView.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>

#include "app/LumoData.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/input/Touch.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/ParticleSystem.h"
#include "extras/TrophyManager.h"
#include "framework/LumoBlink.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"

namespace {

constexpr const char* kLayout = "5.csb";
constexpr int kBoards = 3;
// The rolling digit changes every 0.03 s, so one round from 0 to 9 takes about 0.3 s.
constexpr float kRollStep = 0.03f;
constexpr float kMoveTime = 0.5f;
// Board heights chosen by getRanking: kLow when boards 1 and 2 tie on tens and a pair still wins,
// kHigh for the other wins, except an outright win of board 2, which moves no board.
constexpr float kHigh = 584.91f;
constexpr float kLow = 194.13f;
// A finger that strays less than this in both directions is a tap, not a drag.
constexpr int kTapSlop = 11;

// Boards are numbered from 1, so board 1 is index 0; check a number with isBoard before
// subtracting 1.
const char* const kBoardNames[kBoards] = {"shuzi/shuzi1", "shuzi/shuzi2", "shuzi/shuzi3"};

// Every node the screen works on, reported once at start when the layout lacks it.
const char* const kUsedNodes[] = {
    "mm/face/biyan",
    "mm/face/bukaixin",
    "mm/face/zhengchang",
    "bb/face/biyan",
    "bb/face/bukaixin",
    "bb/face/kaixin",
    "1/mm",
    "1/bb",
    "3/mm",
    "3/bb",
    "shuzi/shuzi1/shi",
    "shuzi/shuzi1/ge",
    "shuzi/shuzi2/shi",
    "shuzi/shuzi2/ge",
    "shuzi/shuzi3/shi",
    "shuzi/shuzi3/ge",
    "wutai",
    "caidai",
    "lihua",
    "xiangji",
    "paizhao",
    "girl",
};

/// One move of the winner's layout: to (x, y) in 0.5 s, scaling to `scale` on the way when it
/// is not 0; a board move goes to the board height instead of y.
struct Move {
    const char* path;
    float x, y;
    float scale;
    bool board;
};

// The left pair and its board come to the middle while our pair and board 2 go left in exchange.
// Board rows leave y at 0 because onShuZi puts the ranking's height there.
const Move kFirstWins[] = {
    {"1/mm", 550.2f, 317.89f, 1.2f, false}, {"1/bb", 474.87f, 198.27f, 1.2f, false},
    {"shuzi/shuzi1", 514.79f, 0, 0, true},  {"shuzi/shuzi2", 162.18f, 0, 0, true},
    {"mm", 189.96f, 312.32f, 0, false},     {"bb", 105.15f, 247.25f, 0, false},
};
// Board 3 goes to the same middle x as board 1 above, 514.79, but board 2 makes room to the right,
// at 867.41.
const Move kThirdWins[] = {
    {"3/mm", 581.04f, 315.49f, 1.2f, false}, {"3/bb", 459.46f, 206.09f, 1.2f, false},
    {"shuzi/shuzi3", 514.79f, 0, 0, true},   {"shuzi/shuzi2", 867.41f, 0, 0, true},
    {"mm", 890.71f, 312.32f, 0, false},      {"bb", 769.14f, 248.75f, 0, false},
};
// There is no board row here, so the height in the ranking is not read when we win.
const Move kOursWins[] = {
    {"mm", 587.27f, 272.88f, 0.85f, false},
    {"bb", 455.07f, 208.0f, 0.85f, false},
};

void setShown(eng::Node* node, bool shown) {
    if (node) node->setVisible(shown);
}

std::string digitImage(int digit) {
    return "mn_5/mn_shiyong/mn_shuzi" + std::to_string(digit) + ".png";
}

bool isBoard(int board) {
    return board >= 1 && board <= kBoards;
}

}  // namespace

ShowView* ShowView::create() {
    return eng::makeAutoreleased<ShowView>();
}

eng::Node* ShowView::find(std::string_view path, const char* file) const {
    return LumoReaderManager::getNode(getUINode(), path, file);
}

void ShowView::onRun() {
    addScreenLayouts("5_bj.csb", kLayout);
    // The nodes found here are dropped. Passing the layout name is what gets a missing one
    // reported, since the later lookups pass none.
    for (const char* path : kUsedNodes)
        find(path, kLayout);

    photoFrame_ = LumoReaderManager::getNodeFromStudio("xiangkuang.csb", 2, 2);
    addChild(photoFrame_);
    photoFrame_->setVisible(false);

    if (eng::Node* camera = find("xiangji")) {
        // The editor position has to be read before the node is moved, because onCameraCall slides
        // back to it. A home of (900, 80) parks the camera at (-900, 80).
        cameraHome_ = camera->getPosition();
        camera->setPositionX(-cameraHome_.x);
    }
    setShown(find("paizhao"), false);

    addSavedLook();

    setShown(find("caidai"), false);
    setShown(find("mm/face/bukaixin"), false);
    setShown(find("bb/face/bukaixin"), false);

    onEye();
    addScore();
    addDengGuangAction();

    const int yifu = LumoData::getInstance()->getYiFu();
    // Setting this after addScore is early enough, as onShiStop reads it only when the tens
    // settle.
    special_ = yifu == 4 || yifu == 5 || yifu == 6 || yifu == 12;
}

void ShowView::onEye() {
    lumoRunBlink(this, find("mm/face/biyan"), find("bb/face/biyan"), &currentEye_);
}

void ShowView::addDengGuangAction() {
    eng::Node* stage = find("wutai");
    if (!stage) return;
    for (eng::Node* light : stage->getChildren()) {
        if (light->getName() != "deng") continue;
        // Clears a sway that is already running, so a second call does not leave two on one light.
        // A light with a tag outside 1 to 6 then stays still.
        light->stopAllActions();
        const int tag = light->getTag();
        if (tag < 1 || tag > 6) continue;
        // Neighbours start to opposite sides, so they sway against each other.
        const float first = tag % 2 == 1 ? 20.0f : -20.0f;
        light->runAction(eng::RepeatForever::create(eng::Sequence::create({
            eng::RotateTo::create(0.5f, first),
            eng::RotateTo::create(0.5f, -first),
        })));
    }
}

// The units roll and its stop run on the UI node, the stop of the tens on "shuzi". onGeStop clears
// the UI node, so a tens timer placed there would be lost and the ranking would never come.
void ShowView::addScore() {
    // Asked of the throttle now, while the view is being made, the sound would always be
    // refused; played directly, the child hears the boards start.
    LumoSoundManager::getInstance()->onPlayEffect("defen.mp3");
    eng::Node* ui = getUINode();
    ui->runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::Delay::create(kRollStep),
        eng::CallFunc::create([this] { onRoll("ge"); }),
    })));
    ui->runAction(eng::Sequence::create({
        eng::Delay::create(2.0f),
        eng::CallFunc::create([this] { onGeStop(); }),
    }));
    if (eng::Node* boards = find("shuzi"))
        boards->runAction(eng::Sequence::create({
            eng::Delay::create(4.0f),
            eng::CallFunc::create([this] { onShiStop(); }),
        }));
}

void ShowView::onRoll(const char* place) {
    // The wrap is tested before drawing, so 10 never becomes an image name: after showing 9 the
    // counter is 10, and the next step shows 0.
    if (rolling_ == 10) rolling_ = 0;
    for (int board = 1; board <= kBoards; ++board)
        setDigit(board, place, rolling_);
    ++rolling_;
}

void ShowView::setDigit(int board, const char* place, int digit) {
    if (!isBoard(board)) return;
    // A missing node and a node that is no sprite both give null, and only the picture is skipped;
    // the stored score still counts.
    auto* sprite =
        dynamic_cast<eng::Sprite*>(find(std::string(kBoardNames[board - 1]) + "/" + place));
    if (sprite) sprite->setTexture(eng::TextureCache::getInstance().addImage(digitImage(digit)));
}

void ShowView::onGeStop() {
    // Ends the units roll, which would otherwise draw over the settled digits at its next step.
    getUINode()->stopAllActions();
    for (int board = 1; board <= kBoards; ++board) {
        // The remainder is 0 to 8, so 1 is added: a remainder of 6 settles on 7.
        ge_[board - 1] = static_cast<int>(lrand48() % 9) + 1;
        setDigit(board, "ge", ge_[board - 1]);
    }
    rolling_ = 0;
    // Runs on "shuzi" beside the waiting tens timer; onShiStop ends this roll by clearing that
    // node.
    if (eng::Node* boards = find("shuzi"))
        boards->runAction(eng::RepeatForever::create(eng::Sequence::create({
            eng::Delay::create(kRollStep),
            eng::CallFunc::create([this] { onRoll("shi"); }),
        })));
}

void ShowView::onShiStop() {
    // Must come before onShuZi, which starts the celebration sequence on this same node; cleared
    // afterwards, that sequence would be lost.
    if (eng::Node* boards = find("shuzi")) boards->stopAllActions();
    for (int board = 1; board <= kBoards; ++board) {
        // With a range of 9 our tens can be 6 to 9, while the other boards stop at 5. Such a draw
        // wins without a look at the units.
        const long range = board == 2 && special_ ? 9 : 5;
        shi_[board - 1] = static_cast<int>(lrand48() % range) + 1;
        setDigit(board, "shi", shi_[board - 1]);
    }
    rolling_ = 0;
    onShuZi();
}

// Compares the tens of boards 1 and 2, then the higher one with board 3; units count only between
// two tied leaders. Tens 4, 2, 4 with units 7, 1, 7 reach `t1 == t3`, and as 7 > 7 is false, the
// third pair wins.
ShowRanking ShowView::getRanking(const int shi[3], const int ge[3]) {
    const int t1 = shi[0], t2 = shi[1], t3 = shi[2];
    const int g1 = ge[0], g2 = ge[1], g3 = ge[2];
    if (t1 > t2) {
        if (t1 > t3) return {SHOW_FIRST, kHigh};
        if (t1 == t3) return {g1 > g3 ? SHOW_FIRST : SHOW_THIRD, kHigh};
        return {SHOW_THIRD, kHigh};
    }
    if (t1 < t2) {
        if (t2 > t3) return {SHOW_OURS, 0};
        if (t2 == t3) return {g2 > g3 ? SHOW_OURS : SHOW_THIRD, kHigh};
        return {SHOW_THIRD, kHigh};
    }
    // Tens 1 and 2 are equal from here on. Tens 3, 3, 1 with units 8, 5, 9 give the win to the
    // first pair, since only 8 and 5 are compared.
    if (t1 > t3) return {g1 > g2 ? SHOW_FIRST : SHOW_OURS, kLow};
    if (t1 < t3) return {SHOW_THIRD, kLow};
    return {SHOW_NOBODY, 0};
}

void ShowView::onShuZi() {
    const ShowRanking ranking = getRanking(shi_, ge_);
    // Both pointers stay null when nobody wins, so the loop runs zero times; the celebration below
    // is timed all the same.
    const Move* begin = nullptr;
    const Move* end = nullptr;
    switch (ranking.winner) {
        case SHOW_FIRST:
            begin = std::begin(kFirstWins), end = std::end(kFirstWins);
            break;
        case SHOW_THIRD:
            begin = std::begin(kThirdWins), end = std::end(kThirdWins);
            break;
        case SHOW_OURS:
            begin = std::begin(kOursWins), end = std::end(kOursWins);
            break;
        default:
            break;
    }
    for (const Move* move = begin; move != end; ++move) {
        eng::Node* node = find(move->path);
        if (!node) continue;
        const eng::Vec2 to{move->x, move->board ? ranking.boardY : move->y};
        eng::FiniteTimeAction* go = eng::MoveTo::create(kMoveTime, to);
        // A scale of 0 keeps the present size. Otherwise moving and scaling run together and end
        // at the same moment.
        if (move->scale != 0)
            go = eng::Spawn::create({go, eng::ScaleTo::create(kMoveTime, move->scale)});
        node->runAction(go);
    }
    if (ranking.winner != SHOW_NOBODY) {
        // Our faces: happy when we win, unhappy when another pair takes our place.
        const bool happy = ranking.winner == SHOW_OURS;
        setShown(find("mm/face/bukaixin"), !happy);
        setShown(find("bb/face/bukaixin"), !happy);
        setShown(find("mm/face/zhengchang"), happy);
        setShown(find("bb/face/kaixin"), happy);
    }
    if (eng::Node* boards = find("shuzi"))
        boards->runAction(eng::Sequence::create({
            // The moves take 0.5 s, so the winner has stood in place for half a second when the
            // ribbons come.
            eng::Delay::create(1.0f),
            eng::CallFunc::create([this] { onCelebrate(); }),
            eng::Delay::create(1.0f),
            eng::CallFunc::create([this] { onCameraCall(); }),
        }));
}

void ShowView::onCelebrate() {
    TrophyManager::getInstance()->onOpenTrophy(5);
    setShown(find("caidai"), true);
    LumoEffectManager::getInstance()->addFireworks(find("lihua"));
    onPlayEffect("huanhu.mp3");
}

void ShowView::onCameraCall() {
    if (eng::Node* boards = find("shuzi"))
        for (eng::Node* board : boards->getChildren())
            board->setVisible(false);
    if (eng::Node* camera = find("xiangji"))
        camera->runAction(eng::MoveTo::create(kMoveTime, cameraHome_));
}

bool ShowView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    const eng::Vec2 at = touch->getLocation();
    touchStart_ = lastTouch_ = at;
    // Tried first, so the girl wins over a camera or shutter beneath her. setClickNode keeps her
    // for the move and end handlers.
    if (eng::Node* girl = find("girl"); getIsClickNode(girl, at)) {
        setClickNode(girl);
        return true;
    }
    eng::Node* camera = find("xiangji");
    eng::Node* shutter = find("paizhao");
    // One tap does one stage: the `else` keeps the tap that brings up the shutter from pressing it
    // as well.
    if (getIsClickNode(camera, at)) {
        camera->setVisible(false);
        photoFrame_->setVisible(true);
        setShown(shutter, true);
    } else if (getIsClickNode(shutter, at)) {
        // Frame and shutter go before the popup takes its picture; the camera comes back after.
        shutter->setVisible(false);
        photoFrame_->setVisible(false);
        if (LumoButtonLayer* hud = LumoButtonLayer::getInstance()) hud->onSave(nullptr);
        setShown(camera, true);
    }
    return false;
}

void ShowView::onTouchMoved(eng::Touch* touch, eng::Event*) {
    eng::Node* dragged = getClickNode();
    if (!dragged || !dragged->getParent()) return;
    const eng::Node* parent = dragged->getParent();
    // Both points are converted to the parent's space before subtracting, so the girl keeps up
    // with the finger under a scaled parent: at scale 2, a finger move of 30 shifts her by 15.
    const eng::Vec2 from = parent->toNodeSpace(lastTouch_);
    const eng::Vec2 to = parent->toNodeSpace(touch->getLocation());
    dragged->setPosition(dragged->getPosition() + (to - from));
    lastTouch_ = touch->getLocation();
}

void ShowView::onTouchEnded(eng::Touch* touch, eng::Event*) {
    eng::Node* dragged = getClickNode();
    if (!dragged) return;
    // Measured from the start of the touch, not along its path, so a finger that wanders off and
    // comes back still counts as a tap. The casts drop the fraction: 10.9 passes, 11 does not.
    const eng::Vec2 moved = touch->getLocation() - touchStart_;
    if (std::abs(static_cast<int>(moved.x)) < kTapSlop &&
        std::abs(static_cast<int>(moved.y)) < kTapSlop)
        dragged->setScaleX(-dragged->getScaleX());
    setClickNode(nullptr);
}

int ShowView::getShi(int board) const {
    return isBoard(board) ? shi_[board - 1] : 0;
}

int ShowView::getGe(int board) const {
    return isBoard(board) ? ge_[board - 1] : 0;
}

// Stores the digits only; the sprites keep what they show and no ranking is started.
void ShowView::setScore(int board, int shi, int ge) {
    if (!isBoard(board)) return;
    shi_[board - 1] = shi;
    ge_[board - 1] = ge;
}
