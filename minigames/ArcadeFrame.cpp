/*
 * Carries a timed mini-game from its countdown to its payout and exit, working on a game view that
 * it does not own. The game's tick lowers the seconds left and learns from the return value when
 * to end; pausing stops the view together with the nodes its list function names. The popups hold
 * a pointer to the frame and call back into it: the pause popup to resume or leave, the game-over
 * popup to pay out the score and then leave or replay. Both ways out keep the finished game alive
 * for the rest of the frame, because the calling popup is its child.
 */
#include "minigames/ArcadeFrame.h"

#include <cstdio>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoLocalManager.h"
#include "app/LumoScreenManager.h"
#include "app/LumoSoundManager.h"
#include "engine/input/Touch.h"
#include "engine/scene/Director.h"
#include "engine/widgets/Label.h"
#include "framework/LumoReaderManager.h"

namespace {

constexpr const char* kClockKey = "arcade.updateTimer";

/// The first of `names` (children of `root`, looked up in `file`) that `point` hits, or null.
eng::Node* firstHit(LumoBaseView* view, eng::Node* root, const char* file,
                    std::initializer_list<const char*> names, eng::Vec2 point) {
    // The order of `names` decides which node wins where two overlap.
    for (const char* name : names) {
        eng::Node* node = LumoReaderManager::getNode(root, name, file);
        if (view->getIsClickNode(node, point)) return node;
    }
    return nullptr;
}

/// Keeps `game` alive until the end of the frame: leaving it from one of its own popups' touch
/// handlers must not free the popup while the handler still runs.
void keepForThisFrame(eng::Node* game) {
    // The retain adds one reference and the autorelease gives that same one back when the pool
    // drains, so the count ends balanced.
    game->retain();
    game->autorelease();
}

}  // namespace

// ---- frame ------------------------------------------------------------------------------------

ArcadeFrame::ArcadeFrame(LumoBaseView* game, std::string folder, int coinsPerPoint, Factory again)
    : game_(game),
      folder_(std::move(folder)),
      coinsPerPoint_(coinsPerPoint),
      again_(std::move(again)) {}

void ArcadeFrame::setText(eng::Node* node, const std::string& text) {
    if (auto* label = dynamic_cast<eng::Label*>(node)) label->setString(text);
}

// Minutes are the whole sixties and seconds the remainder: 75 gives 75 / 60 = 1 and 75 % 60 = 15,
// so "01:15".
std::string ArcadeFrame::getClockText(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

void ArcadeFrame::startClock(std::function<void(float)> tick) {
    game_->schedule(std::move(tick), kClockKey, 1.0f);
}

void ArcadeFrame::stopClock() {
    game_->unschedule(kClockKey);
}

// From 60, the first tick shows 00:59, the 60th shows 00:00 and the 61st reaches -1, which returns
// true.
bool ArcadeFrame::onTick(eng::Node* label) {
    --secondsLeft_;
    return onChangeTimer(label);
}

bool ArcadeFrame::onChangeTimer(eng::Node* label) {
    if (secondsLeft_ < 0) {
        LumoSoundManager::getInstance()->onPlayEffect((folder_ + "guoguan.mp3").c_str());
        return true;
    }
    ArcadeFrame::setText(label, getClockText(secondsLeft_));
    return false;
}

eng::MenuItemImage* ArcadeFrame::addPauseButton(int menuZ, eng::MenuItem::Callback onPause) {
    const std::string image = folder_ + "A2.png";
    eng::MenuItemImage* item = eng::MenuItemImage::create(image, image, image, std::move(onPause));
    if (!item) return nullptr;
    item->setName("pause");
    const float scale = LumoScreenManager::getScreenSmallScale();
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    item->setScale(scale);
    // Half the scaled width in from the right puts a centre-anchored item flush with the edge: in
    // a window 640 wide, an 80 wide image at scale 0.5 sits at x = 640 - 20 = 620.
    item->setPosition(win.width - item->getContentSize().width * 0.5f * scale,
                      win.height - 160 * LumoScreenManager::getScreenBigScale());
    eng::Menu* menu = eng::Menu::create({item});
    // The item is placed in window coordinates, so the menu around it must add no offset of its
    // own.
    menu->setPosition(0, 0);
    game_->addChild(menu, menuZ);
    return item;
}

void ArcadeFrame::setPaused(bool paused) {
    paused ? game_->pause() : game_->resume();
    // The list function is optional; without one only the game view itself is paused or resumed.
    if (!pausedNodes_) return;
    for (eng::Node* node : pausedNodes_())
        paused ? node->pause() : node->resume();
}

void ArcadeFrame::onPauseGame() {
    setPaused(true);
}

void ArcadeFrame::onResumeGame() {
    setPaused(false);
}

// Each call pays again, so a caller must make sure it runs once per game. The cast widens the
// score before the multiplication: 2,000,000,000 points at 2 coins make 4,000,000,000, more than a
// 32-bit int holds. The result is what the score earned, even if the balance was too near its top
// to take it all.
int ArcadeFrame::onPayout(int score) {
    // A score of any size pays within an int, and the balance saturates at the top.
    const int coins = lumoAddCoins(0, static_cast<long long>(score) * coinsPerPoint_);
    LumoData* data = LumoData::getInstance();
    data->setCoinNum(lumoAddCoins(data->getCoinNum(), coins));
    LumoLocalManager::getInstance()->onWriteLocal();
    return coins;
}

void ArcadeFrame::onBack() {
    // Must come before the removal, which may drop the last other reference to the game.
    keepForThisFrame(game_);
    LumoMiniGameLayer::getInstance()->removeMiniGame(game_);
}

void ArcadeFrame::onAgain() {
    // The new game is built while the old one is still in place, so a failed build can still fall
    // back to onBack.
    eng::Node* next = again_ ? again_() : nullptr;
    if (!next) {
        onBack();
        return;
    }
    LumoBaseView* finished = game_;
    keepForThisFrame(finished);  // `this` is gone once the pool drains; nothing after uses it
    LumoMiniGameLayer::getInstance()->replaceMiniGame(finished, next);
}

// ---- pause popup ------------------------------------------------------------------------------

bool ArcadePauseView::init(ArcadeFrame* frame) {
    // Set before the base init, because that runs onRun, which reads the folder from the frame.
    frame_ = frame;
    return LumoBaseView::init();
}

void ArcadePauseView::onRun() {
    addGrayLayer();
    eng::Node* node =
        LumoReaderManager::getNodeFromStudio680_1024(frame_->getFolder() + "pause.csb", 2, 3);
    setUINode(node);
    addChild(node);
}

bool ArcadePauseView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    const std::string file = frame_->getFolder() + "pause.csb";
    // A miss stores null, which also clears the choice of an earlier touch.
    setClickNode(firstHit(this, getUINode(), file.c_str(), {"back", "goon"}, touch->getLocation()));
    return true;
}

