/*
 * Runs short text scripts through the runner and checks three things: the exit code, the message,
 * and what the scene saw. A helper builds a new runner for each script and keeps its message,
 * while the director, scene and hooks live on for the whole test, so frame counts and recorded
 * touches add up from one script to the next. Script text is checked as a whole before anything
 * plays, which separates a bad script from a line that fails while running. Tests that write files
 * build their own runner with an output folder.
 */
#include "host/runner/Runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/io/FileUtils.h"
#include "engine/render/software/SoftwareRenderer.h"
#include "engine/widgets/Label.h"
#include "tests/engine/log_capture.h"
#include "tests/host/host_fixture.h"

namespace eng::host::test {
namespace {

class RunnerTest : public HostTest {
protected:
    int run(const std::string& text) {
        eng::test::LogCapture quiet;
        Runner runner(hooks_, "");
        int rc = runner.runText(text, "t.lumo");
        // Copied out because the runner ends with this call.
        message_ = runner.getMessage();
        return rc;
    }
    // Records every touch phase that reaches `node` (which claims every touch).
    struct Seen {
        TouchPhase phase;
        Vec2 at;
        // The director's frame count when the touch arrived, which lets tests check timing as well
        // as place.
        uint64_t frame;
    };
    void listen(Node* node) {
        auto* l = TouchListener::create();
        // Builds one recording callback per phase. The phase is captured by value, so the
        // callbacks stay valid after this function returns.
        auto note = [this](TouchPhase p) {
            return [this, p](Touch* t, Event*) {
                touches_.push_back({p, t->getLocation(), director_->getFrameCount()});
            };
        };
        // Written out separately because a began callback has to return a bool: true claims the
        // touch, and without that the later phases would not be delivered here.
        l->onTouchBegan = [this](Touch* t, Event*) {
            touches_.push_back({TouchPhase::Began, t->getLocation(), director_->getFrameCount()});
            return true;
        };
        l->onTouchMoved = note(TouchPhase::Moved);
        l->onTouchEnded = note(TouchPhase::Ended);
        l->onTouchCancelled = note(TouchPhase::Cancelled);
        director_->getEventDispatcher()->addListenerWithSceneGraphPriority(l, node);
    }

