/*
 * Runs the carousel game. onRun() sets the layout first, because the blinks and the laying out
 * look their nodes up in it. The baby gets a seat by being dragged over an outline or by a tap on
 * one; both store the seat in LumoData, which onAddXuXian() reads to choose the two other seats to
 * blink. Only taps move progress_; each stops the running cycle and then starts a new one or, at
 * 100, ends in onFinale(). The click node serves as a lock: while the baby is held or on its way
 * home, new touches are refused.
 */
#include "scenes/MuMaView.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/LumoData.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/input/Touch.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/ParticleSystem.h"
#include "framework/LumoBlink.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"

namespace {

constexpr const char* kLayout = "muma.csb";
constexpr int kSeats = 3;
constexpr int kFull = 100;
constexpr int kStep = 10;
constexpr int kFewestPulses = 2;
constexpr uint8_t kSeated = 255;
// Not 0: an empty seat stays in reach of the hit test, as the editor art expects.
constexpr uint8_t kEmpty = 1;

const char* const kSeatBaby[kSeats] = {"bb1", "bb2", "bb3"};
const char* const kSeatHands[kSeats] = {"bb1_shou", "bb2_shou", "bb3_shou"};

/// Grow to 1.2 and back to 1, 0.4 s in all.
eng::IntervalAction* pulseOnce() {
    return eng::Sequence::create(
        {eng::ScaleTo::create(0.2f, 1.2f), eng::ScaleTo::create(0.2f, 1.0f)});
}

// Returns a copy, so a loop keeps its own list even if the node's children change meanwhile; a
// null node gives an empty loop.
std::vector<eng::Node*> childrenOf(eng::Node* node) {
    return node ? node->getChildren() : std::vector<eng::Node*>{};
}

void setShown(eng::Node* node, bool shown) {
    if (node) node->setVisible(shown);
}

}  // namespace

MuMaView* MuMaView::create() {
    return eng::makeAutoreleased<MuMaView>();
}

eng::Node* MuMaView::find(std::string_view path, const char* file) const {
    return LumoReaderManager::getNode(getUINode(), path, file);
}

void MuMaView::onRun() {
    addScreenLayouts("1_bj.csb", kLayout);
    // Reported once here; a missing node then simply stays out of play.
    for (int seat = 0; seat < kSeats; ++seat) {
        find(std::string("muma/") + kSeatBaby[seat] + "/face/biyan", kLayout);
        find(std::string("muma/") + kSeatHands[seat], kLayout);
    }
    find("muma/mm/face/biyan", kLayout);
    find("muma/xuxian", kLayout);
    find("bb/face/kaixin", kLayout);
    find("bb/face/biyan", kLayout);
    find("jindutiao/LoadingBar", kLayout);
    find("lizhi", kLayout);

    onEye();
    onEye2();
    onInitView();
    onInitSound();
    LumoData::getInstance()->setGameMuMa(true);
}

void MuMaView::onInitView() {
    for (int seat = 1; seat <= kSeats; ++seat)
        setSeatOpacity(seat, kEmpty);

    if (eng::Node* frame = find("jindutiao")) {
        frame->setScale(0);
        eng::Node* child = frame->getChildByName("LoadingBar");
        // The cast turns a missing child into null as well, so the message below is kept for a
        // node of the wrong type; a missing one was already reported in onRun().
        bar_ = dynamic_cast<eng::LoadingBar*>(child);
        if (bar_)
            bar_->setPercent(static_cast<float>(progress_));
        else if (child)
            eng::logf("layout \"%s\": \"jindutiao/LoadingBar\" is no loading bar", kLayout);
    }

    eng::Node* outlines = find("muma/xuxian");
    for (eng::Node* outline : childrenOf(outlines))
        outline->setVisible(false);
    // Outline tags are seat numbers, so tag 2 is the middle seat.
    if (eng::Node* middle = outlines ? outlines->getChildByTag(2) : nullptr) {
        middle->setVisible(true);
        middle->stopAllActions();
        middle->setScale(0);
        middle->runAction(eng::RepeatForever::create(pulseOnce()));
    }

    // Home is recorded here, before any drag can move the baby; onTouchEnded() sends it back to
    // this point.
    if (eng::Node* bb = find("bb")) bbHome_ = bb->getPosition();
    setShown(find("bb/face/kaixin"), false);
}

