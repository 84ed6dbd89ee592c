/*
 * Runs a sports screen in three stages: a sack race, stretching on a mat and a three-legged race.
 * Parts waiting to be filled stand at opacity 1; a drag or carried character that reaches them
 * turns them to 255, and the release reads those opacities to bring up the stage's button. Hops
 * are counted for each character, while stretches and race steps share progress_, which ends their
 * stage at 100 and returns to 0. Each stage's end calls in the next prop, so onInItView must first
 * have saved the props' home positions. Action callbacks on child nodes do the timing.
 */
#include "scenes/YunDongView.h"

#include <cstdint>
#include <cstdlib>

#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/input/Touch.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/LoadingBar.h"
#include "extras/TrophyManager.h"
#include "framework/LumoBalloons.h"
#include "framework/LumoBlink.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"
#include "scenes/StepEndView.h"

namespace {

constexpr const char* kLayout = "3.csb";
constexpr int kFull = 100;
// Ten stretches or ten race steps make 100. The race distance hangs on the same count, so another
// step size also changes how far the pair runs.
constexpr int kStep = 10;
// Opacity 1 marks a part that is not there yet: invisible, but still hit by a passing drag.
constexpr uint8_t kAbsent = 1;
constexpr uint8_t kPresent = 255;
// The stage groups and the mat start with tag 1 in the layout; this marks the mat as taken and
// a stage as over.
constexpr int kDone = -1;

constexpr float kHopLength = 100;
// A step is refused from this x on; ten steps of 60 fit only if the group starts left of 60.
constexpr float kRaceEndX = 600;
constexpr float kRaceStep = 60;
constexpr float kStretchSeconds = 1.66f;
constexpr float kRaceStepSeconds = 1.3f;

/// Hop number at which a character turns back, and its last hop: it ends where it began.
struct HopPlan {
    const char* node;
    int turn;
    int last;
};
// Hops count from 1 and those before the turn add 100 to x: the mother makes hops 1 to 8 outward
// and 9 to 16 back, eight each way. To end at the start, last must be 2 * (turn - 1).
constexpr HopPlan kMotherPlan = {"bengtiao/mm", 9, 16};
// Seven hops out and seven back, 2 * (8 - 1) = 14. The baby needs two hops fewer than the mother,
// so the pair rarely finishes together and onHopButton has to serve one alone.
constexpr HopPlan kBabyPlan = {"bengtiao/bb", 8, 14};

// Every path the screen looks up, reported once at start when the layout lacks it.
const char* const kLookedUp[] = {
    "bengtiao/daizi",
    "bengtiao/anniu",
    "bengtiao/mm/daizi/Particle",
    "bengtiao/mm/daizi_hou",
    "bengtiao/mm/face/kaixin",
    "bengtiao/mm/face/bukaixin",
    "bengtiao/mm/face/biyan",
    "bengtiao/bb/daizi/Particle",
    "bengtiao/bb/daizi_hou",
    "bengtiao/bb/face/kaixin",
    "bengtiao/bb/face/bukaixin",
    "bengtiao/bb/face/biyan",
    "mnbu",
    "lashen/mn_tanzi",
    "lashen/yingzi",
    "lashen/anniu",
    "lashen/ren/mm/face/biyan",
    "lashen/ren/mm_jiao",
    "lashen/ren/bb/face/biyan",
    "shengzi/mn_anniu",
    "shengzi/mm/mn_shengzi",
    "shengzi/mm/face/biyan",
    "shengzi/bb/mn_shengzi",
    "shengzi/bb/face/biyan",
    "shengzi_",
    "jindu/LoadingBar",
};

// Null is ignored here and in the two setters below, so callers can pass the result of find()
// unchecked.
void setShown(eng::Node* node, bool shown) {
    if (node) node->setVisible(shown);
}
void setAlpha(eng::Node* node, uint8_t opacity) {
    if (node) node->setOpacity(opacity);
}
void setScaleOf(eng::Node* node, float scale) {
    if (node) node->setScale(scale);
}
// A null node matches no opacity: it counts neither as present nor as absent, so a missing part is
// never filled and never completes a stage.
bool hasAlpha(eng::Node* node, uint8_t opacity) {
    return node && node->getOpacity() == opacity;
}

/// Rocks a prop that waits to be used, for ever.
void wobble(eng::Node* node) {
    // The first swing goes from the resting angle to 20 degrees, each later one covers 40. The
    // node must not be null, and only stopping its actions ends the rocking.
    node->runAction(eng::RepeatForever::create(eng::Sequence::create(
        {eng::RotateTo::create(0.5f, 20), eng::RotateTo::create(0.5f, -20)})));
}

/// Slides `node` from its waiting place off the left edge to `home`, then rocks it.
void slideInAndWobble(eng::Node* node, eng::Vec2 home, float wait) {
    if (!node) return;
    // The rocking never ends, so a callback starts it after the slide instead of it being a step
    // of the sequence.
    node->runAction(eng::Sequence::create({
        eng::Delay::create(wait),
        eng::MoveTo::create(0.5f, home),
        eng::CallFunc::create([node] { wobble(node); }),
    }));
}

/// Remembers where `node` stands in the editor and puts it off the left edge at the same y.
eng::Vec2 sendOffLeft(eng::Node* node) {
    if (!node) return {};
    const eng::Vec2 home = node->getPosition();
    // A home x of 300 becomes -300, so this clears the screen only for a positive home far enough
    // from the edge. Call it once per node: a second call would save the parked place as home.
    node->setPosition(-home.x, home.y);
    return home;
}

/// A looping animation layout, or null with one line naming it.
eng::Node* loadAnimation(const char* file) {
    eng::Node* animation = LumoReaderManager::getActionNodeFromStudio(file, 10, 3, true);
    if (!animation) eng::logf("layout \"%s\" could not be loaded", file);
    return animation;
}

}  // namespace

