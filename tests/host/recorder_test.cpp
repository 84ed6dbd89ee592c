/*
 * Plays a touch and back-key session on a small game and records it alongside, then replays the
 * written script in a fresh engine and expects the same scene and frame count. The recorder is
 * told of an event by hand, next to its dispatch, with the director's frame count at that moment.
 * A second test checks the script text alone, without an engine.
 */
#include "host/runner/Recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "host/runner/Dump.h"
#include "host/runner/Runner.h"
#include "tests/host/host_fixture.h"

namespace eng::host::test {
namespace {

// A toy game: a piece that follows the finger while it is held on it and snaps back to the start
// on the back key; a counter of the frames the piece spends being held.
class RecorderTest : public HostTest {
protected:
    void buildGame() {
        piece_ = add(main_, "piece", -1, 100, 100, 40, 40);
        piece_->setAnchorPoint({0.5f, 0.5f});
        held_ = false;
        heldFrames_ = 0;
        auto* touch = TouchListener::create();
        touch->onTouchBegan = [this](Touch* t, Event*) {
            // The anchor is the centre, so the untouched piece covers 80 to 120 on both axes and
            // the session's first touch at {101.3, 99.7} takes hold of it.
            held_ = piece_->getBoundingBox().containsPoint(t->getLocation());
            return held_;
        };
        touch->onTouchMoved = [this](Touch* t, Event*) { piece_->setPosition(t->getLocation()); };
        touch->onTouchEnded = [this](Touch*, Event*) { held_ = false; };
        auto* keys = KeyListener::create();
        keys->onKeyReleased = [this](int, Event*) { piece_->setPosition(100, 100); };
        director_->getEventDispatcher()->addListenerWithSceneGraphPriority(touch, piece_);
        director_->getEventDispatcher()->addListenerWithSceneGraphPriority(keys, piece_);
        // Adds 1 for a frame with the piece held and 0 otherwise, so a replay whose touches land a
        // frame off shows up in `state` even when the piece ends in the same place.
        piece_->schedule([this](float) { heldFrames_ += held_; }, "count");
    }
    std::string state() const {
        return dumpScene().dump() + " held " + std::to_string(heldFrames_);
    }

    Node* piece_ = nullptr;
    bool held_ = false;
    int heldFrames_ = 0;
};

TEST_F(RecorderTest, RecordedSessionReplaysToTheSameState) {
    buildGame();
    Recorder rec(director_->getFrameCount());
    EventDispatcher* input = director_->getEventDispatcher();
    auto at = [&] { return director_->getFrameCount(); };
    // A session as the window delivers it: several events in a frame, gaps, odd coordinates.
    frames(7);
    input->dispatchTouch(TouchPhase::Began, 0, {101.3f, 99.7f}), rec.down(at(), {101.3f, 99.7f});
    for (int i = 1; i <= 5; ++i) {
        frames(2);
        Vec2 p{101.3f + i * 13.1f, 99.7f + i * 7.7f};
        input->dispatchTouch(TouchPhase::Moved, 0, p), rec.move(at(), p);
        p = p + Vec2{0.33f, 0.17f};
        input->dispatchTouch(TouchPhase::Moved, 0, p), rec.move(at(), p);
    }
    // The end does not move the piece: it stays at the last move, about {167.13, 138.37}, until
    // the back key returns it to {100, 100}.
    input->dispatchTouch(TouchPhase::Ended, 0, {170, 140}), rec.up(at(), {170, 140});
    frames(4);
    std::string middle = state();
    input->dispatchKey(kKeyBack, true);
    input->dispatchKey(kKeyBack, false), rec.back(at());
    frames(3);
    // Accounts for the three frames after the last event; without it the replay would stop short
    // of the session's 24 frames (7 + 10 + 4 + 3).
    rec.finish(at());
    std::string original = state();
    ASSERT_NE(middle, original);  // the back key mattered

    auto path = std::filesystem::temp_directory_path() / "lumo_recorder_test.lumo";
    ASSERT_TRUE(rec.writeFile(path.string()));
    uint64_t sessionFrames = at();

    SetUp();  // a fresh engine and the same game
    buildGame();
    Runner runner(hooks_, "");
    EXPECT_EQ(runner.runFile(path.string()), Runner::kOk) << runner.getMessage();
    EXPECT_EQ(director_->getFrameCount(), sessionFrames);
    EXPECT_EQ(state(), original);
    std::filesystem::remove(path);
}

TEST(Recorder, WritesFramesBetweenEvents) {
    Recorder rec(10);
    // Frame counts become gaps: 12 - 10 gives `frames 2`, 20 - 12 gives `frames 8`, and events in
    // the same frame get no `frames` line between them.
    rec.down(10, {1, 2});
    rec.move(12, {3.5f, 4});
    rec.move(12, {5, 6});
    rec.back(20);
    // 0.1f is written with nine significant digits, which is enough to read the same float back.
    rec.up(20, {0.1f, 7});
    rec.finish(25);
    std::istringstream lines(rec.getScript());
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(first[0], '#');
    std::string rest((std::istreambuf_iterator<char>(lines)), {});
    EXPECT_EQ(rest,
              "down 1 2\nframes 2\nmove 3.5 4\nmove 5 6\nframes 8\nback\n"
              "up 0.100000001 7\nframes 5\n");
}

}  // namespace
}  // namespace eng::host::test
