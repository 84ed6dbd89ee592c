/*
 * Plays a bottle-tossing climb on Box2D: a flick throws the bottle off its springboard, and it
 * scores by staying on the target. RongPingZiData holds the score, the board list and the shared
 * flags: isStart from flick to success, isFall once the target is solid, isPause during a scroll,
 * isEnd after a loss. In play, update steps the world and copies bodies to nodes; in a scroll,
 * actions move the nodes and onScrollEnd copies them back to the bodies. A landing leads from
 * BeginContact through onDecodeHit to onGameSuccess, which scrolls to the next board.
 */
#include "minigames/RongPingZiView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "app/LumoScreenManager.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/input/Touch.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Label.h"
#include "extras/TrophyManager.h"
#include "framework/LumoReaderManager.h"

namespace {

constexpr const char* kBackgroundFile = "minigame/rongpingzi/rongpingzi_bg.csb";
constexpr const char* kForegroundFile = "minigame/rongpingzi/rongpingzi.csb";
constexpr const char* kFlickSound = "minigame/rongpingzi/rong.mp3";
constexpr const char* kLandSound = "minigame/rongpingzi/luodi.mp3";
constexpr const char* kSuccessSound = "minigame/rongpingzi/success.mp3";

constexpr float kStepInterval = 0.02f;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;
// A release within this time counts as a quick flick, which flies twice as high.
constexpr double kQuickFlickSeconds = 0.5;
// The bottle must rest on the target this long to score.
constexpr float kLandingSeconds = 2.0f;
constexpr float kScrollSeconds = 0.3f;
// Physics stays held a little past the slide, so bodies jump to nodes that have stopped.
constexpr float kScrollHoldSeconds = 0.4f;
constexpr int kCoinsPerPoint = 10;

eng::Size winSize() {
    return eng::Director::getInstance()->getWinSize();
}

/// Half the node's height on screen.
float halfHeight(const eng::Node* node) {
    return node->getContentSize().height * 0.5f * node->getScaleY();
}

// The pointer set in addBoxBody does not keep the node alive, so a node removed during play must
// take its body with it.
eng::Node* nodeOf(b2Body* body) {
    return reinterpret_cast<eng::Node*>(body->GetUserData().pointer);
}

/// A view of `image`'s size showing it centred, anchored at its centre, at the portrait small
/// scale: how the bottle and the springboards look.
void dressAsSprite(eng::Node* view, const std::string& image) {
    eng::Sprite* sprite = eng::Sprite::create(image);
    if (!sprite) return;
    eng::Size size = sprite->getContentSize();
    sprite->setPosition(size.width / 2, size.height / 2);
    view->addChild(sprite);
    view->setAnchorPoint({0.5f, 0.5f});
    view->setContentSize(size);
    view->setScale(LumoScreenManager::getScreenSmallScale680_1024());
}

void setLabel(eng::Node* root, const char* name, const char* file, int value) {
    if (auto* label = dynamic_cast<eng::Label*>(LumoReaderManager::getNode(root, name, file)))
        label->setString(std::to_string(value));
}

}  // namespace

// ---- RongPingZiData -----------------------------------------------------------------------

RongPingZiData* RongPingZiData::getInstance() {
    static RongPingZiData data;
    return &data;
}

// The data is shared by successive games, so a new one must clear what the last one left. Emptying
// the list does not remove the boards, which belong to their view.
void RongPingZiData::reset(int style) {
    setScore(0);
    qiaoList_.clear();
    setIsPause(false);
    setIsEnd(false);
    setIsFall(false);
    setIsStart(false);
    setUiStyle(style);
}

// ---- RongPingZiWorldView ------------------------------------------------------------------

RongPingZiWorldView::~RongPingZiWorldView() {
    // The list points at this game's springboards, which go with it.
    auto& list = RongPingZiData::getInstance()->getQiaoList();
    // On a restart the new game may have filled the shared list before the old one is destroyed.
    // The front board then has another parent, and the list is left alone.
    if (!list.empty() && list.front()->getParent() == this) list.clear();
}

void RongPingZiWorldView::onEnter() {
    schedule([this](float dt) { update(dt); }, "physics", kStepInterval);
    LumoBaseView::onEnter();
}

void RongPingZiWorldView::onExit() {
    unschedule("physics");
    LumoBaseView::onExit();
}

void RongPingZiWorldView::addWorld() {
    // Gravity grows with the window: -30 at a height of 680, -60 at 1360. The flick's upward speed
    // grows with the height as well.
    world_ = std::make_unique<b2World>(b2Vec2(0, -(winSize().height / 680.0f) * 30.0f));
    world_->SetAllowSleeping(true);
    // Continuous collision keeps a fast bottle from passing through a thin static board between
    // two steps.
    world_->SetContinuousPhysics(true);
    world_->SetContactListener(this);
}

