/*
 * Checks that the trace writes one complete JSON object per event, with its time and name first,
 * and how it behaves when closed, reopened or given bad input. Trace is a singleton shared by the
 * whole process, so the fixture opens a new file before each test and resets both the file and the
 * time source after it. The tests emit events and then read the file back from disk, mostly while
 * the trace still has it open.
 */
#include "engine/platform/Trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "log_capture.h"

namespace eng {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

using test::LogCapture;

class TraceTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side from writing to the same file.
        path_ = testing::TempDir() + "trace_test_" + std::to_string(getpid()) + ".jsonl";
        ASSERT_TRUE(trace().open(path_));
    }
    void TearDown() override {
        trace().close();
        // A source may refer to locals of the finished test, so it must not stay behind in the
        // singleton.
        trace().setTimeSource({});
        std::remove(path_.c_str());
    }
    static Trace& trace() { return Trace::getInstance(); }

    std::string path_;
};

TEST_F(TraceTest, WritesOneFlushedJsonLinePerEventTimeFirstEventSecond) {
    double now = 1.5;
    // The source reads now at each emit, so changing the variable is enough to move the time of
    // later events.
    trace().setTimeSource([&] { return now; });
    trace().emit("scene", {{"id", "menu"}});
    now = 2.25;
    trace().emit("stop-effects");
    trace().emit("touch", {{"phase", "began"}, {"x", 10}, {"y", 20.5}});

    // Read while the trace is still open: a killed process must leave complete lines behind.
    const std::vector<std::string> lines = readLines(path_);
    ASSERT_EQ(lines.size(), 3u);
    // Compared as raw text, which also pins the key order and the number format.
    EXPECT_EQ(lines[0], R"({"t":1.5,"ev":"scene","id":"menu"})");
    EXPECT_EQ(lines[1], R"({"t":2.25,"ev":"stop-effects"})");
    // ordered_json keeps the keys as they stand in the file; plain json would sort them and hide a
    // wrong order.
    const ordered_json touch = ordered_json::parse(lines[2]);
    ASSERT_EQ(touch.size(), 5u);
    EXPECT_EQ(touch.begin().key(), "t");
    EXPECT_EQ(std::next(touch.begin()).key(), "ev");
    EXPECT_EQ(touch,
              ordered_json::parse(R"({"t":2.25,"ev":"touch","phase":"began","x":10,"y":20.5})"));
}

TEST_F(TraceTest, TimeComesFromTheSourceAndDefaultsToZero) {
    trace().emit("a");
    trace().setTimeSource([] { return 12.75; });
    trace().emit("b");
    // An empty function takes the source away, and the time falls back to zero instead of staying
    // at 12.75.
    trace().setTimeSource({});
    trace().emit("c");

    const std::vector<std::string> lines = readLines(path_);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(json::parse(lines[0])["t"], 0.0);
    EXPECT_EQ(json::parse(lines[1])["t"], 12.75);
    EXPECT_EQ(json::parse(lines[2])["t"], 0.0);
}

TEST_F(TraceTest, OpeningTruncatesAndAClosedTraceWritesNothing) {
    trace().emit("before");
    // Opens the same path again without closing first; the line written before must be gone.
    ASSERT_TRUE(trace().open(path_));
    EXPECT_TRUE(trace().isOpen());
    EXPECT_TRUE(readLines(path_).empty());

    trace().close();
    EXPECT_FALSE(trace().isOpen());
    trace().emit("after", {{"id", 1}});
    // Closing twice is allowed and must leave the file as it was.
    trace().close();
    EXPECT_TRUE(readLines(path_).empty());
}

TEST_F(TraceTest, OpenOnAnUnwritablePathFailsWithOneLogLineAndClosesTheOldTrace) {
    const std::string bad = "/nonexistent-eng-dir/trace.jsonl";
    // Starts capturing before the failing call, so the one line expected is the one that names the
    // path.
    LogCapture log;
    EXPECT_FALSE(trace().open(bad));
    EXPECT_FALSE(trace().isOpen());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(bad), std::string::npos) << log.lines[0];

    // The failed open has also closed the earlier file, so this event must not end up there.
    trace().emit("lost");
    EXPECT_TRUE(readLines(path_).empty());
}

TEST_F(TraceTest, BadFieldsStillGiveAValidLine) {
    struct Case {
        const char* name;
        json fields;
        // The number of log lines the input should cause: an array is reported, while null simply
        // means that there are no extra fields.
        std::size_t logLines;
        ordered_json expected;
    };
    // The byte 0xff cannot occur in UTF-8 and is replaced by U+FFFD, which is EF BF BD in the
    // file.
    const std::vector<Case> cases = {
        {"not an object", json::array({1, 2}), 1, {{"t", 0.0}, {"ev", "e"}}},
        {"null means none", json(), 0, {{"t", 0.0}, {"ev", "e"}}},
        {"t and ev cannot be overridden",
         {{"t", 99}, {"ev", "other"}, {"k", 1}},
         0,
         {{"t", 0.0}, {"ev", "e"}, {"k", 1}}},
        {"invalid UTF-8 is replaced",
         {{"file", "a\xff.wav"}},
         0,
         {{"t", 0.0}, {"ev", "e"}, {"file", "a\xEF\xBF\xBD.wav"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening again truncates, so each case finds only its own line.
        ASSERT_TRUE(trace().open(path_));
        LogCapture log;
        trace().emit("e", c.fields);
        EXPECT_EQ(log.lines.size(), c.logLines);
        const std::vector<std::string> lines = readLines(path_);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.expected.dump());
    }
}

}  // namespace
}  // namespace eng