void MuMaView::onInitSound() {
    LumoSoundManager::getInstance()->onPreloadEffect("girl.mp3");
}

void MuMaView::onEye() {
    lumoRunBlink(this, find("muma/mm/face/biyan"), find("bb/face/biyan"), &currentEye_);
}

void MuMaView::onEye2() {
    std::vector<eng::Node*> eyes;
    for (const char* baby : kSeatBaby)
        if (eng::Node* eye = find(std::string("muma/") + baby + "/face/biyan")) eyes.push_back(eye);
    // The list is captured by value because the repeating action goes on after this function has
    // returned. The overlays are closed eyes, so hiding them opens the eyes: 2.0 s open, 0.1 s
    // shut.
    auto showAll = [eyes](bool shown) {
        for (eng::Node* eye : eyes)
            eye->setVisible(shown);
    };
    runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::CallFunc::create([showAll] { showAll(false); }),
        eng::Delay::create(2.0f),
        eng::CallFunc::create([showAll] { showAll(true); }),
        eng::Delay::create(0.1f),
    })));
}

void MuMaView::setSeatOpacity(int seat, uint8_t opacity) {
    // The seat may be a tag set in the layout; a number outside 1 to 3 is ignored instead of
    // indexing past the arrays.
    if (seat < 1 || seat > kSeats) return;
    for (const char* name : {kSeatBaby[seat - 1], kSeatHands[seat - 1]})
        if (eng::Node* node = find(std::string("muma/") + name)) node->setOpacity(opacity);
}

bool MuMaView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    if (getClickNode()) return false;
    eng::Node* bb = find("bb");
    if (getIsClickNode(bb, touch->getLocation())) {
        setClickNode(bb);
        return true;
    }
    // progress_ is checked again for each outline. At 90 one hit makes 100 and the remaining
    // outlines are skipped, so the total cannot jump past the exact value onSeatTap() tests for.
    for (eng::Node* outline : childrenOf(find("muma/xuxian")))
        if (progress_ < kFull && getIsClickNode(outline, touch->getLocation())) onSeatTap(outline);
    return false;
}

void MuMaView::onSeatTap(eng::Node* outline) {
    LumoEffectManager::getInstance()->addFinishedPar(outline);
    setShown(find("bb"), false);
    eng::Node* outlines = find("muma/xuxian");
    for (eng::Node* each : childrenOf(outlines)) {
        each->stopAllActions();
        each->setScale(0);
    }
    // The bar stays out of sight until the first counted tap, then shows at full size.
    if (eng::Node* frame = find("jindutiao"); frame && frame->getScale() < 1.0f)
        frame->setScale(1.0f);
    progress_ += kStep;
    onPlayEffect("girl.mp3");
    const int seat = outline->getTag();
    // The seat must be stored before onAddXuXian() runs, as addRandXuXian() leaves out the stored
    // seat.
    LumoData::getInstance()->setXuXian(seat);
    // The cycle that picks outlines runs on their parent, so stopping the outlines does not end
    // it; left running, it would go on beside the new one.
    if (outlines) outlines->stopAllActions();
    for (int other = 1; other <= kSeats; ++other)
        setSeatOpacity(other, other == seat ? kSeated : kEmpty);
    if (bar_) bar_->setPercent(static_cast<float>(progress_));
    if (progress_ == kFull)
        onFinale();
    else
        onAddXuXian();
}

void MuMaView::onFinale() {
    if (eng::Node* frame = find("jindutiao"))
        frame->runAction(eng::EaseBackIn::create(eng::ScaleTo::create(0.5f, 0)));
    if (eng::Node* outlines = find("muma/xuxian"))
        if (eng::Node* middle = outlines->getChildByTag(2))
            LumoEffectManager::getInstance()->addFinishedPar(middle);
    LumoEffectManager::getInstance()->addFireworks(find("lizhi"));
    LumoSoundManager::getInstance()->onPlayLoopEffect("huanhu.mp3");
    getUINode()->runAction(eng::Sequence::create({
        eng::Delay::create(1.0f),
        eng::CallFunc::create(
            [] { LumoSoundManager::getInstance()->onStopLoopEffect("huanhu.mp3"); }),
    }));
    if (LumoButtonLayer::offerNext()) LumoData::getInstance()->setGameMuMa(true);
}

