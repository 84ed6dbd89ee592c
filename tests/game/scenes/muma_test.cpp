/*
 * Plays the carousel screen by drags and taps, from the first pulsing outline to the fireworks.
 * Tapping an outline moves the baby to that seat, adds a tenth to the bar and takes the outlines
 * down; the two other seats are then offered again, for fewer pulses each time until a lower
 * limit. A drag onto an outline seats the baby too, but adds nothing to the bar. The current seat
 * is kept in LumoData and not in the view, so tests that depend on a certain seat set it
 * themselves. Time is counted in frames, 60 to the second, from entering the screen or from a tap.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "app/LumoSoundManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/Menu.h"
#include "engine/widgets/ParticleSystem.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"
#include "scenes/MuMaView.h"

namespace lumo::test {
namespace {

// Fixture that launches the game and enters the carousel, with helpers that find the outline now
// up, tap it and follow it. A failed assertion in a helper returns only from that helper, so the
// tests check the result again where it matters.
class Carousel : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        launch();
        enter();
    }
    // Runs no frame, so the caller starts at time zero of the screen. Tests call it again for a
    // fresh view; nodes looked up before belong to the old one and must be fetched anew.
    void enter() {
        LumoScreenManager::getInstance()->changeScene(SCENE_MUMA, false);
        view_ = dynamic_cast<MuMaView*>(LumoMainLayer::getInstance()->getUINode());
        ASSERT_NE(view_, nullptr);
    }

    eng::Node* node(std::string_view path) const {
        return LumoReaderManager::getNode(view_->getUINode(), path);
    }
    // The tag of an outline is the number of its seat, 1 to 3.
    eng::Node* outline(int seat) const { return node("muma/xuxian")->getChildByTag(seat); }
    // An outline can be visible at scale 0, as the middle one is on entry, and then there is
    // nothing to hit; so both are asked.
    static bool shown(eng::Node* n) { return n->isVisible() && n->getScale() > 0; }
    /// The outline a finger could tap now, or null.
    eng::Node* shownOutline() const {
        for (int seat = 1; seat <= 3; ++seat)
            if (shown(outline(seat))) return outline(seat);
        return nullptr;
    }
    // Lists the three seat babies first and their "_shou" nodes after them, so seat s is found at
    // s - 1 and s + 2. Shown is 255 and hidden is 1.
    std::vector<int> seatOpacities() const {
        std::vector<int> opacities;
        for (const char* name : {"bb1", "bb2", "bb3", "bb1_shou", "bb2_shou", "bb3_shou"})
            opacities.push_back(node(std::string("muma/") + name)->getOpacity());
        return opacities;
    }
    float barPercent() const { return view_->getProgressBar()->getPercent(); }
    bool nextShown() const { return LumoButtonLayer::getInstance()->getNextBtn()->isVisible(); }

    /// Taps the first outline once it has grown from scale 0 into something a finger can hit.
    void tapFirstOutline() {
        // 0.2 s is the top of the first pulse, where the middle outline has grown to 1.2.
        frames(12);
        tap(outline(2));
    }
    /// Waits (at most 2 s) for an outline to show and taps it; its seat, or 0.
    int tapNextOutline() {
        // Does not wait at all when an outline is already up.
        for (int i = 0; i < 120 && !shownOutline(); ++i)
            frames(1);
        eng::Node* target = shownOutline();
        if (!target) return 0;
        tap(target);
        // Seats start at 1, so 0 is free to mean that none appeared in time.
        return target->getTag();
    }
    /// The seating tap and nine counted taps.
    void playToFull() {
        tapFirstOutline();
        // Ten taps of 10 each fill the bar to 100. The message adds 2 because the first tap is
        // already done when i is 0.
        for (int i = 0; i < 9; ++i)
            ASSERT_NE(tapNextOutline(), 0) << "no outline showed before tap " << i + 2;
    }
    struct FirstOutline {
        eng::Node* outline = nullptr;
        int framesUp = 0;    // from now until it hides
        bool twice = false;  // it ran two pulse sequences at once on the way
    };
    /// Follows the first outline to show from now (within 0.2 s) until it hides (at most 5 s).
    FirstOutline followFirstOutline() {
        // The count runs from the call, so it includes the short wait before the outline shows. If
        // none shows within 12 frames, outline stays null and the caller has to check it.
        FirstOutline first;
        while (!first.outline && first.framesUp < 12) {
            frames(1);
            ++first.framesUp;
            first.outline = shownOutline();
        }
        if (!first.outline) return first;
        // Ends on the frame in which the outline turns invisible. The limit of 300 frames keeps
        // the test from hanging on one that never hides.
        while (first.outline->isVisible() && first.framesUp < 300) {
            frames(1);
            ++first.framesUp;
            // Once true it stays true, since the second sequence may be over by the time the
            // outline hides.
            first.twice = first.twice || first.outline->getNumberOfRunningActions() > 1;
        }
        return first;
    }

    MuMaView* view_ = nullptr;
};

TEST_F(Carousel, LayoutHoldsEveryNodeTheScreenLooksUp) {
    const std::vector<std::vector<const char*>> paths = {
        {"muma", "mm", "face", "biyan"},
        {"muma", "bb1", "face", "biyan"},
        {"muma", "bb2", "face", "biyan"},
        {"muma", "bb3", "face", "biyan"},
        {"muma", "bb1_shou"},
        {"muma", "bb2_shou"},
        {"muma", "bb3_shou"},
        {"muma", "xuxian"},
        {"bb", "face", "kaixin"},
        {"bb", "face", "biyan"},
        {"jindutiao", "LoadingBar"},
        {"lizhi"},
    };
    for (const auto& path : paths) {
        eng::Node* found = view_->getUINode();
        // A missing node carries null to the end of the path, so the test reports that path and
        // goes on to the next one.
        for (const char* name : path)
            found = found ? found->getChildByName(name) : nullptr;
        EXPECT_NE(found, nullptr) << path.front() << "/.../" << path.back();
    }
    EXPECT_NE(view_->getProgressBar(), nullptr) << "\"LoadingBar\" is no loading bar";
    // A multiset, so that two outlines with the same tag fail the check; a plain set would merge
    // them.
    std::multiset<int> tags;
    for (eng::Node* child : node("muma/xuxian")->getChildren())
        tags.insert(child->getTag());
    EXPECT_EQ(tags, (std::multiset<int>{1, 2, 3}));
    ASSERT_FALSE(node("lizhi")->getChildren().empty());
    for (eng::Node* point : node("lizhi")->getChildren()) {
        // Each firework point names its particle file by its tag: tag 3 needs "lihua3.plist".
        const std::string file = "lihua" + std::to_string(point->getTag()) + ".plist";
        EXPECT_TRUE(eng::ParticleSystem::loadConfig(file).has_value()) << file;
    }
}

TEST_F(Carousel, StartsWaitingWithOnlyTheMiddleOutlinePulsing) {
    EXPECT_TRUE(LumoData::getInstance()->getGameMuMa());
    EXPECT_EQ(seatOpacities(), std::vector<int>(6, 1));
    EXPECT_EQ(node("jindutiao")->getScale(), 0);
    EXPECT_EQ(barPercent(), 0);
    EXPECT_FALSE(node("bb/face/kaixin")->isVisible());
    EXPECT_FALSE(outline(1)->isVisible());
    EXPECT_FALSE(outline(3)->isVisible());
    // Visible but at scale 0: the pulse has not begun, as no frame has run since entering.
    EXPECT_EQ(outline(2)->getScale(), 0);
    frames(12);  // the top of a pulse
    EXPECT_NEAR(outline(2)->getScale(), 1.2f, 0.03f);
    // 264 frames in all, eleven pulses of 24 frames each, so the outline is looked at where a
    // pulse ends and its scale is back at 1.
    frames(12 + 24 * 10);  // still pulsing long after a blinking outline would have hidden
    EXPECT_TRUE(outline(2)->isVisible());
    EXPECT_NEAR(outline(2)->getScale(), 1.0f, 0.03f);
    // Still the starting value: pulses that merely play do not use up the count, only a new round
    // of outlines lowers it.
    EXPECT_EQ(view_->getPulseCount(), 10);
}

TEST_F(Carousel, SeatBabiesBlinkTogetherWhileMotherOrBabyBlinksAlone) {
    // Reports for each seat baby whether "biyan" is visible; true stands for shut eyes.
    auto seatEyes = [&] {
        std::vector<bool> open;
        for (const char* baby : {"bb1", "bb2", "bb3"})
            open.push_back(node(std::string("muma/") + baby + "/face/biyan")->isVisible());
        return open;
    };
    eng::Node* mmEye = node("muma/mm/face/biyan");
    eng::Node* bbEye = node("bb/face/biyan");
    frames(118);  // 1.97 s
    EXPECT_EQ(seatEyes(), std::vector<bool>(3, false));
    EXPECT_FALSE(mmEye->isVisible() || bbEye->isVisible());
    frames(6);  // 2.07 s
    EXPECT_EQ(seatEyes(), std::vector<bool>(3, true));
    ASSERT_THAT(view_->getCurrentEye(), testing::AnyOf(mmEye, bbEye));
    EXPECT_TRUE(view_->getCurrentEye()->isVisible());
    // The two values must differ, so exactly one of mother and baby has shut eyes.
    EXPECT_NE(mmEye->isVisible(), bbEye->isVisible()) << "only one of the two blinks";
    frames(6);  // 2.17 s
    EXPECT_EQ(seatEyes(), std::vector<bool>(3, false));
}

TEST_F(Carousel, DragSeatsTheBabyWithoutProgressAndGoesHome) {
    struct Case {
        bool overOutline;
        int seat, pulses;
        std::vector<int> opacities;
    };
    // Passing over the outline puts the baby on seat 2 and starts a new round, which takes the
    // pulse count from 10 to 8. A drag beside the carousel leaves the seat, the count and the
    // opacities as they were.
    const Case cases[] = {
        {true, 2, 8, {1, 255, 1, 1, 255, 1}},
        {false, 0, 10, {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overOutline ? "over the outline" : "beside the carousel");
        // The first case leaves seat 2 in LumoData, so the seat is cleared before the screen is
        // entered again.
        LumoData::getInstance()->setXuXian(0);
        enter();
        frames(12);  // the middle outline is up
        eng::Node* bb = node("bb");
        const eng::Vec2 home = bb->getPosition();
        touch(eng::TouchPhase::Began, centre(bb));
        ASSERT_EQ(view_->getClickNode(), bb);
        // Moving across the outline is enough to seat the baby: in both cases the release is at
        // the same place away from it.
        if (c.overOutline) touch(eng::TouchPhase::Moved, centre(outline(2)));
        touch(eng::TouchPhase::Moved, {200, 100});
        touch(eng::TouchPhase::Ended, {200, 100});

        EXPECT_EQ(bb->isVisible(), !c.overOutline);
        EXPECT_EQ(LumoData::getInstance()->getXuXian(), c.seat);
        EXPECT_EQ(seatOpacities(), c.opacities);
        EXPECT_EQ(view_->getPulseCount(), c.pulses);
        EXPECT_EQ(view_->getProgress(), 0);
        EXPECT_EQ(node("jindutiao")->getScale(), 0);
        EXPECT_EQ(barPercent(), 0);

        frames(6);  // on the way home nothing is taken
        // An outline is up in both cases, a new one after the seating or the middle one still
        // pulsing, so the tap below hits something and is refused only because the baby is on its
        // way.
        eng::Node* up = shownOutline();
        ASSERT_NE(up, nullptr);
        tap(up);
        EXPECT_EQ(view_->getProgress(), 0);
        // 20 frames, 0.33 s, after the release the trip is over and the grab is cleared, which
        // lets taps count again.
        frames(14);
        EXPECT_EQ(view_->getClickNode(), nullptr);
        EXPECT_EQ(bb->getPosition(), home);
        if (c.overOutline) {
            EXPECT_NE(tapNextOutline(), 0);
            EXPECT_EQ(view_->getProgress(), 10) << "the first tap after a drag counts";
            // The bar appears with the first counted tap, not with the seating by drag.
            EXPECT_EQ(node("jindutiao")->getScale(), 1);
        }
    }
}

TEST_F(Carousel, EveryCountedTapFillsATenthAndMovesTheBabyToItsSeat) {
    tapFirstOutline();
    for (int taps = 1; taps <= 10; ++taps) {
        SCOPED_TRACE("tap " + std::to_string(taps));
        // The first tap was made before the loop, on the middle outline, so its seat is known to
        // be 2.
        const int seat = taps == 1 ? 2 : tapNextOutline();
        ASSERT_NE(seat, 0);
        EXPECT_EQ(view_->getProgress(), 10 * taps);
        EXPECT_EQ(barPercent(), 10 * taps);
        EXPECT_EQ(LumoData::getInstance()->getXuXian(), seat);
        std::vector<int> opacities(6, 1);
        // For seat 2 these are entries 1 and 4; the other four must be hidden again, so the baby
        // never shows on two seats.
        opacities[seat - 1] = opacities[seat + 2] = 255;
        EXPECT_EQ(seatOpacities(), opacities);
        EXPECT_FALSE(node("bb")->isVisible());
        EXPECT_EQ(shownOutline(), nullptr) << "a counted tap takes every outline down";
        // The tenth tap starts the finale, which shows Next and shrinks the bar, so these checks
        // apply only before it.
        if (taps < 10) {
            EXPECT_EQ(node("jindutiao")->getScale(), 1);
            EXPECT_FALSE(nextShown());
        }
    }
}

TEST_F(Carousel, FullBarBringsFireworksCheerAndNextAndTakesNoMoreTaps) {
    playToFull();
    ASSERT_EQ(view_->getProgress(), 100);
    EXPECT_TRUE(nextShown());
    // Exactly one looping sound, the cheer, may be playing.
    EXPECT_THAT(LumoSoundManager::getInstance()->getLoopEffects(),
                testing::ElementsAre(testing::Pair(testing::StrEq("huanhu.mp3"), testing::_)));
    const int seat = LumoData::getInstance()->getXuXian();

    // Fireworks go off by their tags, 0.2 s apart, each at the centre of its point; the bar
    // shrinks away in 0.5 s and the cheer stops after 1 s.
    std::map<eng::Node*, int> firedAt;
    // 66 frames are 1.1 s, just past the end of the cheer, and hold the start of fireworks with
    // tags up to 5.
    for (int frame = 1; frame <= 66; ++frame) {
        frames(1);
        for (eng::Node* point : node("lizhi")->getChildren()) {
            // A point has fired once it has a child; only the first such frame is kept.
            if (point->getChildrenCount() == 0 || firedAt.count(point)) continue;
            firedAt[point] = frame;
            const eng::Size size = point->getContentSize();
            EXPECT_EQ(point->getChildren()[0]->getPosition(),
                      eng::Vec2(size.width / 2, size.height / 2));
        }
        // 0.6 s after the last tap, so the 0.5 s shrinking of the bar is over.
        if (frame == 36) {
            EXPECT_EQ(node("jindutiao")->getScale(), 0);
        }
    }
    EXPECT_TRUE(LumoSoundManager::getInstance()->getLoopEffects().empty());
    for (eng::Node* point : node("lizhi")->getChildren()) {
        ASSERT_TRUE(firedAt.count(point)) << "point " << point->getTag() << " never fired";
        EXPECT_NEAR(firedAt[point], point->getTag() * 12, 1) << "point " << point->getTag();
    }

    // A counted tap takes the outlines down, so one is put up by hand. It is on another seat than
    // the current one, so that a tap wrongly taken would show in the stored seat.
    eng::Node* other = outline(seat == 1 ? 2 : 1);
    other->setVisible(true);
    other->setScale(1);
    tap(other);
    EXPECT_EQ(view_->getProgress(), 100);
    EXPECT_EQ(other->getScale(), 1) << "a tap at 100 was taken as a seat tap";
    EXPECT_EQ(LumoData::getInstance()->getXuXian(), seat);
}

TEST_F(Carousel, FinaleMarksTheRideVisitedOnlyWhenItShowsNext) {
    for (bool nextBefore : {false, true}) {
        SCOPED_TRACE(nextBefore ? "Next already shown" : "Next hidden");
        enter();
        // Entering the screen already marks the ride as visited, so the mark is cleared afterwards
        // to see whether the finale sets it.
        LumoData::getInstance()->setGameMuMa(false);
        if (nextBefore) LumoButtonLayer::getInstance()->onNextVisible(true);
        playToFull();
        EXPECT_TRUE(nextShown());
        // With Next up beforehand the finale leaves the mark alone, so it stays false.
        EXPECT_EQ(LumoData::getInstance()->getGameMuMa(), !nextBefore);
    }
}

TEST_F(Carousel, PulseCountFallsByTwoPerCallDownToTwo) {
    // A current seat is set first because each call offers the two seats other than it.
    LumoData::getInstance()->setXuXian(2);
    std::vector<int> counts;
    for (int i = 0; i < 5; ++i) {
        // Called directly, without taps: from the starting 10 the count goes 8, 6, 4, 2 and then
        // stays at 2.
        view_->onAddXuXian();
        counts.push_back(view_->getPulseCount());
    }
    EXPECT_EQ(counts, (std::vector<int>{8, 6, 4, 2, 2}));
}

TEST_F(Carousel, AnOutlineStaysUpForItsPulsesThenHides) {
    // The first outline after each counted tap: pulse count x 0.4 s (frames at 60 per second).
    const int upFrames[] = {192, 144, 96, 48, 48};
    tapFirstOutline();
    // Each round follows one outline until it hides and then taps the next, which lowers the count
    // for the following round. The first lasts 8 pulses of 24 frames, 192 in all; the last two are
    // at the limit of 2 pulses, 48 frames.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("after counted tap " + std::to_string(i + 1));
        FirstOutline first = followFirstOutline();
        ASSERT_NE(first.outline, nullptr);
        EXPECT_NEAR(first.framesUp, upFrames[i], 3);
        // With 0.8 s up per 1 s pick there is a gap with nothing to tap.
        if (upFrames[i] < 60) {
            // The outline hid after 0.8 s and the next pick comes only at 1 s, so for a moment
            // none is up.
            EXPECT_EQ(shownOutline(), nullptr);
        }
        ASSERT_NE(tapNextOutline(), 0);
    }
}

TEST_F(Carousel, AnOutlinePickedAgainHidesWhenItsFirstPulsesEnd) {
    // A pick comes every second and an outline is first up for 3.2 s: the first outline is
    // often picked again while it pulses. Whatever the picks, it hides after 3.2 s.
    int pickedAgain = 0;
    for (long seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        enter();
        // Seeded after entering and before the tap that starts the picks, so each seed gives its
        // own repeatable series of them.
        srand48(seed);
        tapFirstOutline();
        FirstOutline first = followFirstOutline();
        ASSERT_NE(first.outline, nullptr);
        EXPECT_NEAR(first.framesUp, 192, 3);
        // The end of the first sequence must also stop a second one still running, or that one
        // would go on working on a hidden outline.
        EXPECT_EQ(first.outline->getNumberOfRunningActions(), 0u);
        pickedAgain += first.twice;
    }
    // Makes sure the case in the test's name did occur in at least one of the six runs; otherwise
    // the checks above would prove nothing about it.
    EXPECT_GT(pickedAgain, 0) << "no seed picked the first outline twice";
}

TEST_F(Carousel, CandidatesAreTheTwoOtherSeatsInEitherOrder) {
    srand48(3);
    for (int current = 1; current <= 3; ++current) {
        LumoData::getInstance()->setXuXian(current);
        std::set<std::vector<int>> orders;
        for (int i = 0; i < 20; ++i) {
            std::vector<int> seats = view_->addRandXuXian();
            ASSERT_EQ(seats.size(), 2u);
            // Stored before the sorting below, since the order in which the two seats come is what
            // is being collected.
            orders.insert(seats);
            std::sort(seats.begin(), seats.end());
            std::vector<int> others;
            for (int seat = 1; seat <= 3; ++seat)
                if (seat != current) others.push_back(seat);
            EXPECT_EQ(seats, others) << "current seat " << current;
        }
        // For current seat 1 both {2, 3} and {3, 2} must have come up within the twenty calls.
        EXPECT_EQ(orders.size(), 2u) << "only one order for current seat " << current;
    }
}

}  // namespace
}  // namespace lumo::test