YunDongView* YunDongView::create() {
    return eng::makeAutoreleased<YunDongView>();
}

eng::Node* YunDongView::find(const char* path, const char* file) const {
    return LumoReaderManager::getNode(getUINode(), path, file);
}

bool YunDongView::hits(eng::Touch* touch, const char* path) {
    return getIsClickNode(find(path), touch->getLocation());
}

// ---- building ---------------------------------------------------------------------------------

void YunDongView::onRun() {
    // The layouts come before everything else, because the lookups, the setup and the blink all
    // search the UI node's tree.
    addScreenLayouts("3_bj.csb", kLayout);
    for (const char* path : kLookedUp)
        find(path, kLayout);
    onInItView();
    onEye();
}

void YunDongView::onInItView() {
    setShown(find("shengzi"), false);
    setShown(find("lashen"), false);
    // These are scaled to 0 rather than hidden, so a later ScaleTo alone brings them in.
    for (const char* path : {"lashen/anniu", "bengtiao/anniu", "jindu"})
        setScaleOf(find(path), 0);
    for (const char* who : {"bengtiao/mm", "bengtiao/bb"}) {
        eng::Node* character = find(who);
        if (!character) continue;
        setShown(LumoReaderManager::getNode(character, "face/kaixin"), false);
        // The opacity is state as well as looks: giveSack hands a sack only to a character whose
        // "daizi" is still at kAbsent.
        setAlpha(character->getChildByName("daizi_hou"), kAbsent);
        setAlpha(character->getChildByName("daizi"), kAbsent);
        setShown(LumoReaderManager::getNode(character, "daizi/Particle"), false);
    }
    if (eng::Node* mm = find("bengtiao/mm")) motherStart_ = mm->getPosition();
    if (eng::Node* bb = find("bengtiao/bb")) babyStart_ = bb->getPosition();
    // All three props are parked here, but only the sack comes in by itself, after 1 s. The mat
    // waits for the end of the sack race and the rope for the end of the stretching.
    eng::Node* sack = find("bengtiao/daizi");
    sackHome_ = sendOffLeft(sack);
    matHome_ = sendOffLeft(find("mnbu"));
    ropeHome_ = sendOffLeft(find("shengzi_"));
    slideInAndWobble(sack, sackHome_, 1.0f);
}

