#include "engine/audio/SdlMixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace eng {
namespace {

constexpr int kChannels = 32;
// The mix: the files are made to EBU R128 levels (music -23 LUFS, effects -18 LUFS at their
// loudest, true peaks under -1 dBFS); here the music and the effects are set a little below
// full volume, so that an effect over the music seldom reaches the limiter.
constexpr float kMusicVolume = 0.8f;
constexpr float kEffectVolume = 0.7f;
// The same one-shot started again this soon plays once: a screen that starts a sound three
// times in one frame, or taps landing a frame apart, would otherwise sum to three times as loud.
constexpr Uint64 kSameEffectMs = 40;
// Generations wrap before an id could overflow; an id that old is long gone.
constexpr int kMaxGeneration = (INT_MAX - kChannels) / kChannels + 1;

bool gAlive = false;

// The functions of SDL_mixer used here. On the desktop the library, and the dozen decoders and
// synthesizers it brings, is loaded when the first backend opens rather than at the start of
// every run (a headless run never plays a sound); elsewhere it is linked as usual.
// clang-format off
#define LUMO_MIXER_FUNCTIONS(X)                                                              \
    X(Init) X(Quit) X(OpenAudio) X(CloseAudio) X(AllocateChannels)                           \
    X(LoadMUS_RW) X(FreeMusic) X(PlayMusic) X(PauseMusic) X(ResumeMusic) X(PlayingMusic)        \
    X(PausedMusic) X(HaltMusic) X(LoadWAV_RW) X(FreeChunk) X(PlayChannelTimed)               \
    X(HaltChannel) X(Playing) X(Volume) X(SetPanning) X(VolumeMusic) X(QuerySpec)        \
    X(SetPostMix)
// clang-format on

struct Mixer {
#define LUMO_MIXER_FIELD(name) decltype(&Mix_##name) name = nullptr;
    LUMO_MIXER_FUNCTIONS(LUMO_MIXER_FIELD)
#undef LUMO_MIXER_FIELD
};

Mixer gMixer;

// Fills gMixer once; false (with one log line) when the library or one of its functions is
// missing.
bool loadMixer() {
    static const bool loaded = [] {
#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
        constexpr const char* kLibrary = "libSDL2_mixer-2.0.so.0";
        void* library = SDL_LoadObject(kLibrary);
        if (!library) {
            logf("audio: cannot load %s (%s); playing silent", kLibrary, SDL_GetError());
            return false;
        }
        bool all = true;
#define LUMO_MIXER_LOAD(name)                                                             \
    gMixer.name =                                                                         \
        reinterpret_cast<decltype(gMixer.name)>(SDL_LoadFunction(library, "Mix_" #name)); \
    all = all && gMixer.name;
        LUMO_MIXER_FUNCTIONS(LUMO_MIXER_LOAD)
#undef LUMO_MIXER_LOAD
        if (!all) logf("audio: %s lacks a function this game uses; playing silent", kLibrary);
        return all;
#else
#define LUMO_MIXER_LINK(name) gMixer.name = &Mix_##name;
        LUMO_MIXER_FUNCTIONS(LUMO_MIXER_LINK)
#undef LUMO_MIXER_LINK
        return true;
#endif
    }();
    return loaded;
}

const Mixer& mix() {
    return gMixer;
}

}  // namespace

std::unique_ptr<AudioEngine> SdlMixerAudio::create(Resolver resolver) {
    if (gAlive) {
        logLine("audio: an SDL_mixer backend is already open; cannot open a second one");
        return nullptr;
    }
    if (!loadMixer()) return nullptr;
    const bool ownsAudioSubsystem = SDL_WasInit(SDL_INIT_AUDIO) == 0;
    if (ownsAudioSubsystem && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logf("audio: no audio device (%s); playing silent", SDL_GetError());
        return nullptr;
    }
    // Only makes the compressed decoders ready early; WAV needs none, so failure is not fatal.
    mix().Init(MIX_INIT_OGG | MIX_INIT_MP3);
    // Float samples: SDL sums them without clipping, and the limiter after the mix brings the
    // sum under full scale (SDL converts to what the device takes).
    if (mix().OpenAudio(44100, AUDIO_F32SYS, 2, 1024) != 0) {
        logf("audio: cannot open the audio device (%s); playing silent", SDL_GetError());
        mix().Quit();
        if (ownsAudioSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    mix().AllocateChannels(kChannels);
    mix().VolumeMusic(static_cast<int>(std::lround(kMusicVolume * MIX_MAX_VOLUME)));
    auto* audio = new SdlMixerAudio(std::move(resolver), ownsAudioSubsystem);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (mix().QuerySpec(&rate, &format, &channels) == 1 && format == AUDIO_F32SYS) {
        audio->limiter_ = std::make_unique<Limiter>(kLimiterCeiling, rate);
        audio->limiterChannels_ = channels;
        mix().SetPostMix(&SdlMixerAudio::limit, audio);
    }
    return std::unique_ptr<AudioEngine>(audio);
}

void SdlMixerAudio::limit(void* self, Uint8* stream, int bytes) {
    auto* audio = static_cast<SdlMixerAudio*>(self);
    const int frames = bytes / static_cast<int>(sizeof(float)) / audio->limiterChannels_;
    audio->limiter_->process(reinterpret_cast<float*>(stream), frames, audio->limiterChannels_);
}

SdlMixerAudio::SdlMixerAudio(Resolver resolver, bool ownsAudioSubsystem)
    : AudioEngine(std::move(resolver)),
      ownsAudioSubsystem_(ownsAudioSubsystem),
      generations_(kChannels, 0) {
    gAlive = true;
}

SdlMixerAudio::~SdlMixerAudio() {
    mix().SetPostMix(nullptr, nullptr);
    mix().HaltChannel(-1);
    freeMusic();
    for (auto& [path, chunk] : effects_)
        mix().FreeChunk(chunk);
    effects_.clear();
    mix().CloseAudio();
    mix().Quit();
    if (ownsAudioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gAlive = false;
}

// ---- music ---------------------------------------------------------------------------------

bool SdlMixerAudio::doPlayMusic(const std::string& file, bool loop) {
    const std::string path = resolvePath(file);
    if (path.empty()) {
        logf("audio: music %s: file not found", file.c_str());
        return false;
    }
    std::string why;
    SDL_RWops* source = FileUtils::getInstance().openFile(path, &why);
    Mix_Music* music = source ? mix().LoadMUS_RW(source, 1) : nullptr;
    if (!music) {
        logf("audio: music %s: cannot load: %s", path.c_str(),
             source ? SDL_GetError() : why.c_str());
        return false;
    }
    freeMusic();
    if (mix().PlayMusic(music, loop ? -1 : 1) != 0) {
        logf("audio: music %s: cannot play: %s", path.c_str(), SDL_GetError());
        mix().FreeMusic(music);
        return false;
    }
    music_ = music;
    return true;
}

void SdlMixerAudio::doPauseMusic() {
    if (music_) mix().PauseMusic();
}

void SdlMixerAudio::doResumeMusic() {
    if (music_) mix().ResumeMusic();
}

void SdlMixerAudio::doStopMusic() {
    freeMusic();
}

bool SdlMixerAudio::doIsMusicPlaying() const {
    return music_ && mix().PlayingMusic() && !mix().PausedMusic();
}

void SdlMixerAudio::freeMusic() {
    if (!music_) return;
    mix().HaltMusic();
    mix().FreeMusic(music_);
    music_ = nullptr;
}

// ---- effects -------------------------------------------------------------------------------

int SdlMixerAudio::doPlayEffect(const std::string& file, bool loop, float, float pan, float gain) {
    Mix_Chunk* chunk = loadEffect(file);
    if (!chunk) return 0;
    const Uint64 now = SDL_GetTicks64();
    if (!loop) {
        // The same one-shot started a moment ago is still at its start: this start is that one.
        const auto recent = recentStarts_.find(chunk);
        if (recent != recentStarts_.end() && now - recent->second.ticks < kSameEffectMs &&
            liveChannel(recent->second.id) >= 0) {
            return recent->second.id;
        }
    }

    // The channel is picked and set up before it starts, so that its first buffer already has
    // the right volume and balance.
    int channel = 0;
    while (channel < kChannels && mix().Playing(channel))
        ++channel;
    if (channel == kChannels) {
        logf("audio: %s: all %d channels are busy; not played", file.c_str(), kChannels);
        return 0;
    }
    mix().Volume(channel, static_cast<int>(std::lround(gain * kEffectVolume * MIX_MAX_VOLUME)));
    const auto side = [](float weight) {
        return static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, weight)));
    };
    mix().SetPanning(channel, side(1.0f - pan), side(1.0f + pan));
    if (mix().PlayChannelTimed(channel, chunk, loop ? -1 : 0, -1) < 0) {
        logf("audio: %s: cannot play: %s", file.c_str(), SDL_GetError());
        return 0;
    }

    int& generation = generations_[channel];
    generation = generation >= kMaxGeneration ? 1 : generation + 1;
    const int id = (generation - 1) * kChannels + channel + 1;
    if (!loop) recentStarts_[chunk] = {id, now};
    return id;
}

bool SdlMixerAudio::doStopEffect(int id) {
    const int channel = liveChannel(id);
    if (channel < 0) return false;
    mix().HaltChannel(channel);
    return true;
}

void SdlMixerAudio::doStopAllEffects() {
    mix().HaltChannel(-1);
}

void SdlMixerAudio::doPreloadEffect(const std::string& file) {
    loadEffect(file);
}

void SdlMixerAudio::doUnloadEffect(const std::string& file) {
    const auto entry = effects_.find(resolvePath(file));
    if (entry == effects_.end()) return;
    // SDL_mixer halts the channels still playing the sample before freeing it.
    recentStarts_.erase(entry->second);
    mix().FreeChunk(entry->second);
    effects_.erase(entry);
}

bool SdlMixerAudio::isEffectPlaying(int id) const {
    return liveChannel(id) >= 0;
}

Mix_Chunk* SdlMixerAudio::loadEffect(const std::string& file) {
    std::string path = resolvePath(file);
    if (path.empty()) {
        logf("audio: %s: file not found", file.c_str());
        return nullptr;
    }
    if (const auto cached = effects_.find(path); cached != effects_.end()) return cached->second;
    std::string why;
    SDL_RWops* source = FileUtils::getInstance().openFile(path, &why);
    Mix_Chunk* chunk = source ? mix().LoadWAV_RW(source, 1) : nullptr;
    if (!chunk) {
        logf("audio: %s: cannot load: %s", path.c_str(), source ? SDL_GetError() : why.c_str());
        return nullptr;
    }
    effects_.emplace(std::move(path), chunk);
    return chunk;
}

int SdlMixerAudio::liveChannel(int id) const {
    if (id <= 0) return -1;
    const int channel = (id - 1) % kChannels;
    const int generation = (id - 1) / kChannels + 1;
    if (generations_[channel] != generation || !mix().Playing(channel)) return -1;
    return channel;
}

}  // namespace eng
