// The audio backend that really plays, through SDL2_mixer. Owned by AudioEngine::install; at
// most one exists at a time, because SDL_mixer's device and channels are process-wide.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/Limiter.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace eng {

class SdlMixerAudio final : public AudioEngine {
public:
    // ---- creation --------------------------------------------------------------------------
    /// Opens the audio device (44100 Hz, stereo, float samples) with 32 effect channels, the
    /// music a little under full volume and the effects a little further, and a limiter after
    /// the mix, so that what the device plays never reaches full scale (kLimiterCeiling).
    /// Initialises SDL's audio subsystem only when it is not initialised yet, and then quits it on
    /// destruction. Returns null, with one log line giving SDL's reason, when the device cannot be
    /// opened or another SdlMixerAudio is alive; the host then keeps the silent backend. Main
    /// thread only.
    static std::unique_ptr<AudioEngine> create(Resolver resolver = {});

    /// Stops everything, frees every sample and closes the device. Main thread only.
    ~SdlMixerAudio() override;

    /// The largest sample the device gets: -1 dBFS.
    static constexpr float kLimiterCeiling = 0.891f;

    // ---- state -----------------------------------------------------------------------------
    /// Whether the effect `id` is still sounding (false once it ended, was stopped, or its
    /// channel went to a newer effect). Main thread only.
    bool isEffectPlaying(int id) const;

protected:
    // Files that are missing or cannot be decoded give one log line naming the file.
    bool doPlayMusic(const std::string& file, bool loop) override;
    void doPauseMusic() override;
    void doResumeMusic() override;
    void doStopMusic() override;
    bool doIsMusicPlaying() const override;
    /// SDL_mixer cannot change pitch: `pitch` is ignored. The decoded sample stays cached for
    /// the next play, as by preloadEffect. A one-shot of a file that started less than 40 ms
    /// ago (a frame or two) and still plays is not started again: its id is returned, so it
    /// sounds once, not twice as loud. Loops always start.
    int doPlayEffect(const std::string& file, bool loop, float pitch, float pan,
                     float gain) override;
    bool doStopEffect(int id) override;
    void doStopAllEffects() override;
    void doPreloadEffect(const std::string& file) override;
    void doUnloadEffect(const std::string& file) override;

private:
    SdlMixerAudio(Resolver resolver, bool ownsAudioSubsystem);

    /// The cached sample of `file`, loading it if needed; null (logged) when it cannot load.
    Mix_Chunk* loadEffect(const std::string& file);
    /// The channel still playing effect `id`, or -1.
    int liveChannel(int id) const;
    void freeMusic();
    /// SDL_mixer's post-mix hook, on the audio thread: the limiter over the mixed buffer.
    static void limit(void* self, unsigned char* stream, int bytes);

    bool ownsAudioSubsystem_;
    std::unordered_map<std::string, Mix_Chunk*> effects_;  // resolved path -> sample
    // An id encodes (channel, generation); a channel's generation moves on with every effect it
    // starts, so an old id never reaches the effect that reused its channel.
    std::vector<int> generations_;
    _Mix_Music* music_ = nullptr;
    struct Start {
        int id = 0;
        unsigned long long ticks = 0;  // SDL_GetTicks64 when it started
    };
    std::unordered_map<const Mix_Chunk*, Start> recentStarts_;  // the last one-shot of each
    // Used only by the audio thread once installed (before any sound plays).
    std::unique_ptr<Limiter> limiter_;
    int limiterChannels_ = 2;
};

}  // namespace eng
