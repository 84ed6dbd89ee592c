// Lines of problems met again and again: written once, counted, the count told at a flush.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/base/Log.h"
#include "tests/engine/log_capture.h"

namespace eng {
namespace {

TEST(LogOnce, ARepeatedLineIsWrittenOnceAndItsCountOnceAtEachFlushItGrewBefore) {
    test::LogCapture log;
    for (int i = 0; i < 51; ++i)
        logOncef("layout \"%s\": missing node \"%s\"", "Y.csb", "X");
    logOnce("image \"a.png\": file not found");
    logLine("plain lines are never held back");
    logLine("plain lines are never held back");
    ASSERT_EQ(log.lines, (std::vector<std::string>{
                             "layout \"Y.csb\": missing node \"X\"",
                             "image \"a.png\": file not found",
                             "plain lines are never held back",
                             "plain lines are never held back",
                         }));

    log.lines.clear();
    flushRepeatedLogs();
    // Only the line that came again gets a count.
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"layout \"Y.csb\": missing node \"X\" (seen 51 times)"});

    log.lines.clear();
    flushRepeatedLogs();
    EXPECT_TRUE(log.lines.empty()) << "nothing came since the last flush";

    // On the next screen the same problem is still not written in full; its count goes on.
    logOnce("layout \"Y.csb\": missing node \"X\"");
    logOnce("image \"a.png\": file not found");
    EXPECT_TRUE(log.lines.empty());
    flushRepeatedLogs();
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "image \"a.png\": file not found (seen 2 times)",
                             "layout \"Y.csb\": missing node \"X\" (seen 52 times)",
                         }));
}

TEST(LogOnce, LinesFromManyThreadsAreCountedExactly) {
    test::LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i)
                logOnce("the same problem");
        });
    for (std::thread& t : threads)
        t.join();
    flushRepeatedLogs();
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"the same problem", "the same problem (seen 4000 times)"}));
}

}  // namespace
}  // namespace eng
