/*
 * Puts the sound switch in front of the audio engine. Effects and loops are dropped while it is
 * off, and started loops are kept as name and effect id so that they can be stopped by name. The
 * switch, the music calls and the loop list share one singleton.
 */
#include "app/LumoSoundManager.h"

#include <cstdlib>
#include <cstring>

#include "engine/audio/AudioEngine.h"

namespace {
LumoSoundManager*& slot() {
    static LumoSoundManager* instance = nullptr;
    return instance;
}
eng::AudioEngine& audio() {
    return eng::AudioEngine::getInstance();
}
}  // namespace

LumoSoundManager* LumoSoundManager::getInstance() {
    if (!slot()) slot() = new LumoSoundManager();
    return slot();
}

void LumoSoundManager::resetForTest() {
    delete slot();
    slot() = nullptr;
}

void LumoSoundManager::onStopSound() {
    soundOn_ = false;
    audio().stopAllEffects();
    // The ids belong to effects that have just been stopped, so none may stay to be stopped by
    // name later.
    loops_.clear();
    audio().pauseMusic();
}

void LumoSoundManager::onPlaySound() {
    soundOn_ = true;
    audio().resumeMusic();
}

void LumoSoundManager::onPlayBgSound(const char* file) {
    audio().playMusic(file, true);
    if (!soundOn_) audio().stopMusic();
}

void LumoSoundManager::onStopBgSoundAD() {
    if (soundOn_) audio().pauseMusic();
}

void LumoSoundManager::onPlayBgSoundAD() {
    // Without the test, closing a video would bring back music the player had switched off.
    if (soundOn_) audio().resumeMusic();
}

void LumoSoundManager::onPlayEffect(const char* file) {
    if (soundOn_) audio().playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

void LumoSoundManager::onPreloadEffect(const char* file) {
    audio().preloadEffect(file);
}

void LumoSoundManager::onStopAllEffect() {
    audio().stopAllEffects();
}

void LumoSoundManager::onPlayLoopEffect(const char* file) {
    if (!soundOn_) return;
    loops_.emplace_back(file, audio().playEffect(file, true, 1.0f, 0.0f, 1.0f));
}

void LumoSoundManager::onStopLoopEffect(const char* file) {
    for (auto it = loops_.begin(); it != loops_.end(); ++it) {
        // Compares the text, as equal names may sit at different addresses. The id is copied out
        // before erase, which invalidates the iterator; hence the return as well.
        if (std::strcmp(it->first, file) == 0) {
            int id = it->second;
            loops_.erase(it);
            audio().stopEffect(id);
            return;
        }
    }
}

void LumoSoundManager::onRandEffect() {
    if (!soundOn_) return;
    // lrand48 is never negative, so the remainder is 0 to 4; 2, 3 and 4 play nothing.
    switch (lrand48() % 5) {
        case 0:
            onPlayEffect("mamaxiao.mp3");
            break;
        case 1:
            onPlayEffect("baobaoxiao.mp3");
            break;
        default:
            break;
    }
}