void YunDongView::onEye() {
    lumoRunBlink(this, find("bengtiao/mm/face/biyan"), find("bengtiao/bb/face/biyan"),
                 &currentEye_);
}

void YunDongView::onEye2() {
    // Clears the actions on the view itself, so the blink of the pair that is leaving does not run
    // on beside the new one. The hops, stretches and race steps survive this because they run on
    // child nodes.
    stopAllActions();
    lumoRunBlink(this, find("lashen/ren/mm/face/biyan"), find("lashen/ren/bb/face/biyan"),
                 &currentEye_);
}

void YunDongView::onEye3() {
    stopAllActions();
    lumoRunBlink(this, find("shengzi/mm/face/biyan"), find("shengzi/bb/face/biyan"), &currentEye_);
}

// ---- shared helpers ---------------------------------------------------------------------------

void YunDongView::onAddJinDuTiao(int progress) {
    eng::Node* holder = find("jindu");
    // Runs until the bar has been found: it is emptied and its holder pops up from scale 0. If the
    // child is of another type the cast gives null, and the percent calls below are skipped.
    if (!bar_ && holder) {
        bar_ = dynamic_cast<eng::LoadingBar*>(holder->getChildByName("LoadingBar"));
        if (!bar_) eng::logf("layout \"%s\": \"jindu/LoadingBar\" is no loading bar", kLayout);
        if (bar_) bar_->setPercent(0);
        holder->runAction(eng::EaseBackOut::create(eng::ScaleTo::create(0.3f, 1.0f)));
    }
    // Below 100 the value is simply shown, 30 after the third stretch for example. At 100 the bar
    // is filled and its holder shrinks away in 0.5 s.
    if (progress < kFull) {
        if (bar_) bar_->setPercent(static_cast<float>(progress));
        return;
    }
    if (bar_) bar_->setPercent(kFull);
    if (holder) holder->runAction(eng::ScaleTo::create(0.5f, 0));
}

void YunDongView::onAddHeCai() {
    addRisingBalloons(this);
}

void YunDongView::onAddDiTan() {
    slideInAndWobble(find("mnbu"), matHome_, 0);
}

// ---- sack race --------------------------------------------------------------------------------

void YunDongView::onHop(bool baby) {
    (baby ? babyReady_ : motherReady_) = false;
    LumoEffectLayer::getInstance()->removeClickHead();
    ++(baby ? babyHops_ : motherHops_);
    // A new hop may start while the last one still waits 0.2 s to hide its dust. Stopping that
    // sequence keeps the old callback from hiding the dust in mid-hop, and costs no distance
    // because the ready flag is set only after landing.
    if (eng::Node* character = find(baby ? kBabyPlan.node : kMotherPlan.node))
        character->stopAllActions();
    onJump(baby);
}

// Plays the hop whose number the caller has already counted. Callers must also clear the ready
// flag and stop the character's old actions, so that the jump starts from a settled position.
void YunDongView::onJump(bool baby) {
    const HopPlan& plan = baby ? kBabyPlan : kMotherPlan;
    int& hops = baby ? babyHops_ : motherHops_;
    eng::Node* character = find(plan.node);
    if (character) {
        const int n = hops;
        const eng::Vec2 at = character->getPosition();
        // For the mother, hop 8 still adds 100, hop 9 mirrors her and takes 100 off, and hop 16
        // brings her back to her starting x.
        const float dx = n < plan.turn ? kHopLength : -kHopLength;
        if (n == plan.turn) character->setScaleX(-character->getScaleX());
        const bool last = n >= plan.last;
        // The character counts as finished from take-off, not from landing: with -1, taps and the
        // button leave it alone. The copies n and last still describe this hop for the code below.
        if (last) hops = -1;
        eng::Node* dust = LumoReaderManager::getNode(character, "daizi/Particle");
        character->runAction(eng::Sequence::create({
            eng::JumpTo::create(0.5f, {at.x + dx, at.y}, 20, 1),
            eng::CallFunc::create([this, baby, last, character, dust] {
                (baby ? babyReady_ : motherReady_) = true;
                setShown(dust, true);
                if (!last) return;
                // Undoes the mirroring made at the turn, so the character faces the way it
                // started.
                character->setScaleX(-character->getScaleX());
                // A character whose partner still has hops to go only turns round and waits. With
                // both counters at -1 the button goes, the balloons rise and the mat slides in.
                if (babyHops_ == -1 && motherHops_ == -1) {
                    setShown(find("bengtiao/anniu"), false);
                    onAddHeCai();
                    onAddDiTan();
                }
            }),
            eng::Delay::create(0.2f),
            eng::CallFunc::create([dust] { setShown(dust, false); }),
        }));
    }
    onPlayEffect("tiao.mp3");
}

