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

#include "engine/audio/SilentAudio.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/Touch.h"
#include "engine/io/FileUtils.h"
#include "engine/io/SettingsStore.h"
#include "engine/layout/LayoutReader.h"
#include "engine/platform/RecordingJavaBridge.h"
#include "engine/platform/Trace.h"
#include "engine/scene/Director.h"
#include "framework/LumoBaseView.h"
#include "tests/game/game_setup.h"

namespace lumo::test {

/// A view that claims every touch and counts the ones it began with: as a screen on the main
/// layer it shows which touches got past the layers above it. `Base` is LumoBaseView (a screen,
/// scene-graph priority) or LumoUIView (a modal popup, fixed priority).
template <typename Base>
class Claiming : public Base {
public:
    static Claiming* create() { return eng::makeAutoreleased<Claiming>(); }
    bool onTouchBegan(eng::Touch*, eng::Event*) override {
        ++began;
        return true;
    }
    int began = 0;
};
using ClaimingScreen = Claiming<LumoBaseView>;

class LumoTest : public ::testing::Test {
protected:
    void SetUp() override {
        restartGame();
        director_ = makeDirector();
        useGameFiles();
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
        restartGame();
        eng::SettingsStore::resetInstance(storePath() + ".after");
        eng::JavaBridge::install(nullptr);
        eng::AudioEngine::install(nullptr);
        eng::FileUtils::getInstance().reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string storePath() const { return (dir_ / "settings.db").string(); }

    /// Starts the game as the host does: start-up hook, then launch.
    void launch() { ASSERT_TRUE(launchGame()); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            director_->step(1.0f / 60);
    }
    // ---- touches: finger 1 in world coordinates, as the runner's tap-node and drag play them --
    void touch(eng::TouchPhase phase, eng::Vec2 at, int finger = 1) {
        director_->getEventDispatcher()->dispatchTouch(phase, finger, at);
    }
    /// Down and up at `at`, in the same frame.
    void tap(eng::Vec2 at) {
        touch(eng::TouchPhase::Began, at);
        touch(eng::TouchPhase::Ended, at);
    }
    /// A tap on the middle of `node`'s box.
    void tap(eng::Node* node) { tap(centre(node)); }
    /// Down at `from`, moved halfway and then to `to`, up at `to`, in the same frame.
    void drag(eng::Vec2 from, eng::Vec2 to) {
        touch(eng::TouchPhase::Began, from);
        touch(eng::TouchPhase::Moved, (from + to) * 0.5f);
        touch(eng::TouchPhase::Moved, to);
        touch(eng::TouchPhase::Ended, to);
    }
    /// A drag from the middle of `node`'s box.
    void drag(eng::Node* from, eng::Vec2 to) { drag(centre(from), to); }
    /// The middle of `node`'s bounding box, in world coordinates.
    static eng::Vec2 centre(eng::Node* node) {
        const eng::Rect box = node->getBoundingBox();
        return node->getParent()->toWorldSpace({box.getMidX(), box.getMidY()});
    }
    /// `node`'s bounding box in world coordinates (for a parent that neither turns nor flips).
    static eng::Rect worldBox(eng::Node* node) {
        const eng::Rect box = node->getBoundingBox();
        const eng::Vec2 low = node->getParent()->toWorldSpace({box.getMinX(), box.getMinY()});
        const eng::Vec2 high = node->getParent()->toWorldSpace({box.getMaxX(), box.getMaxY()});
        return {low.x, low.y, high.x - low.x, high.y - low.y};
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