// The box is centred on the body's position, so the node must be anchored at its centre, as
// dressAsSprite does. Position, size and scale are read once and must be set before the call.
b2Body* RongPingZiWorldView::addBoxBody(eng::Node* node, b2BodyType type) {
    if (!world_ || !node) return nullptr;
    b2BodyDef def;
    def.type = type;
    def.position.Set(node->getPositionX() / kPixelsPerMetre,
                     node->getPositionY() / kPixelsPerMetre);
    // Degrees become radians and the sign flips, as nodes and bodies turn in opposite directions:
    // a node rotation of 90 gives about -1.57.
    def.angle = -node->getRotation() * kRadiansPerDegree;
    def.userData.pointer = reinterpret_cast<uintptr_t>(node);
    b2Body* body = world_->CreateBody(&def);
    b2PolygonShape box;
    eng::Size size = node->getContentSize();
    // SetAsBox takes half sizes. The floor of 0.01 keeps a node without a size from giving a
    // polygon with no area.
    box.SetAsBox(std::max(size.width * node->getScaleX() * 0.5f / kPixelsPerMetre, 0.01f),
                 std::max(size.height * node->getScaleY() * 0.5f / kPixelsPerMetre, 0.01f));
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.friction = 1;
    fixture.restitution = 0;
    fixture.density = 1;
    body->CreateFixture(&fixture);
    return body;
}

void RongPingZiWorldView::addPingZiBody() {
    pingZiBody_ = addBoxBody(pingZi_, b2_dynamicBody);
}

void RongPingZiWorldView::addQiaoBody() {
    QiaoView* target = RongPingZiData::getInstance()->getTarget();
    if (target && !getBodyOf(target)) addBoxBody(target, b2_staticBody);
}

b2Body* RongPingZiWorldView::getBodyOf(const eng::Node* node) const {
    if (!world_ || !node) return nullptr;
    for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext())
        if (nodeOf(body) == node) return body;
    return nullptr;
}

void RongPingZiWorldView::moveBodyToNode(b2Body* body) {
    eng::Node* node = nodeOf(body);
    body->SetTransform(
        b2Vec2(node->getPositionX() / kPixelsPerMetre, node->getPositionY() / kPixelsPerMetre),
        -node->getRotation() * kRadiansPerDegree);
}

void RongPingZiWorldView::update(float dt) {
    RongPingZiData* data = RongPingZiData::getInstance();
    if (!world_ || data->getIsEnd() || data->getIsPause()) return;
    // BeginContact runs inside Step, while the world is locked and bodies can be neither created
    // nor destroyed. Both are therefore done below, after it returns.
    world_->Step(dt, 8, 8);
    auto& list = data->getQiaoList();
    const float width = winSize().width;
    for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
        eng::Node* node = nodeOf(body);
        if (!node) continue;
        const b2Vec2 at = body->GetPosition();
        const float newY = at.y * kPixelsPerMetre;
        if (node == pingZi_ && !data->getIsFall()) {
            QiaoView* target = data->getTarget();
            // The node still has the height of the last step, so a body now lower than its node is
            // falling.
            const bool comingDown = node->getPositionY() > newY;
            // The bottle's lower edge must be at or above the target's top. With a target at y 532
            // of half height 20 and a bottle of half height 50, newY must be at least 602; a
            // bottle that never gets that high finds no body to land on.
            if (target && comingDown &&
                newY - halfHeight(node) >= target->getPositionY() + halfHeight(target)) {
                // The target gets its body only now, so a rising bottle passes through it.
                data->setIsFall(true);
                // Box2D puts a new body at the head of its list, so this does not disturb the
                // loop.
                addQiaoBody();
            }
        }
        node->setPosition(at.x * kPixelsPerMetre, newY);
        node->setRotation(-body->GetAngle() * kDegreesPerRadian);
        if (node != pingZi_) {
            if (node->getPositionY() <= -halfHeight(node)) {
                // The list entry goes first, while the node surely exists. DestroyBody frees the
                // body the loop stands on, so the function returns at once; bodies not yet visited
                // are copied at the next step.
                std::erase(list, node);
                node->removeFromParent();
                world_->DestroyBody(body);
                return;
            }
        } else if (node->getPositionX() <= 0 || node->getPositionX() >= width ||
                   node->getPositionY() <= 0) {
            onGameOver();
        }
    }
}

void RongPingZiWorldView::onDecodeHit(eng::Node* target) {
    // A new contact with the target restarts the wait, so a bottle that hops is timed from its
    // last touch. This cannot cut off the board's slide, because flicks are refused until the
    // scroll has ended.
    target->stopAllActions();
    // Runs on the target, so a later game over does not cancel it: the success step checks.
    target->runAction(eng::Sequence::create(
        {eng::Delay::create(kLandingSeconds), eng::CallFunc::create([this] { onGameSuccess(); })}));
}

