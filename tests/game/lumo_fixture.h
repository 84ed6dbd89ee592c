// A fresh engine and fresh game singletons for every test: assets from the repo with the
// build's placeholders behind them, a settings store in a temp folder, silent audio and a
// recording Java bridge that knows every method the game calls.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "app/LumoApplication.h"
#include "engine/audio/SilentAudio.h"
#include "engine/io/FileUtils.h"
#include "engine/io/LayoutReader.h"
#include "engine/io/SettingsStore.h"
#include "engine/platform/RecordingJavaBridge.h"
#include "engine/scene/Director.h"

namespace lumo::test {

class LumoTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumoResetForTest();
        eng::Director::destroyInstance();
        director_ = eng::Director::getInstance();
        director_->setWinSize({1024, 680});
        eng::FileUtils& files = eng::FileUtils::getInstance();
        files.reset();
        files.setResourceRoot(LUMO_ASSETS_DIR);
        files.addFallbackRoot(LUMO_GENERATED_ASSETS_DIR);
        for (const char* path : {"common", "sound", "particle"})
            files.addSearchPath(path);
        eng::LayoutReader::clearCache();
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("lumo_tests_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(dir_);
        eng::SettingsStore::resetInstance(storePath());
        auto audio = std::make_unique<eng::SilentAudio>();
        audio_ = audio.get();
        eng::AudioEngine::install(std::move(audio));
        auto bridge = std::make_unique<eng::RecordingJavaBridge>();
        for (const char* m :
             {"showAdmobJNI", "hideAdmobJNI", "showChartBoostJNI", "showAdmobInterstitialAdJNI",
              "showRewardVideoJNI", "showExit", "showCommon", "onCommon", "onMore"})
            bridge->addMethod(m);
        bridge_ = bridge.get();
        eng::JavaBridge::install(std::move(bridge));
    }

    void TearDown() override {
        lumoResetForTest();
        eng::Director::destroyInstance();
        eng::SettingsStore::resetInstance(storePath() + ".after");
        eng::JavaBridge::install(nullptr);
        eng::AudioEngine::install(nullptr);
        eng::FileUtils::getInstance().reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string storePath() const { return (dir_ / "settings.db").string(); }

    /// Starts the game as the host does: start-up hook, then launch.
    void launch() {
        lumoStartUp();
        ASSERT_TRUE(eng::Application::getInstance()->onLaunched());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            director_->step(1.0f / 60);
    }
    /// Calls of the Java method `name` so far.
    long calls(const std::string& name) const {
        const auto& all = bridge_->getCalls();
        return std::count_if(all.begin(), all.end(), [&](const eng::RecordingJavaBridge::Call& c) {
            return c.method == name;
        });
    }

    eng::Director* director_ = nullptr;
    eng::SilentAudio* audio_ = nullptr;           // owned by the audio engine slot
    eng::RecordingJavaBridge* bridge_ = nullptr;  // owned by the bridge slot
    std::filesystem::path dir_;
};

}  // namespace lumo::test
