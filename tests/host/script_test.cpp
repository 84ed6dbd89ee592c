/*
 * Checks the script language of the host runner by feeding text to Script::parse and reading back
 * either the commands or the error string. Accepted single lines go through parseOne, which hands
 * back one command for its fields to be compared. Longer scripts and rejected ones call the parser
 * directly, since those tests need the line numbers or the message. No command is run here, so the
 * selectors and file names in the texts need not exist.
 */
#include "host/runner/Script.h"

#include <gtest/gtest.h>

namespace eng::host {
namespace {

Command parseOne(const std::string& line) {
    std::string error;
    auto script = Script::parse(line, &error);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // Command. A failed parse is reported here, then the caller gets a default Command and goes on
    // with its own checks.
    EXPECT_TRUE(script) << line << ": " << error;
    if (!script || script->commands.size() != 1) return {};
    return script->commands[0];
}

TEST(ScriptParse, EveryCommandReadsItsArguments) {
    struct Case {
        const char* line;
        Op op;
    };
    // The table pins only which Op each line maps to; argument values are checked on a few
    // commands below it. `up` stands twice because its point is optional.
    const Case cases[] = {
        {"wait 0.5", Op::Wait},
        {"frames 3", Op::Frames},
        {"down 1 2", Op::Down},
        {"move 1 2", Op::Move},
        {"up", Op::Up},
        {"up 1 2", Op::Up},
        {"cancel 1 2", Op::Cancel},
        {"tap 1 2", Op::Tap},
        {"drag 1 2 3 4 0.5", Op::Drag},
        {"tap-node main:a", Op::TapNode},
        {"drag-node main:a main:b 1", Op::DragNode},
        {"down-node main:a", Op::DownNode},
        {"move-node main:a 1", Op::MoveNode},
        {"wait-for main:a shown", Op::WaitFor},
        {"back", Op::Back},
        {"scene 4", Op::Scene},
        {"test-screen", Op::TestScreen},
        {"coins 100", Op::Coins},
        {"seed 7", Op::Seed},
        {"java reward-ready", Op::JavaRewardReady},
        {"java reward-closed", Op::JavaRewardClosed},
        {"screenshot out/a.png", Op::Screenshot},
        {"dump a.json", Op::Dump},
        {"expect scene 3", Op::ExpectScene},
        {"expect coins -1", Op::ExpectCoins},
        {"expect main:a missing", Op::ExpectState},
        {"expect main:a x 12.5", Op::ExpectProperty},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseOne(c.line).op, c.op) << c.line;

    Command drag = parseOne("drag 1 2 3.5 -4 0.25");
    // Must stop the test on failure, as points[1] is read next. Four coordinates make two points,
    // so 3.5 and -4 are the end of the drag and the fifth number is its seconds.
    ASSERT_EQ(drag.points.size(), 2u);
    EXPECT_FLOAT_EQ(drag.points[1].x, 3.5f);
    EXPECT_FLOAT_EQ(drag.points[1].y, -4);
    EXPECT_FLOAT_EQ(drag.seconds, 0.25f);
    // Both forms give Op::Up, so hasPoint is what tells them apart.
    EXPECT_FALSE(parseOne("up").hasPoint);
    EXPECT_TRUE(parseOne("up 1 2").hasPoint);

    // The `|` joins alternatives inside one selector: nodes holds one entry, and that entry holds
    // main:a and hud::b#3.
    Command wait = parseOne("wait-for main:a|hud::b#3 gone 2.5");
    EXPECT_EQ(wait.state, NodeState::Gone);
    EXPECT_FLOAT_EQ(wait.seconds, 2.5f);
    ASSERT_EQ(wait.nodes.size(), 1u);
    EXPECT_EQ(wait.nodes[0].alternatives.size(), 2u);
    // With no time given, wait-for falls back to 10 seconds.
    EXPECT_FLOAT_EQ(parseOne("wait-for main:a exists").seconds, 10);
}

TEST(ScriptParse, CommentsBlankLinesAndTextValues) {
    std::string error;
    auto script = Script::parse(
        "# a session\n"
        "\n"
        "   frames 2   # two frames\n"
        "tap-node main::btn#3\n"
        "expect main:title text Good  morning  # a comment after a blank\n"
        "expect main:pic image common/a b.png\r\n",
        &error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->commands.size(), 4u);
    EXPECT_EQ(script->commands[0].line, 3);
    EXPECT_EQ(script->commands[0].count, 2);
    EXPECT_EQ(script->commands[1].line, 4);
    EXPECT_EQ(script->commands[1].nodes[0].alternatives[0].steps[0].tag, 3);  // `#` kept
    EXPECT_EQ(script->commands[2].property, Property::Text);
    // Blanks inside a text value are kept, both pairs here, while those before the trailing
    // comment are dropped.
    EXPECT_EQ(script->commands[2].value, "Good  morning");
    // The value may contain a space, and the \r of a Windows line ending is not part of it.
    EXPECT_EQ(script->commands[3].value, "common/a b.png");
}

TEST(ScriptParse, BadLinesNameTheirLineAndProblem) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Argument count decides how `expect` reads a word: in `expect main:a x` the x is taken for a
    // state, and with a value after it for a property. The longest wait, 35791394 seconds, makes
    // 2147483640 frames at 60 a second, just under the int limit of 2147483647.
    const Case cases[] = {
        {"jump 1", "line 1: unknown command 'jump'"},
        {"frames 1\n\nwait", "line 3: wait: expected 1 argument, got 0"},
        {"wait soon", "line 1: wait: bad number 'soon'"},
        {"wait -1", "line 1: wait: negative seconds"},
        // More frames than the runner counts would wrap to a wait of nothing.
        {"wait 1e12", "line 1: wait: 1e12 seconds is too long (at most 35791394)"},
        {"frames 1\nframes 99999999999", "line 2: frames: bad whole number '99999999999'"},
        {"drag 1 2 3 4 4e7", "line 1: drag: 4e7 seconds is too long (at most 35791394)"},
        {"wait-for main:a exists 1e12",
         "line 1: wait-for: 1e12 seconds is too long (at most 3600)"},
        {"wait-for main:a exists 3601", "line 1: wait-for: 3601 seconds is too long"},
        {"frames 1.5", "line 1: frames: bad whole number '1.5'"},
        {"frames -2", "line 1: frames: bad whole number '-2'"},
        {"down 1", "line 1: down: expected 2 arguments, got 1"},
        {"up 1", "line 1: up: expected 2 arguments, got 1"},
        {"drag 1 2 3 4", "line 1: drag: expected 5 arguments, got 4"},
        {"tap-node stage:a", "line 1: tap-node: bad selector 'stage:a': unknown root 'stage'"},
        {"wait-for main:a seen", "line 1: wait-for: unknown state 'seen'"},
        {"wait-for main:a", "line 1: usage: wait-for"},
        {"back now", "line 1: back: expected 0 arguments, got 1"},
        {"test-screen 2", "line 1: test-screen: expected 0 arguments, got 1"},
        {"java reward-lost", "line 1: java: unknown callback 'reward-lost'"},
        {"screenshot shot.jpg", "line 1: screenshot: the file must end in .png"},
        {"dump tree", "line 1: dump: the file must end in .json"},
        {"expect main:a seen", "line 1: expect: unknown state 'seen'"},
        {"expect main:a colour 3", "line 1: expect: unknown property 'colour'"},
        {"expect main:a x", "line 1: expect: unknown state 'x'"},
        {"expect main:a x big", "line 1: expect: bad number 'big'"},
        {"expect main:a x 1 2", "line 1: usage: expect SEL PROPERTY NUMBER"},
        {"expect scene", "line 1: usage: expect"},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so a message left by the row before cannot satisfy this one.
        std::string error;
        EXPECT_FALSE(Script::parse(c.text, &error)) << c.text;
        // rfind from position 0 matches only at the start, so a row may give just the beginning of
        // a message, as the usage rows do.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
    }
}

// A coin count is what an int holds, never negative: the top is taken, one past it is not.
TEST(ScriptParse, CoinsTakeWhatACoinCountCanBe) {
    EXPECT_EQ(parseOne("coins 2147483647").count, 2147483647);
    EXPECT_EQ(parseOne("coins 0").count, 0);
    // One past the int range, a negative, and a number too long even for 64 bits. The sign is
    // refused by `coins` itself: `expect coins -1` parses in the first table.
    for (const char* text : {"coins 2147483648", "coins -1", "coins 99999999999999999999"}) {
        std::string error;
        EXPECT_FALSE(Script::parse(text, &error)) << text;
        EXPECT_NE(error.find("coins: bad whole number"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace eng::host