void RongPingZiWorldView::BeginContact(b2Contact* contact) {
    RongPingZiData* data = RongPingZiData::getInstance();
    // Before a flick the bottle may settle on its own board without this counting as a landing.
    if (!data->getIsStart() || data->getIsEnd()) return;
    eng::Node* a = nodeOf(contact->GetFixtureA()->GetBody());
    eng::Node* b = nodeOf(contact->GetFixtureB()->GetBody());
    if (a && b) {
        auto& list = data->getQiaoList();
        // Either fixture may be the bottle's, so both nodes are looked up. The target starts the
        // countdown and returns; another board, such as the one just left, plays the landing sound
        // and then ends the game.
        for (eng::Node* node : {a, b}) {
            if (std::find(list.begin(), list.end(), node) == list.end()) continue;
            LumoSoundManager::getInstance()->onPlayEffect(kLandSound);
            if (node == data->getTarget()) {
                onDecodeHit(node);
                return;
            }
            break;
        }
    }
    onGameOver();
}

// ---- RongPingZiView -----------------------------------------------------------------------

RongPingZiView* RongPingZiView::create() {
    return eng::makeAutoreleased<RongPingZiView>();
}

RongPingZiView::RongPingZiView()
    : frame_(this, "minigame/rongpingzi/", kCoinsPerPoint,
             []() -> eng::Node* { return RongPingZiView::create(); }) {
    frame_.setPausedNodes([this] {
        std::vector<eng::Node*> nodes(RongPingZiData::getInstance()->getQiaoList().begin(),
                                      RongPingZiData::getInstance()->getQiaoList().end());
        if (pingZi_) nodes.push_back(pingZi_);
        return nodes;
    });
}

void RongPingZiView::onRun() {
    RongPingZiData* data = RongPingZiData::getInstance();
    // Must precede the first board: QiaoView::onRun adds itself to the list and picks its image by
    // this style, 1 to 4. The background child with the same tag is shown to match.
    data->reset(static_cast<int>(lrand48() % 4) + 1);

    eng::Node* background = LumoReaderManager::getNodeFromStudio680_1024(kBackgroundFile, 2, 2);
    for (eng::Node* child : background->getChildren())
        child->setVisible(child->getTag() == data->getUiStyle());
    setUIBgNode(background);
    addChild(background);
    eng::Node* foreground = LumoReaderManager::getNodeFromStudio680_1024(kForegroundFile, 6, 5);
    setUINode(foreground);
    addChild(foreground, 3);

    if (eng::MenuItemImage* pause =
            frame_.addPauseButton(4, [this](eng::Ref* sender) { onPause(sender); }))
        pause->setName("pause");

    onChangeScore();
    // The order matters: bodies need the world, the bottle is placed on the first board, and the
    // scroll moves both.
    addWorld();
    addQiao(true);
    addPingZi();
    onMoveQiao();
}

void RongPingZiView::addQiao(bool withBody) {
    QiaoView* qiao = QiaoView::create();
    if (!qiao) return;
    addChild(qiao, 1);
    const float lift = halfHeight(qiao);
    // The new board has already put itself in the list, so a size of 1 means it is the first.
    // Later ones start just above the window at a quarter, half or three quarters of its width:
    // 170, 340 or 510 of 680.
    if (RongPingZiData::getInstance()->getQiaoList().size() == 1)
        qiao->setPosition(winSize().width / 2, winSize().height / 2 + lift);
    else
        qiao->setPosition(winSize().width * 0.25f * static_cast<float>(lrand48() % 3 + 1),
                          winSize().height + lift);
    if (withBody) addQiaoBody();
}

void RongPingZiView::addPingZi() {
    PingZiView* bottle = PingZiView::create("minigame/rongpingzi/pingzi" +
                                            std::to_string(lrand48() % 8 + 1) + ".png");
    QiaoView* under = RongPingZiData::getInstance()->getTarget();
    if (!bottle || !under) return;
    pingZi_ = bottle;
    bottle->setName("pingzi");
    addChild(bottle, 2);
    bottle->setPosition(winSize().width / 2,
                        under->getPositionY() + halfHeight(under) + halfHeight(bottle));
    addPingZiBody();
}

// Slides the scene down half a window. At a height of 1024 and a board half height of 20, the new
// board goes from 1044 to 532 and the previous one from 532 to 20; an older one ends at -492,
// where update removes it.
void RongPingZiView::onMoveQiao() {
    RongPingZiData* data = RongPingZiData::getInstance();
    // Set before the slide, or update would put the nodes back where their bodies are. It also
    // blocks flicks.
    data->setIsPause(true);
    addQiao(false);
    const eng::Vec2 down{0, -winSize().height / 2};
    for (QiaoView* qiao : data->getQiaoList())
        qiao->runAction(eng::MoveBy::create(kScrollSeconds, down));
    if (pingZi_) pingZi_->runAction(eng::MoveBy::create(kScrollSeconds, down));
    runAction(eng::Sequence::create({eng::Delay::create(kScrollHoldSeconds),
                                     eng::CallFunc::create([this] { onScrollEnd(); })}));
}

