/*
 * Wraps argument clean-up, bookkeeping and tracing around the backend hooks that do the playing. A
 * play request goes to its hook first, and the result decides what is remembered: the name of the
 * current music, or the file behind a started loop. Those names are kept because the later pause,
 * resume and stop calls carry no file, yet their traces must give one. A single static slot holds
 * the process-wide backend, and getInstance fills it whenever it is empty.
 */
#include "engine/audio/AudioEngine.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/audio/SilentAudio.h"
#include "engine/platform/Trace.h"

namespace eng {
namespace {

std::unique_ptr<AudioEngine>& installed() {
    static std::unique_ptr<AudioEngine> engine;
    return engine;
}

// NaN fails every comparison, so it would slip through std::clamp.
float clampOr(float value, float low, float high, float fallback) {
    return std::isnan(value) ? fallback : std::clamp(value, low, high);
}

void traceMusic(const char* action, const std::string& file) {
    Trace::getInstance().emit("music", {{"action", action}, {"file", file}});
}

}  // namespace

AudioEngine::AudioEngine(Resolver resolver) : resolver_(std::move(resolver)) {}

AudioEngine::~AudioEngine() = default;

AudioEngine& AudioEngine::getInstance() {
    auto& engine = installed();
    // Covers both the first use and the time after install(nullptr). This silent backend has no
    // resolver, so only an empty file name fails to start.
    if (!engine) engine = std::make_unique<SilentAudio>();
    return *engine;
}

void AudioEngine::install(std::unique_ptr<AudioEngine> engine) {
    // The old backend goes first: two SDL_mixer backends cannot be open at once.
    installed().reset();
    installed() = std::move(engine);
}

std::string AudioEngine::resolvePath(const std::string& file) const {
    return resolver_ ? resolver_(file) : file;
}

void AudioEngine::playMusic(const std::string& file, bool loop) {
    if (doPlayMusic(file, loop)) currentMusic_ = file;
    traceMusic("play", file);
}

void AudioEngine::pauseMusic() {
    doPauseMusic();
    traceMusic("pause", currentMusic_);
}

void AudioEngine::resumeMusic() {
    doResumeMusic();
    traceMusic("resume", currentMusic_);
}

void AudioEngine::stopMusic() {
    doStopMusic();
    // Traced before the clear below, which would otherwise leave the trace without a file name.
    traceMusic("stop", currentMusic_);
    currentMusic_.clear();
}

bool AudioEngine::isMusicPlaying() const {
    return doIsMusicPlaying();
}

int AudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan,
                            float gain) {
    // Written as a negated comparison so that NaN, which is not greater than 0, also becomes 1.
    if (!(pitch > 0.0f)) pitch = 1.0f;
    const int id = doPlayEffect(file, loop, pitch, clampOr(pan, -1.0f, 1.0f, 0.0f),
                                clampOr(gain, 0.0f, 1.0f, 1.0f));
    if (id <= 0) return 0;
    if (loop) {
        loops_[id] = file;
        Trace::getInstance().emit("loop", {{"file", file}, {"action", "start"}});
    } else {
        Trace::getInstance().emit("sound", {{"file", file}});
    }
    return id;
}

void AudioEngine::stopEffect(int id) {
    // The entry goes even when the backend reports nothing live, as for a loop that is already
    // halted. One-shots have no entry, so stopping one leaves no trace.
    const bool stopped = doStopEffect(id);
    const auto loop = loops_.find(id);
    if (loop == loops_.end()) return;
    if (stopped) Trace::getInstance().emit("loop", {{"file", loop->second}, {"action", "stop"}});
    loops_.erase(loop);
}

void AudioEngine::stopAllEffects() {
    doStopAllEffects();
    loops_.clear();
    Trace::getInstance().emit("stop-effects");
}

void AudioEngine::preloadEffect(const std::string& file) {
    doPreloadEffect(file);
}

void AudioEngine::unloadEffect(const std::string& file) {
    doUnloadEffect(file);
    std::erase_if(loops_, [&](const auto& entry) { return entry.second == file; });
}

}  // namespace eng
