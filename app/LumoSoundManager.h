// The game's only way to play audio: music and effects over eng::AudioEngine, a sound on/off
// switch and the list of loops it started. A singleton made on first use, kept for the run.
#pragma once

#include <utility>
#include <vector>

class LumoSoundManager {
public:
    /// The singleton. Main thread only, except onPlayBgSoundAD (see LumoSDKManager).
    static LumoSoundManager* getInstance();
    /// Tests only: sound on again and the loop list emptied.
    static void resetForTest();

    // ---- switch ----------------------------------------------------------------------------
    /// Sound off: stops every effect, forgets the loops, pauses the music.
    void onStopSound();
    /// Sound on: resumes the music; loops stopped by onStopSound stay stopped.
    void onPlaySound();
    bool isSoundOn() const { return soundOn_; }

    // ---- music -----------------------------------------------------------------------------
    /// Plays `file` as looping music; with sound off it is stopped again at once.
    void onPlayBgSound(const char* file);
    /// Pause / resume the music around a rewarded video, only while sound is on.
    void onStopBgSoundAD();
    void onPlayBgSoundAD();

    // ---- effects ---------------------------------------------------------------------------
    /// Plays `file` once (pitch 1, pan 0, gain 1) when sound is on.
    void onPlayEffect(const char* file);
    void onPreloadEffect(const char* file);
    /// Stops every effect, loops included; the loop list stays as it is.
    void onStopAllEffect();
    /// Plays `file` looping when sound is on and remembers it under `file` (not copied: callers
    /// pass string literals).
    void onPlayLoopEffect(const char* file);
    /// Stops the first remembered loop named `file` and forgets it; later ones stay.
    void onStopLoopEffect(const char* file);
    /// With sound on: one in five draws laughs like the mother, one in five like the baby.
    void onRandEffect();

    /// The loops remembered, oldest first: (name, effect id).
    const std::vector<std::pair<const char*, int>>& getLoopEffects() const { return loops_; }

private:
    LumoSoundManager() = default;
    bool soundOn_ = true;
    std::vector<std::pair<const char*, int>> loops_;
};
