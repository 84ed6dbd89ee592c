// The engine's audio: music and sound effects behind one interface, so the game does not know
// which backend plays. The host installs one backend process-wide; the default is silent.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace eng {

class AudioEngine {
public:
    /// Maps a file name as the game writes it to a path the backend can open; an empty result
    /// means the file does not exist.
    using Resolver = std::function<std::string(const std::string&)>;

    virtual ~AudioEngine();

    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // ---- process-wide backend ---------------------------------------------------------------
    /// The installed backend; a silent one until the host installs another. Main thread only.
    static AudioEngine& getInstance();
    /// Replaces (and destroys) the installed backend; null restores the silent one. A host using
    /// the SDL_mixer backend installs null before it shuts SDL down. Main thread only.
    static void install(std::unique_ptr<AudioEngine> engine);

    // ---- music -----------------------------------------------------------------------------
    // One music at a time. Every call traces `music` {action, file}; pause, resume and stop name
    // the music that is current (empty when there is none). Main thread only.

    /// Starts `file`, replacing the current music; `loop` repeats it forever, otherwise it plays
    /// once. A file that cannot be played leaves the current music as it was (the backend logs).
    void playMusic(const std::string& file, bool loop = true);
    /// Pauses the music; nothing happens when none plays.
    void pauseMusic();
    /// Resumes paused music; nothing happens when none is paused.
    void resumeMusic();
    /// Stops the music; it is no longer current.
    void stopMusic();
    /// Whether music is audible now: started, not paused, not stopped, not finished.
    bool isMusicPlaying() const;

    // ---- effects ---------------------------------------------------------------------------
    // Main thread only.

    /// Starts `file` once, or forever when `loop`. `pitch` is a speed factor (1 = as recorded;
    /// zero, negative or NaN means 1; backends may ignore it). `pan` goes from -1 (left) to 1
    /// (right) and `gain` from 0 to 1; values outside are clamped, NaN means the default.
    /// Returns an id (> 0) for stopEffect, or 0 when the effect could not start. Traces `sound`
    /// {file} for a one-shot, `loop` {file, action: "start"} for a loop, nothing when it did not
    /// start.
    int playEffect(const std::string& file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                   float gain = 1.0f);
    /// Stops the effect `id`; ids that finished, were stopped or are unknown are ignored.
    /// Traces `loop` {file, action: "stop"} when it stopped a live loop.
    void stopEffect(int id);
    /// Stops every effect. Traces `stop-effects`.
    void stopAllEffects();
    /// Loads `file` ahead of its first play, so that play does not wait for the disk.
    void preloadEffect(const std::string& file);
    /// Forgets the loaded `file`; effects still playing it stop (without a trace).
    void unloadEffect(const std::string& file);

protected:
    /// An empty resolver means the identity.
    explicit AudioEngine(Resolver resolver = {});

    /// The resolver given at construction applied to `file`.
    std::string resolvePath(const std::string& file) const;

    // ---- backend hooks ---------------------------------------------------------------------
    // Tracing is done by the public functions; hooks only play. They receive the file name as
    // the game wrote it and resolve it themselves. Values are already clamped.

    /// Returns whether the music started.
    virtual bool doPlayMusic(const std::string& file, bool loop) = 0;
    virtual void doPauseMusic() = 0;
    virtual void doResumeMusic() = 0;
    virtual void doStopMusic() = 0;
    virtual bool doIsMusicPlaying() const = 0;
    /// Returns the new effect's id (> 0), or 0 when it did not start.
    virtual int doPlayEffect(const std::string& file, bool loop, float pitch, float pan,
                             float gain) = 0;
    /// Returns whether a live effect was stopped.
    virtual bool doStopEffect(int id) = 0;
    virtual void doStopAllEffects() = 0;
    virtual void doPreloadEffect(const std::string& file) = 0;
    virtual void doUnloadEffect(const std::string& file) = 0;

private:
    Resolver resolver_;
    std::string currentMusic_;
    // Loops that started and were not stopped by id, so that stopping one can name its file.
    std::unordered_map<int, std::string> loops_;
};

}  // namespace eng