void RongPingZiView::onScrollEnd() {
    RongPingZiData* data = RongPingZiData::getInstance();
    const auto& list = data->getQiaoList();
    for (b2Body* body = getWorld()->GetBodyList(); body; body = body->GetNext()) {
        eng::Node* node = nodeOf(body);
        if (node == pingZi_ || std::find(list.begin(), list.end(), node) != list.end())
            moveBodyToNode(body);
    }
    // Released last, because a step taken before the bodies are moved would throw the nodes back
    // up. The new board has no body yet; update adds it when the bottle comes down from above.
    data->setIsPause(false);
}

bool RongPingZiView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    touchStart_ = touch->getLocation();
    touchStartTime_ = eng::Director::getInstance()->getClock().now();
    return true;
}

void RongPingZiView::onTouchEnded(eng::Touch* touch, eng::Event*) {
    onFlick(eng::Director::getInstance()->getClock().now() - touchStartTime_,
            touch->getLocation().x - touchStart_.x);
}

// The time held sets the upward speed and the drag the sideways one. At a height of 1024 and a
// bottle half height of 50, a slow release gives 974 pixels per second and a quick one 1998; a
// drag of 100 pixels gives 100 per second sideways.
void RongPingZiView::onFlick(double seconds, float dragX) {
    RongPingZiData* data = RongPingZiData::getInstance();
    // isStart refuses a second flick in the air and stays set until onGameSuccess clears it.
    if (data->getIsPause() || data->getIsEnd() || data->getIsStart() || !pingZiBody_) return;
    const float height = winSize().height * (seconds >= kQuickFlickSeconds ? 1.0f : 2.0f);
    pingZiBody_->SetLinearVelocity(
        b2Vec2(dragX / kPixelsPerMetre, (height - halfHeight(pingZi_)) / kPixelsPerMetre));
    pingZiBody_->SetAngularVelocity(std::numbers::pi_v<float>);
    pingZiBody_->SetAwake(true);
    LumoSoundManager::getInstance()->onPlayEffect(kFlickSound);
    data->setIsStart(true);
}

void RongPingZiView::onChangeScore() {
    setLabel(getUINode(), "score", kForegroundFile, RongPingZiData::getInstance()->getScore());
}

void RongPingZiView::onGameSuccess() {
    RongPingZiData* data = RongPingZiData::getInstance();
    // A game over during the landing check wins: no point, sound or scroll behind its popup.
    if (data->getIsEnd()) return;
    LumoSoundManager::getInstance()->onPlayEffect(kSuccessSound);
    data->setScore(data->getScore() + 1);
    // The flags are cleared before onMoveQiao, which sets isPause again; in the other order
    // physics would run during the slide.
    data->setIsPause(false);
    data->setIsEnd(false);
    data->setIsFall(false);
    data->setIsStart(false);
    onChangeScore();
    onMoveQiao();
}

void RongPingZiView::onGameOver() {
    RongPingZiData* data = RongPingZiData::getInstance();
    if (data->getIsEnd()) return;  // the contact and the screen edge may both say so
    TrophyManager::getInstance()->onMiniGameOver(3);
    stopAllActions();
    // From here on update and onFlick return early, so the bottle stays where it is behind the
    // popup.
    data->setIsEnd(true);
    if (RongPingZiGameOverView* popup =
            frame_.openGameOver<RongPingZiGameOverView>(data->getScore()))
        popup->setName("gameover");
}

void RongPingZiView::onPause(eng::Ref*) {
    if (getChildByName("pause_view")) return;
    if (RongPingZiPauseView* popup = frame_.openPause<RongPingZiPauseView>())
        popup->setName("pause_view");
}

// ---- bottle and springboard ---------------------------------------------------------------

PingZiView* PingZiView::create(const std::string& image) {
    PingZiView* view = eng::makeAutoreleased<PingZiView>();
    if (view) dressAsSprite(view, image);
    return view;
}

QiaoView* QiaoView::create() {
    return eng::makeAutoreleased<QiaoView>();
}

void QiaoView::onRun() {
    RongPingZiData* data = RongPingZiData::getInstance();
    // A plain pointer: update erases it when the board drops out below, and the world view's
    // destructor clears the rest.
    data->getQiaoList().push_back(this);
    setName("qiao");
    dressAsSprite(this, "minigame/rongpingzi/tiaoban" + std::to_string(lrand48() % 3 + 1) + "_" +
                            std::to_string(data->getUiStyle()) + ".png");
}
