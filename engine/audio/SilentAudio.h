// The audio backend of headless runs and tests: plays nothing, but keeps the state a real
// backend would have, so the game and its trace behave the same. Owned by AudioEngine::install
// (or by a test that drives it directly).
#pragma once

#include <map>
#include <string>

#include "engine/audio/AudioEngine.h"

namespace eng {

class SilentAudio final : public AudioEngine {
public:
    enum class MusicState { kStopped, kPlaying, kPaused };

    /// Files are not opened; a file whose resolved path is empty does not start.
    explicit SilentAudio(Resolver resolver = {});

    // ---- state -----------------------------------------------------------------------------
    // Main thread only.

    MusicState getMusicState() const { return musicState_; }
    /// Whether the effect `id` is live. Effects never end by themselves here: they live until
    /// stopped, stopped all, or their file is unloaded.
    bool isEffectPlaying(int id) const { return liveEffects_.count(id) != 0; }

protected:
    bool doPlayMusic(const std::string& file, bool loop) override;
    void doPauseMusic() override;
    void doResumeMusic() override;
    void doStopMusic() override;
    bool doIsMusicPlaying() const override { return musicState_ == MusicState::kPlaying; }
    int doPlayEffect(const std::string& file, bool loop, float pitch, float pan,
                     float gain) override;
    bool doStopEffect(int id) override { return liveEffects_.erase(id) != 0; }
    void doStopAllEffects() override { liveEffects_.clear(); }
    void doPreloadEffect(const std::string&) override {}
    void doUnloadEffect(const std::string& file) override;

private:
    MusicState musicState_ = MusicState::kStopped;
    int nextEffectId_ = 1;
    std::map<int, std::string> liveEffects_;  // id -> resolved path
};

}  // namespace eng