std::vector<int> MuMaView::addRandXuXian() {
    std::vector<int> seats;
    const int current = LumoData::getInstance()->getXuXian();
    // Two distinct seats, neither the current one: there are only two such when a seat is set,
    // and two of three when none is.
    while (seats.size() < 2) {
        // lrand48() is never negative, so this gives 1 to 3. With seat 2 current only 1 and 3
        // pass, in either order, and the loop ends once both have come up.
        const int seat = static_cast<int>(lrand48() % kSeats) + 1;
        if (seat != current && std::find(seats.begin(), seats.end(), seat) == seats.end())
            seats.push_back(seat);
    }
    return seats;
}

void MuMaView::onAddXuXian() {
    const std::vector<int> seats = addRandXuXian();
    // The count drops before the cycle starts, so the first cycle pulses 8 times, not 10. Then
    // come 6, 4 and 2: 4 is above 3 and still drops, 2 is not and stays.
    if (pulseCount_ > kFewestPulses + 1) pulseCount_ -= 2;
    eng::Node* outlines = find("muma/xuxian");
    if (!outlines) return;
    // One pick a second; an outline stays up for pulse count x 0.4 s, so early on several
    // overlap and later there are gaps with nothing to tap.
    outlines->runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::CallFunc::create([this, outlines, seats] {
            // Both seats stay the same for the whole cycle; only the choice between them is drawn
            // each second. With 8 pulses an outline lasts 3.2 s, over several picks; with 2 it is
            // gone after 0.8 s, 0.2 s before the next.
            const int seat = seats[static_cast<std::size_t>(lrand48() % 2)];
            eng::Node* outline = outlines->getChildByTag(seat);
            if (!outline) return;
            outline->setVisible(true);
            // The first sequence to end hides the outline and ends a later one with it.
            outline->runAction(eng::Sequence::create({
                eng::Repeat::create(pulseOnce(), static_cast<unsigned>(pulseCount_)),
                eng::CallFunc::create([outline] {
                    outline->setVisible(false);
                    outline->stopAllActions();
                }),
            }));
        }),
        eng::Delay::create(1.0f),
    })));
}

void MuMaView::onTouchMoved(eng::Touch* touch, eng::Event*) {
    eng::Node* clicked = getClickNode();
    if (!clicked) return;
    if (clicked->getName() == "bb") {
        for (eng::Node* outline : childrenOf(find("muma/xuxian"))) {
            if (!getIsClickNode(outline, touch->getLocation())) continue;
            onPlayEffect("girl.mp3");
            outline->stopAllActions();
            outline->setScale(0);
            LumoData::getInstance()->setXuXian(outline->getTag());
            // The other seats are left as they are: a drag adds a seat, it takes none away.
            setSeatOpacity(outline->getTag(), kSeated);
            // Being hidden tells onTouchEnded() that a seat was taken; the baby remains the click
            // node and keeps following the finger.
            clicked->setVisible(false);
        }
    }
    if (eng::Node* parent = clicked->getParent())
        clicked->setPosition(parent->toNodeSpace(touch->getLocation()));
}

void MuMaView::onTouchEnded(eng::Touch*, eng::Event*) {
    eng::Node* clicked = getClickNode();
    if (!clicked) return;
    if (clicked->getName() == "bb" && !clicked->isVisible()) onAddXuXian();
    // The lock is released only at the end of the 0.3 s way home; a grab before that would have
    // the finger and the MoveTo both setting the position.
    clicked->runAction(eng::Sequence::create({
        eng::MoveTo::create(0.3f, bbHome_),
        eng::CallFunc::create([this] { setClickNode(nullptr); }),
    }));
}
