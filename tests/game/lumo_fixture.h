// A fresh engine and fresh game singletons for every test: assets from the repo with the
// build's placeholders behind them, a settings store in a temp folder, silent audio and a
// recording Java bridge that knows every method the game calls.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/LumoApplication.h"
#include "engine/audio/SilentAudio.h"
#include "engine/io/FileUtils.h"
#include "engine/io/SettingsStore.h"
#include "engine/layout/LayoutReader.h"
#include "engine/platform/RecordingJavaBridge.h"
#include "engine/platform/Trace.h"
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
        eng::Trace::getInstance().open((dir_ / "trace.jsonl").string());
    }

    void TearDown() override {
        eng::Trace::getInstance().close();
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

    /// The trace events named `ev` so far (e.g. "sound" with its "file"), oldest first.
    std::vector<nlohmann::json> traced(const std::string& ev) const {
        std::vector<nlohmann::json> events;
        std::ifstream in(dir_ / "trace.jsonl");
        for (std::string line; std::getline(in, line);) {
            nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
            if (!event.is_discarded() && event.value("ev", "") == ev) events.push_back(event);
        }
        return events;
    }
    /// The files of the sound effects started so far, oldest first.
    std::vector<std::string> soundsPlayed() const {
        std::vector<std::string> files;
        for (const nlohmann::json& event : traced("sound"))
            files.push_back(event.value("file", ""));
        return files;
    }

    eng::Director* director_ = nullptr;
    eng::SilentAudio* audio_ = nullptr;           // owned by the audio engine slot
    eng::RecordingJavaBridge* bridge_ = nullptr;  // owned by the bridge slot
    std::filesystem::path dir_;
};

}  // namespace lumo::test