// The caller makes sure that both ready flags are set. A finished character keeps its flag from
// its last landing, so if both hopped together the button still works after the baby's 14th hop
// and moves the mother alone for hops 15 and 16.
void YunDongView::onHopButton() {
    onPlayEffect("anniuA.mp3");
    LumoEffectLayer::getInstance()->removeClickHead();
    // Only a mother still in the race leaves the ground: a finished one would otherwise never
    // land again and the button would stay dead for the baby.
    if (motherHops_ >= 0) {
        motherReady_ = false;
        ++motherHops_;
        if (eng::Node* mm = find(kMotherPlan.node)) mm->stopAllActions();
        onJump(false);
    }
    if (babyHops_ >= 0) onHop(true);
}

void YunDongView::giveSack(eng::Touch* touch, const char* who) {
    eng::Node* character = find(who);
    eng::Node* front = character ? character->getChildByName("daizi") : nullptr;
    // Takes the sack only under the finger and only while none is worn, so repeated move events
    // over a dressed character do nothing.
    if (!front || !hasAlpha(front, kAbsent) || !getIsClickNode(front, touch->getLocation())) return;
    onPlayEffect("girl.mp3");
    setAlpha(front, kPresent);
    setAlpha(character->getChildByName("daizi_hou"), kPresent);
    setShown(LumoReaderManager::getNode(character, "face/bukaixin"), false);
    setShown(LumoReaderManager::getNode(character, "face/kaixin"), true);
    // Hiding the dragged copy is the signal that it was given: onTouchMoved then ignores the drag,
    // and onTouchEnded tells a given item from a dropped one by it.
    if (getDropingView()) getDropingView()->setVisible(false);
}

// ---- stretching -------------------------------------------------------------------------------

void YunDongView::onStartStretching() {
    if (eng::Node* mat = find("mnbu")) {
        mat->stopAllActions();
        mat->setVisible(false);
        // From this tag on, onTouchBegan lets the two characters be picked up and carried to the
        // mat.
        mat->setTag(kDone);
    }
    onInItLaShen();
}

void YunDongView::onInItLaShen() {
    setShown(find("lashen"), true);
    setShown(find("lashen/mn_tanzi"), true);
    setShown(find("lashen/yingzi"), false);
    setScaleOf(find("lashen/anniu"), 0);
    // At opacity 1 these figures are the places the carried characters are dropped on;
    // onTouchMoved fills each one once.
    for (const char* path : {"lashen/ren/bb", "lashen/ren/mm", "lashen/ren/mm_jiao"})
        setAlpha(find(path), kAbsent);
    // Takes the sacks off again. The characters no longer count as dressed, so a touch on them
    // cannot start a hop and goes on to the carrying branch.
    for (const char* path : {"bengtiao/mm/daizi_hou", "bengtiao/mm/daizi", "bengtiao/bb/daizi_hou",
                             "bengtiao/bb/daizi"})
        setAlpha(find(path), kAbsent);
    onEye2();
}

