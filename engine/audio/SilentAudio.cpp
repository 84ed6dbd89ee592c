/*
 * Moves a three-state music flag and a map of live effects in step with the calls. Files are
 * judged by their resolved path alone, and no clock runs, so even music started without looping
 * stays playing until it is paused or stopped.
 */
#include "engine/audio/SilentAudio.h"

namespace eng {

SilentAudio::SilentAudio(Resolver resolver) : AudioEngine(std::move(resolver)) {}

bool SilentAudio::doPlayMusic(const std::string& file, bool) {
    if (resolvePath(file).empty()) return false;
    musicState_ = MusicState::kPlaying;
    return true;
}

void SilentAudio::doPauseMusic() {
    if (musicState_ == MusicState::kPlaying) musicState_ = MusicState::kPaused;
}

void SilentAudio::doResumeMusic() {
    // Only paused music resumes; after a stop this does nothing.
    if (musicState_ == MusicState::kPaused) musicState_ = MusicState::kPlaying;
}

void SilentAudio::doStopMusic() {
    musicState_ = MusicState::kStopped;
}

int SilentAudio::doPlayEffect(const std::string& file, bool, float, float, float) {
    std::string path = resolvePath(file);
    if (path.empty()) return 0;
    // Ids count up from 1 and are not reused, so a stale id cannot reach a newer effect.
    const int id = nextEffectId_++;
    liveEffects_.emplace(id, std::move(path));
    return id;
}

void SilentAudio::doUnloadEffect(const std::string& file) {
    // A real backend cannot keep playing samples it has freed.
    const std::string path = resolvePath(file);
    std::erase_if(liveEffects_, [&](const auto& entry) { return entry.second == path; });
}

}  // namespace eng
