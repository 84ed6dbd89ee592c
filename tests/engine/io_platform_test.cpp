/*
 * Sets a writable path, checks the folders the desktop platform derives from it, then swaps in a
 * fake platform and back; both singletons are process-wide, so the test restores them at its end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/io/FileUtils.h"
#include "engine/io/Platform.h"

namespace eng {
namespace {

// A platform as a test sets it up: its folders are whatever the test says.
class FixedPlatform final : public Platform {
public:
    std::string dataFolder() override { return "/fixed/data/"; }
    std::string picturesFolder() override { return "/fixed/pictures/"; }
    // Its own address: not null, unlike the desktop's, and comparable with `installed`.
    void* jniEnv() override { return this; }
};

TEST(PlatformTest, TheDesktopFollowsTheDataFolderUntilAnotherPlatformIsInstalled) {
    FileUtils::getInstance().setWritablePath("/tmp/lumo-platform-test/data");
    Platform& desktop = Platform::getInstance();
    EXPECT_EQ(desktop.dataFolder(), "/tmp/lumo-platform-test/data/");
    EXPECT_EQ(desktop.picturesFolder(), "/tmp/lumo-platform-test/data/pictures/");
    EXPECT_EQ(desktop.jniEnv(), nullptr);

    auto fixed = std::make_unique<FixedPlatform>();
    // Taken before the move below empties `fixed`.
    FixedPlatform* installed = fixed.get();
    Platform::install(std::move(fixed));
    EXPECT_EQ(&Platform::getInstance(), installed);
    EXPECT_EQ(Platform::getInstance().picturesFolder(), "/fixed/pictures/");
    EXPECT_EQ(Platform::getInstance().jniEnv(), installed);

    // Null brings back the very same desktop object, so the earlier reference must outlive the
    // swap.
    Platform::install(nullptr);
    EXPECT_EQ(&Platform::getInstance(), &desktop);
    FileUtils::getInstance().reset();
}

}  // namespace
}  // namespace eng