void YunDongView::onStretch() {
    if (!stretchAnimation_) {
        stretchAnimation_ = loadAnimation("3_lashen.csb");
        if (stretchAnimation_) addChild(stretchAnimation_);
        onPlayEffect("GO.mp3");
    }
    if (lrand48() % 5 == 0) onPlayEffect("GO.mp3");
    eng::Node* group = find("lashen");
    // The still group and the animation take turns: one is hidden while the other shows, and
    // onStretchEnd swaps them back.
    setShown(group, false);
    progress_ += kStep;
    onAddJinDuTiao(progress_);
    setShown(stretchAnimation_, true);
    // The hidden group keeps time when the animation could not be loaded.
    if (eng::Node* runner = stretchAnimation_ ? stretchAnimation_ : group)
        runner->runAction(eng::Sequence::create({
            eng::Delay::create(kStretchSeconds),
            eng::CallFunc::create([this] { onStretchEnd(); }),
        }));
}

void YunDongView::onStretchEnd() {
    eng::Node* group = find("lashen");
    // The first nine stretches end here with 10 to 90, and the group with its button returns for
    // the next tap. The tenth goes on to close the stage.
    if (progress_ < kFull) {
        setShown(stretchAnimation_, false);
        setShown(group, true);
        return;
    }
    setShown(group, false);
    // This callback belongs to an action on that very animation, so the pointer is cleared at once
    // and not used again.
    if (stretchAnimation_) stretchAnimation_->removeFromParent();
    stretchAnimation_ = nullptr;
    onInItShengZi();
    onAddShengZi();
    setScaleOf(find("lashen/anniu"), 0);
    // The race counts with the same variable; without this its first step would read 110 and end
    // the stage at once.
    progress_ = 0;
    if (group) group->setTag(kDone);
    onAddHeCai();
}

// ---- three-legged race ------------------------------------------------------------------------

void YunDongView::onInItShengZi() {
    setShown(find("shengzi"), true);
    setScaleOf(find("shengzi/mn_anniu"), 0);
    setAlpha(find("shengzi/bb/mn_shengzi"), kAbsent);
    setAlpha(find("shengzi/mm/mn_shengzi"), kAbsent);
    onEye3();
}

void YunDongView::onAddShengZi() {
    eng::Node* rope = find("shengzi_");
    if (!rope) return;
    // The rocking and the hint towards the baby's legs start only when the rope has arrived, so
    // the hint is built from its final place.
    rope->runAction(eng::Sequence::create({
        eng::MoveTo::create(0.5f, ropeHome_),
        eng::CallFunc::create([this, rope] {
            wobble(rope);
            if (eng::Node* legs = find("shengzi/bb/mn_shengzi"))
                LumoEffectLayer::getInstance()->addMoveHead(rope, legs);
        }),
    }));
}

void YunDongView::onRaceStep() {
    eng::Node* group = find("shengzi");
    // The position limits the race. A group starting at x 50 is at 590 for its tenth step and
    // passes; one starting at 60 would be at 600 and be refused with progress_ stuck at 90.
    if (!group || group->getPositionX() >= kRaceEndX) return;
    group->setVisible(false);
    if (!raceAnimation_) {
        raceAnimation_ = loadAnimation("3_2ren3zu.csb");
        if (raceAnimation_) addChild(raceAnimation_);
    }
    progress_ += kStep;
    onAddJinDuTiao(progress_);
    setShown(raceAnimation_, true);
    onPlayEffect("paobu.mp3");
    eng::Node* runner = raceAnimation_ ? raceAnimation_->getChildByName("shengzi") : nullptr;
    if (raceAnimation_ && !runner) eng::logf("layout \"3_2ren3zu.csb\": no node \"shengzi\"");
    eng::CallFunc* end = eng::CallFunc::create([this] { onRaceStepEnd(); });
    if (runner) {
        // The runner moves by the same 60 that onRaceStepEnd adds to the still group. The two
        // pictures replace each other after each step, so unequal distances would make the pair
        // jump.
        const eng::Vec2 to = runner->getPosition() + eng::Vec2{kRaceStep, 0};
        runner->runAction(eng::Sequence::create({eng::MoveTo::create(kRaceStepSeconds, to), end}));
    } else {
        // The hidden group keeps the time of the step.
        group->runAction(eng::Sequence::create({eng::Delay::create(kRaceStepSeconds), end}));
    }
}

