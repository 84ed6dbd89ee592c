// An audio backend for tests that does nothing and answers as if nothing played: a test's fake
// derives from it and overrides only the hooks it records.
#pragma once

#include <string>

#include "engine/audio/AudioEngine.h"

namespace eng::test {

class QuietAudio : public AudioEngine {
protected:
    bool doPlayMusic(const std::string&, bool) override { return true; }
    void doPauseMusic() override {}
    void doResumeMusic() override {}
    void doStopMusic() override {}
    bool doIsMusicPlaying() const override { return false; }
    int doPlayEffect(const std::string&, bool, float, float, float) override { return 0; }
    bool doStopEffect(int) override { return false; }
    void doStopAllEffects() override {}
    void doPreloadEffect(const std::string&) override {}
    void doUnloadEffect(const std::string&) override {}
};

}  // namespace eng::test