    std::string message_;
    // Grows over all scripts of a test; clear it before counting the touches of a second one.
    std::vector<Seen> touches_;
};

TEST_F(RunnerTest, ExpectationsPassAndFailWithTheirMessage) {
    // The values are all different where it matters: x 30 and y 40, scale 0.5 and 2, so a property
    // read from the wrong axis would show up.
    Node* btn = add(main_, "btn", 5, 30, 40, 10, 10);
    btn->setScale(0.5f, 2);
    btn->setRotation(45);
    btn->setOpacity(100);
    Label* title = Label::create("Good day", "", 12);
    title->setName("title");
    main_->addChild(title);
    hooks_.setCoins(7);
    hooks_.changeScene(3);

    // Some lines pin down less obvious rules. An absent node counts as both gone and missing,
    // `a|b` holds when one of the two is there, x 30.005 matches 30 within the tolerance, and text
    // runs to the end of the line, spaces included.
    EXPECT_EQ(run("expect scene 3\n"
                  "expect coins 7\n"
                  "expect main:btn visible\n"
                  "expect main:btn shown\n"
                  "expect main:nope gone\n"
                  "expect main:nope missing\n"
                  "expect main:btn|main:nope exists\n"
                  "expect main:btn x 30.005\n"
                  "expect main:btn y 40\n"
                  "expect main:btn scale 0.5\n"
                  "expect main:btn scalex 0.5\n"
                  "expect main:btn scaley 2\n"
                  "expect main:btn rotation 45\n"
                  "expect main:btn opacity 100\n"
                  "expect main:btn tag 5\n"
                  "expect main:title text Good day\n"),
              Runner::kOk)
        << message_;
    EXPECT_TRUE(message_.empty());

    struct Case {
        const char* line;
        const char* message;
    };
    // Here x 30.02 must fail against 30 although 30.005 passed above, which puts the tolerance
    // between 0.005 and 0.02. Asking a plain node for text or an image is a failed expectation
    // that names the node's type, not a bad script.
    const Case cases[] = {
        {"expect scene 4", "line 2: expect scene 4: expected 4, saw 3"},
        {"expect coins 8", "line 2: expect coins 8: expected 8, saw 7"},
        {"expect main:btn hidden", "line 2: expect main:btn hidden: expected hidden, saw visible"},
        {"expect main:btn missing", "expected missing, saw visible"},
        {"expect main:btn gone", "expected gone, saw visible"},
        {"expect main:nope shown", "expected shown, saw missing"},
        {"expect main:nope exists", "expected exists, saw missing"},
        {"expect main:btn x 30.02", "expected x 30.02, saw 30"},
        {"expect main:btn scaley 1", "expected scaley 1, saw 2"},
        {"expect main:btn tag 6", "expected tag 6, saw 5"},
        {"expect main:title text Good night", "expected text 'Good night', saw 'Good day'"},
        {"expect main:btn text x", "expected text 'x', saw a Node, not a label"},
        {"expect main:btn image a.png", "expected image 'a.png', saw a Node, not a sprite"},
        {"expect main:nope x 1", "line 2: expect main:nope x 1: no node 'main:nope'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(std::string("frames 1\n") + c.line + "\nframes 1\n"), Runner::kFailed)
            << c.line;
        EXPECT_NE(message_.find(c.message), std::string::npos) << c.line << " -> " << message_;
    }
}

TEST_F(RunnerTest, BadScriptExitsTwoBeforeAnyFrame) {
    EXPECT_EQ(run("frames 5\nfly 1 2\n"), Runner::kBadScript);
    EXPECT_EQ(message_, "t.lumo:2: unknown command 'fly'");
    // The valid "frames 5" ahead of the bad line did not run either, so the whole text is parsed
    // first.
    EXPECT_EQ(director_->getFrameCount(), 0u);

    // A screen the game's table lacks; a game-less tree has no table and takes any number.
    hooks_.screens = {{1, "logo", false}, {3, "map", true}};
    // The ids tried lie between, below and above the table's 1 and 3, so a simple range check
    // would wrongly let 2 through.
    for (const char* line : {"scene 2", "scene 0", "scene 4"}) {
        EXPECT_EQ(run(std::string("frames 5\nscene 3\n") + line + "\n"), Runner::kBadScript);
        EXPECT_EQ(message_, std::string("t.lumo:3: ") + line + ": no such screen (1 logo, 3 map)");
    }
    EXPECT_EQ(director_->getFrameCount(), 0u);
    EXPECT_EQ(run("scene 3\nscene 1\n"), Runner::kOk) << message_;
    // An empty table turns the check off, so even 99 is accepted.
    hooks_.screens.clear();
    EXPECT_EQ(run("scene 99\n"), Runner::kOk) << message_;

    // Neither a missing file nor a folder (which opens as an empty stream) runs as a script.
    const std::string folder = ::testing::TempDir();
    for (const std::string& path : {std::string("/no/such/script.lumo"), folder}) {
        eng::test::LogCapture log;
        Runner runner(hooks_, "");
        EXPECT_EQ(runner.runFile(path), Runner::kBadScript) << path;
        ASSERT_EQ(log.lines.size(), 1u);
        // rfind with position 0 matches only at the start, so this is a prefix test; the reason
        // after the prefix is left open.
        EXPECT_EQ(log.lines[0].rfind(path + ": cannot read the script: ", 0), 0u) << log.lines[0];
    }
    // Still 0 after the scripts that passed, because a scene command by itself takes no frame.
    EXPECT_EQ(director_->getFrameCount(), 0u);
}

TEST_F(RunnerTest, ADumpOrScreenshotThatCannotBeWrittenFailsNamingTheLine) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::string dir = ::testing::TempDir() + "runner_out_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    Runner runner(hooks_, dir);
    eng::test::LogCapture log;
    EXPECT_EQ(runner.runText("dump tree.json\n", "t"), Runner::kOk);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/tree.json"));

    const std::string missing = dir + "/missing";
    for (const char* line : {"dump missing/tree.json", "screenshot missing/shot.png"}) {
        // The capture spans the whole test, so it is emptied to count the lines of this script
        // alone.
        log.lines.clear();
        EXPECT_EQ(runner.runText(std::string("frames 1\n") + line + "\nframes 1\n", "t"),
                  Runner::kFailed)
            << line;
        // The pointer sum skips the verb: in "dump missing/tree.json" the space is at 4, so the
        // text from offset 5, "missing/tree.json", is the path expected after the output folder.
        EXPECT_EQ(runner.getMessage(), std::string("line 2: ") + line + ": " + dir + "/" +
                                           (line + std::string(line).find(' ') + 1) +
                                           ": cannot write: the folder " + missing +
                                           " does not exist");
        EXPECT_EQ(log.lines.size(), 1u) << line;
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "no folder is made for a bad path";
    std::filesystem::remove_all(dir);
}

// A full device: each output fails its line (exit 1) with one line naming the file and the
// reason, and leaves nothing under the file's name, nor a temporary file beside it.
TEST_F(RunnerTest, OutputsToAFullDeviceFailWithTheReasonAndLeaveNoFile) {
    const std::string dir = ::testing::TempDir() + "runner_full_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    // The director is handed a plain pointer, so this local has to outlive its use there; the
    // renderer is taken off the director again before the test ends.
    auto renderer = SoftwareRenderer::createHeadless({64, 48});
    ASSERT_NE(renderer, nullptr);
    director_->setRenderer(renderer.get());
    Runner runner(hooks_, dir);
    // Proves that output works with this renderer and folder before writes start to fail, and
    // leaves the one file expected at the end.
    ASSERT_EQ(runner.runText("screenshot first.png\n", "t"), Runner::kOk);
    for (const char* file : {"tree.json", "shot.png", "sheet.png"}) {
        SCOPED_TRACE(file);
        const std::string verb = file[1] == 'r'   ? "dump"
                                 : file[1] == 'h' ? "contact-sheet"
                                                  : "screenshot";
        eng::test::LogCapture log;
        // Makes writes fail with ENOSPC, whose system text is "No space left on device". It is
        // switched off right after the script so that the setting does not reach later writes.
        FileUtils::failWritesForTest(ENOSPC);
        const int rc = runner.runText(verb + " " + file + "\nframes 1\n", "t");
        FileUtils::failWritesForTest(0);
        EXPECT_EQ(rc, Runner::kFailed);
        EXPECT_NE(runner.getMessage().find(dir + "/" + file), std::string::npos)
            << runner.getMessage();
        EXPECT_NE(runner.getMessage().find("No space left on device"), std::string::npos)
            << runner.getMessage();
        EXPECT_EQ(log.lines.size(), 1u);
    }
    // Lists everything in the folder, so a partial output or a leftover temporary file would both
    // break the comparison.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"first.png"});
    director_->setRenderer(nullptr);
    std::filesystem::remove_all(dir);
}

// A log line quotes a bad line's first 200 bytes or so, however long the line; a byte-order
// mark at the start of a script is no command.
TEST_F(RunnerTest, LongBadTokensAreClippedAndAByteOrderMarkIsSkipped) {
    const std::string token(100000, 'x');
    EXPECT_EQ(run("frames 1\n" + token + " 1\n"), Runner::kBadScript);
    // The token alone has 100000 bytes, so a limit of 300 can hold only if the message is cut.
    EXPECT_LT(message_.size(), 300u) << message_.substr(0, 300);
    EXPECT_EQ(message_.rfind("t.lumo:2: unknown command 'xxx", 0), 0u) << message_.substr(0, 300);
    EXPECT_NE(message_.find("more bytes"), std::string::npos) << message_.substr(0, 300);

    // Here the command is valid and the excess comes after 5000 spaces, so clipping has to work on
    // the quoted line and not just on an unknown command's name.
    EXPECT_EQ(run("expect scene 1" + std::string(5000, ' ') + token + "\n"), Runner::kBadScript);
    EXPECT_LT(message_.size(), 300u) << message_.substr(0, 300);

    // The literal is split because a hex escape takes as many hex digits as follow: the f of
    // "frames" would otherwise become part of \xBF.
    EXPECT_EQ(run("\xEF\xBB\xBF"
                  "frames 2\n"),
              Runner::kOk)
        << message_;
    // Just the 2 frames of the last script; the "frames 1" ahead of the long token never ran.
    EXPECT_EQ(director_->getFrameCount(), 2u);
}

TEST_F(RunnerTest, WaitForSeesANodeShownByAnActionAtItsFrame) {
    Node* star = add(main_, "star");
    star->setVisible(false);
    // The wait has to step frames for this action to advance; half a second at 60 frames a second
    // is 30 frames.
    star->runAction(Sequence::create(
        {Delay::create(0.5f), CallFunc::create([star] { star->setVisible(true); })}));

    // The limit of 1 second is not used up: the wait ends at frame 30, as soon as the condition
    // holds.
    EXPECT_EQ(run("wait-for main:star shown 1"), Runner::kOk) << message_;
    EXPECT_EQ(director_->getFrameCount(), 30u);
    EXPECT_EQ(run("wait-for main:star visible"), Runner::kOk);  // holds already: no frame
    EXPECT_EQ(director_->getFrameCount(), 30u);

    EXPECT_EQ(run("wait-for main:star gone 0.25"), Runner::kFailed);
    // The full limit is spent before failing: 0.25 s is 15 frames, and 30 + 15 = 45.
    EXPECT_EQ(director_->getFrameCount(), 45u);
    EXPECT_NE(message_.find("line 1: wait-for main:star gone 0.25: expected gone within 0.25 s, "
                            "saw visible"),
              std::string::npos)
        << message_;
}

TEST_F(RunnerTest, TapNodeHitsTheCentreOfTheWorldBox) {
    // Scaled and off-centre anchor: the centre of the box is not the position.
    Node* btn = add(main_, "btn", -1, 100, 100, 40, 20);
    // Anchor (0, 1) puts the position at the top left corner. Scaled by 2 the box is 80 x 40, from
    // x 100 to 180 and y 60 to 100, so its centre is (140, 80).
    btn->setAnchorPoint({0, 1});
    btn->setScale(2);
    btn->setVisible(false);  // "whatever its state"
    // Listens on the layer, since the hidden button is not what should receive the touch.
    listen(main_);

    EXPECT_EQ(run("tap-node main:btn"), Runner::kOk) << message_;
    ASSERT_EQ(touches_.size(), 2u);
    EXPECT_EQ(touches_[0].phase, TouchPhase::Began);
    EXPECT_EQ(touches_[0].at, (Vec2{140, 80}));
    EXPECT_EQ(touches_[1].phase, TouchPhase::Ended);
    EXPECT_EQ(touches_[1].at, (Vec2{140, 80}));
    // Down and up fall on consecutive frames, so the game gets one frame with the finger held.
    EXPECT_EQ(touches_[1].frame, touches_[0].frame + 1);

    EXPECT_EQ(run("tap-node main:gone"), Runner::kFailed);
    EXPECT_NE(message_.find("no node 'main:gone'"), std::string::npos);
}

TEST_F(RunnerTest, DragsMoveInEvenStepsOneAFrame) {
    listen(main_);
    // 0.05 s is 3 frames, so the finger moves a third of the way on each: a began, three moves and
    // an ended make five touches.
    EXPECT_EQ(run("drag 0 0 100 50 0.05"), Runner::kOk);
    ASSERT_EQ(touches_.size(), 5u);
    const Vec2 want[] = {
        {0, 0}, {100 / 3.0f, 50 / 3.0f}, {200 / 3.0f, 100 / 3.0f}, {100, 50}, {100, 50}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(touches_[i].at.x, want[i].x, 1e-3) << i;
        EXPECT_NEAR(touches_[i].at.y, want[i].y, 1e-3) << i;
        // Began is on frame 0 and the moves on 1 to 3. The release shares frame 3 with the last
        // move, hence the cap: i = 4 gives 3.
        EXPECT_EQ(touches_[i].frame, std::min<uint64_t>(i, 3)) << i;
    }
    EXPECT_EQ(touches_[4].phase, TouchPhase::Ended);

    // Finger commands: up alone ends where the finger is; move-node glides to a node.
    touches_.clear();
    // A 10 x 10 box at (200, 200) has its centre at (205, 205), the point the glide must reach.
    add(main_, "target", -1, 200, 200, 10, 10);
    EXPECT_EQ(run("down 10 10\nmove-node main:target 0.05\nup"), Runner::kOk);
    ASSERT_EQ(touches_.size(), 5u);
    // Index 3 is the last of the three moves; the bare `up` then repeats its position.
    EXPECT_EQ(touches_[3].at, (Vec2{205, 205}));
    EXPECT_EQ(touches_[4].phase, TouchPhase::Ended);
    EXPECT_EQ(touches_[4].at, (Vec2{205, 205}));
}

TEST_F(RunnerTest, BackSendsPressThenRelease) {
    std::vector<std::pair<int, bool>> keys;
    auto* l = KeyListener::create();
    l->onKeyPressed = [&](int code, Event*) { keys.emplace_back(code, true); };
    l->onKeyReleased = [&](int code, Event*) { keys.emplace_back(code, false); };
    director_->getEventDispatcher()->addListenerWithSceneGraphPriority(l, main_);
    frames(1);
    EXPECT_EQ(run("back"), Runner::kOk);
    // Comparing the whole list also rules out repeated presses and a release that comes first.
    EXPECT_EQ(keys, (std::vector<std::pair<int, bool>>{{kKeyBack, true}, {kKeyBack, false}}));
}

TEST_F(RunnerTest, SeedFixesTheGamesDraws) {
    srand48(42);
    const long expected = lrand48();
    // Moves the generator to another sequence, so the draw below can match only if the script's
    // seed command took effect.
    srand48(1);
    EXPECT_EQ(run("seed 42\n"), Runner::kOk) << message_;
    EXPECT_EQ(lrand48(), expected);
}

TEST_F(RunnerTest, GameHooksAndJavaCallbacks) {
    int ready = 0, closed = 0, testScreens = 0;
    hooks_.testScreen = [&] { ++testScreens; };
    hooks_.javaRewardReady = [&] { ++ready; };
    hooks_.javaRewardClosed = [&] { ++closed; };
    // The script has no command that steps frames, so the callbacks it queues are still waiting
    // when it ends.
    EXPECT_EQ(run("scene 5\ncoins 40\nexpect scene 5\nexpect coins 40\ntest-screen\n"
                  "java reward-ready\njava reward-closed\njava reward-closed\n"),
              Runner::kOk)
        << message_;
    EXPECT_EQ(ready + closed, 0);  // queued for the main thread, as the Java side does
    frames(1);
    EXPECT_EQ(ready, 1);
    // Two queued closings give two calls; they are not merged into one.
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(testScreens, 1);

    // An empty hook is noticed when its line runs, so the result is a failed run and not a bad
    // script.
    hooks_.changeScene = nullptr;
    EXPECT_EQ(run("scene 1"), Runner::kFailed);
    EXPECT_NE(message_.find("no changeScene hook"), std::string::npos);
    hooks_.testScreen = nullptr;
    EXPECT_EQ(run("test-screen"), Runner::kFailed);
    EXPECT_NE(message_.find("no testScreen hook"), std::string::npos);
}

TEST_F(RunnerTest, ScreenshotWithoutRendererLogsAndGoesOn) {
    eng::test::LogCapture log;
    Runner runner(hooks_, ::testing::TempDir());
    // With nothing to capture from, the screenshot leaves one log line naming the file and the
    // script carries on, as the single frame counted below shows.
    EXPECT_EQ(runner.runText("screenshot a.png\nframes 1\n", "t"), Runner::kOk);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("a.png"), std::string::npos);
    EXPECT_EQ(director_->getFrameCount(), 1u);
}

}  // namespace
}  // namespace eng::host::test