void YunDongView::onRaceStepEnd() {
    eng::Node* group = find("shengzi");
    if (progress_ < kFull) {
        setShown(raceAnimation_, false);
        if (group) {
            group->setVisible(true);
            // The group was hidden during the step and catches up here with the runner. The new x
            // is also what the next onRaceStep checks.
            group->setPositionX(group->getPositionX() + kRaceStep);
        }
        return;
    }
    setShown(group, true);
    setScaleOf(find("shengzi/mn_anniu"), 0);
    // The button's touch test looks at this tag, so the finished race cannot be started again.
    if (group) group->setTag(kDone);
    progress_ = 0;
    TrophyManager::getInstance()->onOpenTrophy(3);  // the three-legged race is over
    LumoButtonLayer::offerNext();
    // Gone whatever the HUD showed: left on screen it would double the pair.
    if (raceAnimation_) raceAnimation_->removeFromParent();
    raceAnimation_ = nullptr;
}

// ---- touches ----------------------------------------------------------------------------------

bool YunDongView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    eng::Node* mat = find("mnbu");
    const bool matTaken = mat && mat->getTag() == kDone;
    const bool dressed = hasAlpha(find("bengtiao/mm/daizi"), kPresent) &&
                         hasAlpha(find("bengtiao/bb/daizi"), kPresent);
    auto startDrag = [this, touch](const char* path) {
        setDropNode(find(path));
        onDropBegin(touch, "", false, false);
        return true;
    };

    // The first match wins, so the order matters: the sack is tried before the characters, and the
    // baby before the mother where they overlap. Returning true claims the touch for the moves
    // that follow, while plain taps return false.
    if (hits(touch, "bengtiao/daizi")) return startDrag("bengtiao/daizi");
    if (hits(touch, kBabyPlan.node) && dressed && babyHops_ >= 0 && babyReady_) {
        onHop(true);
        return false;
    }
    if (hits(touch, kMotherPlan.node) && dressed && motherHops_ >= 0 && motherReady_) {
        onHop(false);
        return false;
    }
    if (hits(touch, "mnbu")) {
        onStartStretching();
        return false;
    }
    // Characters that can still hop were dealt with above; this picks up those that cannot, once
    // the mat is taken. The real node is carried, not a copy.
    for (const char* who : {kBabyPlan.node, kMotherPlan.node}) {
        if (hits(touch, who) && matTaken) {
            setClickNode(find(who));
            return true;
        }
    }
    if (hits(touch, "shengzi_")) return startDrag("shengzi_");
    eng::Node* race = find("shengzi");
    if (hits(touch, "shengzi/mn_anniu") && race && race->getTag() != kDone) {
        onRaceStep();
        return false;
    }
    eng::Node* stretching = find("lashen");
    // No return: the same touch is tried on the hop button too.
    if (hits(touch, "lashen/anniu") && stretching && stretching->getTag() != kDone &&
        progress_ <= kFull - 1)
        onStretch();
    // Both must be on the ground, because the button makes them hop together.
    if (hits(touch, "bengtiao/anniu") && motherReady_ && babyReady_) onHopButton();
    return false;
}

