/*
 * Checks how eng::FileUtils turns names into paths, caches the answers, reads and writes whole
 * files, and reports failures through the log. FileUtils is one process-wide instance, so the
 * fixture resets it around a test and gives that test a fresh temporary directory. Tests lay out
 * files with put(), configure roots and search paths, then compare the resolved path with the one
 * put() returned. Meanwhile a log sink collects lines in logs_, so a test can assert that success
 * is silent and that a failure writes a single line.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace fs = std::filesystem;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the trailing X's in place, so the pattern must be a mutable string;
        // afterwards it holds the real directory name.
        std::string pattern = (fs::temp_directory_path() / "eng-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        files().reset();
        previousSink_ =
            eng::setLogSink([this](std::string_view line) { logs_.emplace_back(line); });
    }
    void TearDown() override {
        // The installed sink captures `this` and appends to logs_, so it must be gone before the
        // fixture is destroyed.
        eng::setLogSink(std::move(previousSink_));
        files().reset();
        // With an error_code, remove_all reports a failed cleanup there instead of throwing a
        // filesystem_error out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    static eng::FileUtils& files() { return eng::FileUtils::getInstance(); }

    // Creates `relative` under the temp dir with `content`; returns its path.
    std::string put(const std::string& relative, const std::string& content = "x") {
        const fs::path path = dir_ / relative;
        fs::create_directories(path.parent_path());
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // content is on disk before the caller looks the file up.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    fs::path dir_;
    std::vector<std::string> logs_;
    eng::LogSink previousSink_;
};

TEST_F(FileUtilsTest, ResolvesRootFirstThenSearchPathsInOrder) {
    const std::string root = (dir_ / "res").string() + "/";
    // a.png exists in the root and in first, b.png in first and in second, so the wrong order
    // would return the other copy. c.png, d.png and sub/e.png have a single copy, to show that
    // later paths, absolute paths and subfolders are reached.
    const std::string inRoot = put("res/a.png");
    put("res/first/a.png");
    const std::string inFirst = put("res/first/b.png");
    put("res/second/b.png");
    const std::string inSecond = put("res/second/c.png");
    const std::string inOutside = put("outside/d.png");
    put("res/first/sub/e.png");

    files().addSearchPath("first");  // relative paths follow the root even when it is set later
    files().setResourceRoot(root);
    files().addSearchPath("second/");
    files().addSearchPath((dir_ / "outside").string());
    files().addSearchPath("first");  // already there: stays in first place

    EXPECT_EQ(files().getResourceRoot(), root);
    // Paths come back as they were given, relative or absolute, with a trailing slash added where
    // it was missing.
    EXPECT_EQ(files().getSearchPaths(),
              (std::vector<std::string>{"first/", "second/", (dir_ / "outside").string() + "/"}));
    EXPECT_EQ(files().fullPathForFilename("a.png"), inRoot);
    EXPECT_EQ(files().fullPathForFilename("b.png"), inFirst);
    EXPECT_EQ(files().fullPathForFilename("c.png"), inSecond);
    EXPECT_EQ(files().fullPathForFilename("d.png"), inOutside);
    EXPECT_EQ(files().fullPathForFilename("sub/e.png"), root + "first/sub/e.png");
    EXPECT_EQ(files().fullPathForFilename(inOutside), inOutside);  // absolute stays as is
    EXPECT_TRUE(files().isFileExist("c.png"));
    // A folder of that name is not a file.
    EXPECT_FALSE(files().isFileExist("first"));
    EXPECT_TRUE(logs_.empty());

    files().reset();
    EXPECT_EQ(files().getResourceRoot(), "");
    EXPECT_TRUE(files().getSearchPaths().empty());
}

TEST_F(FileUtilsTest, CacheIsClearedWhenRootOrSearchPathsChange) {
    const std::string root = (dir_ / "res").string();
    const std::string inFirst = put("res/first/b.png");
    const std::string inSecond = put("res/second/b.png");
    files().setResourceRoot(root);
    files().setSearchPaths({"first", "second"});
    ASSERT_EQ(files().fullPathForFilename("b.png"), inFirst);

    // Until the paths change, the cached answer stands even though the file went away.
    fs::remove(inFirst);
    EXPECT_EQ(files().fullPathForFilename("b.png"), inFirst);

    // The folder "third" does not exist; the change to the list alone must drop the cached answer.
    // The lookup then skips first, where the file is gone, and finds the copy in second.
    files().addSearchPath("third");
    EXPECT_EQ(files().fullPathForFilename("b.png"), inSecond);

    // Dropping second leaves no copy to find, so a stale hit from the previous lookup would show
    // here.
    files().setSearchPaths({"first"});
    EXPECT_EQ(files().fullPathForFilename("b.png"), "");

    const std::string otherRoot = put("other/b.png");
    // The search path is still first, which other/ lacks; the file is found directly in the new
    // root, and the empty answer from before must not persist.
    files().setResourceRoot((dir_ / "other").string());
    EXPECT_EQ(files().fullPathForFilename("b.png"), otherRoot);
}

// The game's layout: real art in the root, the build's placeholders in a fallback root, both
// searched through the same paths.
TEST_F(FileUtilsTest, FallbackRootFillsGapsWithoutShadowingRealFiles) {
    // The order under test is search path before root: common in assets, common in generated,
    // sound in assets, sound in generated. click.mp3 therefore comes from generated/common
    // although assets/sound has a real one, while bg.mp3 comes from assets/common.
    const std::string real = (dir_ / "assets").string();
    const std::string generated = (dir_ / "build" / "generated").string();
    const std::string realHead = put("assets/common/head.png");
    put("build/generated/common/head.png");
    const std::string placeholderLogo = put("build/generated/common/logo.png");
    const std::string placeholderCard = put("build/generated/collect/card_1.png");
    // Real files in a later search path do not beat a placeholder in an earlier one, and a
    // real file in an earlier path beats a placeholder in a later one.
    const std::string placeholderClick = put("build/generated/common/click.mp3");
    put("assets/sound/click.mp3");
    const std::string realBg = put("assets/common/bg.mp3");
    put("build/generated/sound/bg.mp3");

    files().setResourceRoot(real);
    files().setSearchPaths({"common", "sound"});
    const std::string realClick = (dir_ / "assets" / "sound" / "click.mp3").string();
    // Caching the real click.mp3 before the fallback is added makes the later lookup also prove
    // that addFallbackRoot clears the cache.
    ASSERT_EQ(files().fullPathForFilename("click.mp3"), realClick);  // now cached
    files().addFallbackRoot(generated);
    files().addFallbackRoot(generated + "/");  // already there
    files().addFallbackRoot(real);             // the root itself is never a fallback

    EXPECT_EQ(files().getFallbackRoots(), (std::vector<std::string>{generated + "/"}));
    EXPECT_EQ(files().fullPathForFilename("head.png"), realHead);
    EXPECT_EQ(files().fullPathForFilename("common/head.png"), realHead);
    EXPECT_EQ(files().fullPathForFilename("logo.png"), placeholderLogo);
    // This name carries its own folder, and no search path is called collect, so it matches
    // directly under the fallback root.
    EXPECT_EQ(files().fullPathForFilename("collect/card_1.png"), placeholderCard);
    EXPECT_EQ(files().fullPathForFilename("click.mp3"), placeholderClick);
    EXPECT_EQ(files().fullPathForFilename("bg.mp3"), realBg);
    EXPECT_TRUE(logs_.empty());

    EXPECT_EQ(files().fullPathForFilename("nothing.png"), "");
    ASSERT_EQ(logs_.size(), 1u);
    // The line lists the places tried, including search paths under the fallback root.
    EXPECT_NE(logs_[0].find(generated + "/sound/"), std::string::npos) << logs_[0];

    files().reset();
    EXPECT_TRUE(files().getFallbackRoots().empty());
}

TEST_F(FileUtilsTest, MissingFileGivesEmptyResultAndOneLineNamingIt) {
    files().setResourceRoot((dir_ / "res").string());
    files().addSearchPath("assets");
    files().addSearchPath("assets/common");

    // The three entry points signal a miss differently (empty path, empty optional, empty string);
    // wrapping them as bool lets one loop hold them to the same logging rule.
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"fullPathForFilename", [] { return files().fullPathForFilename("head.png").empty(); }},
        {"readFile", [] { return !files().readFile("head.png").has_value(); }},
        {"getStringFromFile", [] { return files().getStringFromFile("head.png").empty(); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Repeat counting outlives a single call, so without this the line for head.png could be
        // swallowed as a repeat from the previous entry.
        eng::forgetRepeatedLogs();
        logs_.clear();
        EXPECT_TRUE(call());
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find("\"head.png\""), std::string::npos) << logs_[0];
        EXPECT_NE(logs_[0].find("assets/common/"), std::string::npos) << logs_[0];
        // Asked again, the same file is counted, not written again.
        EXPECT_TRUE(call());
        EXPECT_EQ(logs_.size(), 1u);
    }

    logs_.clear();
    EXPECT_FALSE(files().isFileExist("head.png"));
    // This path has not been asked for before, so repeat counting cannot be what keeps the log
    // empty.
    EXPECT_FALSE(files().isFileExist((dir_ / "nowhere.png").string()));
    EXPECT_TRUE(logs_.empty());
}

TEST_F(FileUtilsTest, ReadFileReturnsExactBytes) {
    // The explicit length is needed because of the embedded zeros: 8 signature bytes, 2 zeros, 2
    // high bytes and 5 for " tail" make 17. Without it the string would end after 8.
    const std::string bytes("\x89PNG\r\n\x1a\n\0\0\xff\xfe tail", 17);
    put("res/pic.bin", bytes);
    put("res/empty.txt", "");
    files().setResourceRoot((dir_ / "res").string());

    EXPECT_EQ(files().readFile("pic.bin"), bytes);
    EXPECT_EQ(files().getStringFromFile("pic.bin"), bytes);
    // An empty file yields an optional holding an empty string, which differs from the empty
    // optional of a missing file.
    EXPECT_EQ(files().readFile("empty.txt"), std::string());
    EXPECT_TRUE(logs_.empty());
}

TEST_F(FileUtilsTest, WritablePathIsCreatedOnFirstUse) {
    const fs::path data = dir_ / "save" / "data";
    files().setWritablePath(data.string());
    // Setting the path touches nothing on disk; getWritablePath creates the folder, along with its
    // missing parent save.
    EXPECT_FALSE(fs::exists(data));
    EXPECT_EQ(files().getWritablePath(), data.string() + "/");
    EXPECT_TRUE(fs::is_directory(data));

    // A regular file stands where a parent folder is needed, so creation must fail. The path is
    // returned all the same, and the failure shows up in the log.
    put("blocker");
    files().setWritablePath((dir_ / "blocker" / "data").string());
    EXPECT_EQ(files().getWritablePath(), (dir_ / "blocker" / "data").string() + "/");
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_NE(logs_[0].find("blocker"), std::string::npos) << logs_[0];
}

TEST_F(FileUtilsTest, WriteFileReplacesContentAtomically) {
    // Neither pics nor new exists yet, so the first write has to create both.
    const std::string target = (dir_ / "pics" / "new" / "drawing.png").string();
    const std::string bytes("\0\1\2\xff", 4);
    ASSERT_TRUE(files().writeFile(target, "old content"));
    // The new content is 4 bytes against 11 before, so a write that did not truncate would leave a
    // visible tail.
    ASSERT_TRUE(files().writeFile(target, bytes));
    EXPECT_EQ(files().readFile(target), bytes);
    // Only the target remains: no temporary file left behind.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir_ / "pics" / "new"), fs::directory_iterator()), 1);
    EXPECT_TRUE(logs_.empty());

    // A folder that cannot exist: false, one line naming the file, nothing else touched.
    const std::string blocker = put("blocker", "keep");
    const std::string impossible = blocker + "/drawing.png";
    EXPECT_FALSE(files().writeFile(impossible, bytes));
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_NE(logs_[0].find(impossible), std::string::npos) << logs_[0];
    EXPECT_EQ(files().readFile(blocker), "keep");
}

}  // namespace