void ArcadePauseView::onTouchEnded(eng::Touch*, eng::Event*) {
    eng::Node* click = getClickNode();
    if (!click) return;
    setClickNode(nullptr);
    ArcadeFrame* frame = frame_;
    // Resuming comes first for both buttons, so the game is never left paused behind a popup that
    // has gone.
    frame->onResumeGame();
    if (click->getName() == "back") {
        frame->onBack();
    } else {
        // Removal may drop the parent's reference, the last one, while this handler is still on
        // the stack.
        keepForThisFrame(this);
        removeFromParent();
    }
}

// ---- game-over popup --------------------------------------------------------------------------

bool ArcadeGameOverView::init(ArcadeFrame* frame) {
    // As in the pause popup, onRun needs the frame, so it is stored before the base init.
    frame_ = frame;
    return LumoBaseView::init();
}

void ArcadeGameOverView::onRun() {
    addGrayLayer();
    eng::Node* node =
        LumoReaderManager::getNodeFromStudio680_1024(frame_->getFolder() + "gameover.csb", 2, 3);
    setUINode(node);
    addChild(node);
}

// Needs the layout from onRun, and openGameOver calls it before the popup is added to the game. At
// 5 coins per point, a score of 12 writes "12" into "score" and "60" into "coin".
void ArcadeGameOverView::onChangeScore(int score) {
    const std::string file = frame_->getFolder() + "gameover.csb";
    ArcadeFrame::setText(LumoReaderManager::getNode(getUINode(), "score", file.c_str()),
                         std::to_string(score));
    const int coins = frame_->onPayout(score);
    ArcadeFrame::setText(LumoReaderManager::getNode(getUINode(), "coin", file.c_str()),
                         std::to_string(coins));
}

bool ArcadeGameOverView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    const std::string file = frame_->getFolder() + "gameover.csb";
    setClickNode(
        firstHit(this, getUINode(), file.c_str(), {"back", "again"}, touch->getLocation()));
    return true;
}

void ArcadeGameOverView::onTouchEnded(eng::Touch*, eng::Event*) {
    eng::Node* click = getClickNode();
    if (!click) return;
    setClickNode(nullptr);
    // onTouchBegan picks only "back" or "again", so any other name here means "again".
    if (click->getName() == "back") {
        frame_->onBack();
    } else {
        frame_->onAgain();
    }
}