void YunDongView::onTouchMoved(eng::Touch* touch, eng::Event*) {
    eng::Node* dragged = getDropNode();
    if (dragged && getDropingView() && getDropingView()->isVisible()) {
        if (dragged->getName() == "daizi") {
            giveSack(touch, kMotherPlan.node);
            giveSack(touch, kBabyPlan.node);
        } else if (dragged->getName() == "shengzi_") {
            eng::Node* legs = find("shengzi/bb/mn_shengzi");
            // Only the baby's leg is tested, but the rope is then shown on both, since it ties the
            // pair.
            if (hasAlpha(legs, kAbsent) && getIsClickNode(legs, touch->getLocation())) {
                onPlayEffect("girl.mp3");
                setAlpha(legs, kPresent);
                setAlpha(find("shengzi/mm/mn_shengzi"), kPresent);
                getDropingView()->setVisible(false);
            }
        }
        onDropMove(touch);
    }

    // From here on it is about a character carried to the mat, which follows the finger itself.
    eng::Node* carried = getClickNode();
    if (!carried) return;
    if (carried->getName() == "bb") {
        eng::Node* place = find("lashen/ren/bb");
        if (hasAlpha(place, kAbsent) && getIsClickNode(place, touch->getLocation())) {
            place->setOpacity(kPresent);
            // The figure on the mat takes over, so the carried node disappears, though it stays
            // the click node until the finger lifts.
            carried->setVisible(false);
        }
    } else if (carried->getName() == "mm") {
        eng::Node* place = find("lashen/ren/mm");
        if (hasAlpha(place, kAbsent) && getIsClickNode(place, touch->getLocation())) {
            place->setOpacity(kPresent);
            setAlpha(find("lashen/ren/mm_jiao"), kPresent);
            carried->setVisible(false);
        }
    }
    // The touch is in world coordinates while a position is relative to the parent, hence the
    // conversion.
    if (eng::Node* parent = carried->getParent())
        carried->setPosition(parent->toNodeSpace(touch->getLocation()));
}

void YunDongView::onTouchEnded(eng::Touch* touch, eng::Event*) {
    LumoSoundManager::getInstance()->onRandEffect();
    eng::Node* dragged = getDropNode();
    eng::Sprite* copy = getDropingView();
    // A copy that still exists but is hidden was accepted during the move; a visible one was let
    // go somewhere else.
    const bool given = dragged && copy && !copy->isVisible();
    // An accepted copy goes at once: no fly-back, and the item stays hidden.
    auto accept = [this, copy] {
        copy->removeFromParent();
        setDropingView(nullptr);
        setDropNode(nullptr);
    };
    // Both sacks must be on. After the first one the test fails and the touch ends in onDropEnd
    // like any other drop, leaving the second character to be dressed by another drag.
    if (given && dragged->getName() == "daizi" && hasAlpha(find("bengtiao/mm/daizi"), kPresent) &&
        hasAlpha(find("bengtiao/bb/daizi"), kPresent)) {
        accept();
        LumoEffectLayer::getInstance()->addClickHead(find(kBabyPlan.node), HEAD_CENTER);
        if (eng::Node* button = find("bengtiao/anniu"))
            button->runAction(eng::RepeatForever::create(eng::Sequence::create(
                {eng::ScaleTo::create(0.5f, 1.0f), eng::ScaleTo::create(0.5f, 0.9f)})));
        return;
    }
    if (given && dragged->getName() == "shengzi_") {
        LumoEffectLayer::getInstance()->removeMoveHead();
        accept();
        if (eng::Node* button = find("shengzi/mn_anniu")) {
            button->runAction(eng::EaseBackOut::create(eng::ScaleTo::create(0.5f, 1.0f)));
            LumoEffectManager::getInstance()->addFinishedPar(button);
        }
        return;
    }

    if (getClickNode()) {
        setClickNode(nullptr);
        // Checked at each release, so the characters may be brought in either order. With only one
        // in place nothing happens, and a character let go elsewhere stays where it was dropped.
        if (hasAlpha(find("lashen/ren/mm"), kPresent) &&
            hasAlpha(find("lashen/ren/bb"), kPresent)) {
            if (eng::Node* button = find("lashen/anniu"))
                button->runAction(eng::EaseBackOut::create(eng::ScaleTo::create(0.3f, 1.0f)));
            // Hides the whole sack race group, with the used characters in it, now that their
            // figures stand on the mat.
            setShown(find("bengtiao"), false);
            setShown(find("lashen/yingzi"), true);
        }
        return;
    }
    onDropEnd(touch);
}
