// The two rewarded-video callbacks as the JNI entry points receive them: from the ad SDK's own
// threads, several at once, while the main loop steps the director. Built in every preset; the
// tsan preset runs it under ThreadSanitizer, where any unsynchronised access fails it.
#include <gtest/gtest.h>
#include <jni.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/LumoApplication.h"
#include "app/LumoData.h"
#include "engine/actions/ActionManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Ref.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "locks/LockView.h"
#include "tests/support/quiet_audio.h"

// The entry points of android/jni/JniBridge.cpp, linked into this test. Neither looks at its
// arguments, so no VM is needed.
extern "C" JNIEXPORT void JNICALL
Java_org_lumo_engine_ADRewardVideoManager_onRewardVideoSuccess(JNIEnv*, jclass);
extern "C" JNIEXPORT void JNICALL
Java_org_lumo_engine_ADRewardVideoManager_onRewardVideoClose(JNIEnv*, jclass);

namespace {

// Every closed video resumes the music once: the resumes count the close callbacks that took
// effect, and each one checks that it runs on the main thread.
class ResumeCountingAudio final : public eng::test::QuietAudio {
public:
    explicit ResumeCountingAudio(std::thread::id mainThread) : mainThread_(mainThread) {}

    int resumes() const { return resumes_; }
    int resumesOffMain() const { return resumesOffMain_; }

protected:
    void doResumeMusic() override {
        ++resumes_;
        if (std::this_thread::get_id() != mainThread_) ++resumesOffMain_;
    }

private:
    std::thread::id mainThread_;
    int resumes_ = 0;
    int resumesOffMain_ = 0;
};

struct Case {
    const char* name;
    // False: the SDK's threads already report while the game is still making its director,
    // as an early "video ready" does on a fast device.
    bool directorBeforeCallbacks;
};
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class JniCallbackThreads : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        lumoResetForTest();
        eng::Director::destroyInstance();
        auto audio = std::make_unique<ResumeCountingAudio>(std::this_thread::get_id());
        audio_ = audio.get();
        eng::AudioEngine::install(std::move(audio));
    }
    void TearDown() override {
        badge_.reset();
        lumoResetForTest();
        eng::Director::destroyInstance();
        eng::AudioEngine::install(nullptr);
    }

    // The running scene with one lock badge on it, paused: every video-ready callback queues one
    // badge refresh on it, and a paused node keeps them queued where they can be counted.
    eng::Director* startMainLoop() {
        eng::Director* director = eng::Director::getInstance();
        eng::Scene* scene = eng::Scene::create();
        director->runWithScene(scene);
        badge_ = eng::RefPtr<LockView>(LockView::create());
        scene->addChild(badge_.get());
        badge_->pause();
        return director;
    }

    ResumeCountingAudio* audio_ = nullptr;  // owned by the audio engine slot
    eng::RefPtr<LockView> badge_;
};

TEST_P(JniCallbackThreads, EveryCallbackTakesEffectOnceOnTheMainThread) {
    constexpr int kThreads = 4, kEach = 150;
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    eng::Director* director = nullptr;
    if (GetParam().directorBeforeCallbacks) director = startMainLoop();

    std::vector<std::thread> sdkThreads;
    for (int t = 0; t < kThreads; ++t) {
        sdkThreads.emplace_back([&go, &done] {
            // Relaxed on purpose: the SDK's threads share no lock with the game's thread.
            while (!go.load(std::memory_order_relaxed))
                std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) {
                Java_org_lumo_engine_ADRewardVideoManager_onRewardVideoSuccess(nullptr, nullptr);
                Java_org_lumo_engine_ADRewardVideoManager_onRewardVideoClose(nullptr, nullptr);
            }
            done.fetch_add(1, std::memory_order_release);
        });
    }
    go.store(true, std::memory_order_relaxed);
    if (!director) director = startMainLoop();

    int frames = 0;
    while (done.load(std::memory_order_acquire) < kThreads) {
        director->step(1.0f / 60);
        ++frames;
    }
    for (std::thread& thread : sdkThreads)
        thread.join();
    // What the last callbacks queued runs in the next frames, a bounded number in each.
    do {
        director->step(1.0f / 60);
        ++frames;
    } while (director->getMainThreadQueueSize() > 0);

    EXPECT_EQ(eng::Director::getInstance(), director) << "the callbacks made a second director";
    EXPECT_EQ(director->getActionManager()->getNumberOfRunningActionsInTarget(badge_.get()),
              static_cast<std::size_t>(kThreads * kEach))
        << "video-ready callbacks that took effect, over " << frames << " frames";
    EXPECT_EQ(audio_->resumes(), kThreads * kEach) << "video-closed callbacks that took effect";
    EXPECT_EQ(audio_->resumesOffMain(), 0);
    EXPECT_TRUE(LumoData::getInstance()->getRewardVideoSuccess());
}

INSTANTIATE_TEST_SUITE_P(Start, JniCallbackThreads,
                         ::testing::Values(Case{"DirectorFirst", true},
                                           Case{"CallbacksRaceTheDirector", false}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
