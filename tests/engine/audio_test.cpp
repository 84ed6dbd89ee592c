/*
 * Checks the audio engine at three levels: the silent backend, the argument and trace handling
 * shared by the backends, and the SDL_mixer backend running on SDL's dummy driver, then the
 * limiter's sample arithmetic by itself. Most engine tests follow one path: a trace is opened into
 * a temporary file, calls are made on a backend, and the events read back are compared with an
 * exact list. State queries by effect id check what the trace does not show. The trace, the
 * installed engine, the environment and SDL's audio subsystem are shared by the whole process, so
 * a trace must be open before the calls it should record, and each test puts back what it changed.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/Limiter.h"
#include "engine/audio/SdlMixerAudio.h"
#include "engine/audio/SilentAudio.h"
#include "engine/base/Log.h"
#include "engine/platform/Trace.h"
#include "log_capture.h"
#include "tests/support/quiet_audio.h"

namespace eng {
namespace {

using nlohmann::json;

using test::LogCapture;
using test::QuietAudio;

std::string tempPath(const std::string& name) {
    // The process id keeps test processes that run at the same time from overwriting each other's
    // files.
    return testing::TempDir() + "audio_test_" + std::to_string(getpid()) + "_" + name;
}

// Traces into a file of its own and reads the events back as "ev[action](file)".
class TraceCapture {
public:
    // The trace is a process-wide singleton, so only one capture can be alive at a time. Tests
    // that loop over cases create one inside the loop body to start each case with an empty list.
    TraceCapture() : path_(tempPath("trace.jsonl")) { Trace::getInstance().open(path_); }
    ~TraceCapture() {
        // Closed before the file is removed, so that the singleton does not go on writing to a
        // deleted file.
        Trace::getInstance().close();
        std::remove(path_.c_str());
    }
    // Reads the file while the trace is still open, so it relies on each record having reached the
    // file by the time the traced call returns. Every call parses from the start and returns all
    // events so far.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);) {
            const json record = json::parse(line);
            std::string e = record["ev"];
            // Both parts are optional: a record with only "ev" gives "stop-effects", while one
            // with an action and a file gives "loop[start](l.wav)".
            if (record.contains("action")) e += "[" + record["action"].get<std::string>() + "]";
            if (record.contains("file")) e += "(" + record["file"].get<std::string>() + ")";
            out.push_back(e);
        }
        return out;
    }

private:
    std::string path_;
};

using Events = std::vector<std::string>;

// ---- silent backend ------------------------------------------------------------------------

// Files named "missing..." do not exist.
std::string fakeResolver(const std::string& name) {
    // The search is anchored at position 0, so only a prefix counts: "missing.ogg" resolves to
    // nothing, "a.wav" to "/assets/a.wav".
    return name.rfind("missing", 0) == 0 ? std::string() : "/assets/" + name;
}

// Runs steps such as "loop a.wav" or "stop 1" (1 = the id returned by the second play).
std::vector<int> runSteps(AudioEngine& audio, const std::vector<std::string>& steps) {
    // Each play or loop step adds an entry, even the 0 of an effect that did not start, so the
    // number in "stop 1" counts play steps and not successful starts.
    std::vector<int> ids;
    for (const std::string& step : steps) {
        std::istringstream words(step);
        std::string verb, arg;
        words >> verb >> arg;
        if (verb == "play") {
            ids.push_back(audio.playEffect(arg));
        } else if (verb == "loop") {
            ids.push_back(audio.playEffect(arg, true));
        } else if (verb == "stop") {
            // A number with no play step before it throws out of at(), which fails the test
            // instead of stopping some other effect.
            audio.stopEffect(ids.at(std::stoul(arg)));
        } else if (verb == "stop-all") {
            audio.stopAllEffects();
        } else if (verb == "unload") {
            audio.unloadEffect(arg);
        } else if (verb == "music") {
            audio.playMusic(arg);
        } else if (verb == "pause") {
            audio.pauseMusic();
        } else if (verb == "resume") {
            audio.resumeMusic();
        } else if (verb == "stop-music") {
            audio.stopMusic();
        } else {
            // A misspelt verb fails the test, but the remaining steps still run.
            ADD_FAILURE() << "unknown step " << step;
        }
    }
    return ids;
}

TEST(SilentAudioTest, CallSequencesGiveTheirTraceAndState) {
    using State = SilentAudio::MusicState;
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        // Events carry the name as the caller gave it, not the resolved path: "a.wav" and never
        // "/assets/a.wav".
        Events trace;
        State music;
        std::vector<bool> live;  // per play step, at the end
    };
    const std::vector<Case> cases = {
        {"one-shot", {"play a.wav"}, {"sound(a.wav)"}, State::kStopped, {true}},
        {"a stopped one-shot leaves no trace",
         {"play a.wav", "stop 0"},
         {"sound(a.wav)"},
         State::kStopped,
         {false}},
        {"a loop stops once",
         {"loop l.wav", "stop 0", "stop 0"},
         {"loop[start](l.wav)", "loop[stop](l.wav)"},
         State::kStopped,
         {false}},
        {"stop all ends loops without a loop stop",
         {"loop l.wav", "play a.wav", "stop-all", "stop 0"},
         {"loop[start](l.wav)", "sound(a.wav)", "stop-effects"},
         State::kStopped,
         {false, false}},
        {"unload ends only the loops of its file",
         {"loop l.wav", "loop k.wav", "unload l.wav", "stop 0"},
         {"loop[start](l.wav)", "loop[start](k.wav)"},
         State::kStopped,
         {false, true}},
        {"missing effects do not start",
         {"play missing.wav", "loop missing.wav", "stop 1"},
         {},
         State::kStopped,
         {false, false}},
        {"music calls name the current music",
         {"music m.ogg", "pause", "resume", "stop-music", "pause"},
         {"music[play](m.ogg)", "music[pause](m.ogg)", "music[resume](m.ogg)", "music[stop](m.ogg)",
          "music[pause]()"},
         State::kStopped,
         {}},
        {"paused music",
         {"music m.ogg", "pause"},
         {"music[play](m.ogg)", "music[pause](m.ogg)"},
         State::kPaused,
         {}},
        {"resume without paused music does nothing",
         {"resume"},
         {"music[resume]()"},
         State::kStopped,
         {}},
        {"new music replaces paused music",
         {"music m.ogg", "pause", "music n.ogg"},
         {"music[play](m.ogg)", "music[pause](m.ogg)", "music[play](n.ogg)"},
         State::kPlaying,
         {}},
        {"missing music keeps the current one",
         {"music m.ogg", "music missing.ogg", "stop-music"},
         {"music[play](m.ogg)", "music[play](missing.ogg)", "music[stop](m.ogg)"},
         State::kStopped,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        // A fresh engine for each case makes ids and music state start over, so no case depends on
        // the ones before it.
        SilentAudio audio(fakeResolver);
        const std::vector<int> ids = runSteps(audio, c.steps);
        EXPECT_EQ(trace.events(), c.trace);
        EXPECT_EQ(audio.getMusicState(), c.music);
        // Paused music does not count as playing; only kPlaying does.
        EXPECT_EQ(audio.isMusicPlaying(), c.music == State::kPlaying);
        // Must be an assertion that ends the test, because the loop below uses one index for both
        // vectors.
        ASSERT_EQ(ids.size(), c.live.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(audio.isEffectPlaying(ids[i]), c.live[i]) << "play step " << i;
        }
    }
}

// A failed start does not use up an id: the calls give 1, 0 and then 2.
TEST(SilentAudioTest, EffectIdsCountUpFromOneAndZeroMeansNotStarted) {
    SilentAudio audio(fakeResolver);
    EXPECT_EQ(audio.playEffect("a.wav"), 1);
    EXPECT_EQ(audio.playEffect("missing.wav"), 0);
    EXPECT_EQ(audio.playEffect("b.wav", true), 2);
    EXPECT_FALSE(audio.isEffectPlaying(0));
}

// Records what reaches the hooks.
class ProbeAudio final : public QuietAudio {
public:
    float pitch = 0, pan = 0, gain = 0;
    // Stands in for the backend's answer to a stop request, which decides whether the base class
    // traces the end of a loop.
    bool stopFindsLiveEffect = true;

protected:
    int doPlayEffect(const std::string&, bool, float pitch_, float pan_, float gain_) override {
        pitch = pitch_;
        pan = pan_;
        gain = gain_;
        // A nonzero id, so that the base class treats the effect as started.
        return 1;
    }
    bool doStopEffect(int) override { return stopFindsLiveEffect; }
};

// Shows that the base class cleans the values before a backend sees them. Pitch falls back to 1
// when it is zero, negative or NaN; pan is clamped to -1..1 and gain to 0..1, with NaN becoming 0
// and 1 respectively. For example, (-2, 3, 7) arrives as (1, 1, 1).
TEST(AudioEngineTest, BackendsGetPitchPanAndGainInRange) {
    const float nan = std::nanf("");
    struct Case {
        float pitch, pan, gain;
        float wantPitch, wantPan, wantGain;
    };
    const std::vector<Case> cases = {
        {1.5f, -0.25f, 0.5f, 1.5f, -0.25f, 0.5f},
        {0.0f, -3.0f, -1.0f, 1.0f, -1.0f, 0.0f},
        {-2.0f, 3.0f, 7.0f, 1.0f, 1.0f, 1.0f},
        {nan, nan, nan, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.pan << " " << c.gain);
        ProbeAudio audio;
        audio.playEffect("a.wav", false, c.pitch, c.pan, c.gain);
        EXPECT_EQ(audio.pitch, c.wantPitch);
        EXPECT_EQ(audio.pan, c.wantPan);
        EXPECT_EQ(audio.gain, c.wantGain);
    }
}

TEST(AudioEngineTest, LoopStopIsTracedOnlyWhenTheBackendStoppedALiveLoop) {
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live);
        TraceCapture trace;
        ProbeAudio audio;
        audio.stopFindsLiveEffect = live;
        // The loop is started and stopped in one expression; the id from the play call goes
        // straight into the stop call.
        audio.stopEffect(audio.playEffect("l.wav", true));
        Events want = {"loop[start](l.wav)"};
        if (live) want.push_back("loop[stop](l.wav)");
        EXPECT_EQ(trace.events(), want);
    }
}

TEST(AudioEngineTest, InstalledBackendIsSilentUntilReplaced) {
    EXPECT_NE(dynamic_cast<SilentAudio*>(&AudioEngine::getInstance()), nullptr);

    auto probe = std::make_unique<ProbeAudio>();
    // Taken before the move, since the unique_ptr is null afterwards and the engine owns the
    // probe.
    AudioEngine* const installed = probe.get();
    AudioEngine::install(std::move(probe));
    EXPECT_EQ(&AudioEngine::getInstance(), installed);

    // Installing null brings the silent backend back, which also leaves the global engine as this
    // test found it.
    AudioEngine::install(nullptr);
    EXPECT_NE(dynamic_cast<SilentAudio*>(&AudioEngine::getInstance()), nullptr);
}

// ---- SDL_mixer backend ---------------------------------------------------------------------

void put16(std::ofstream& out, uint16_t v) {
    // Low byte first, as WAV files require: 0x1234 is written as 34 12.
    const char bytes[] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    out.write(bytes, 2);
}
void put32(std::ofstream& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xffff));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// 0.1 s of an 8-bit mono 8 kHz square wave.
void writeWav(const std::string& path) {
    constexpr uint32_t kRate = 8000, kSamples = kRate / 10;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, plus 800 samples of one byte each.
    put32(out, 36 + kSamples);
    out.write("WAVEfmt ", 8);
    // Length of the format chunk's body, the six fields that follow.
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kRate);
    put32(out, kRate);  // bytes per second
    put16(out, 1);      // block align
    put16(out, 8);      // bits per sample
    out.write("data", 4);
    put32(out, kSamples);
    // The level flips every 20 samples, so a full wave takes 40 samples, or 200 Hz. 8-bit WAV
    // samples are unsigned around 128, which makes 160 and 96 equal steps above and below silence.
    for (uint32_t i = 0; i < kSamples; ++i)
        out.put(static_cast<char>((i / 20) % 2 ? 96 : 160));
}

class SdlMixerAudioTest : public testing::Test {
protected:
    void SetUp() override {
        // Without it SDL picks ALSA, which has no device on headless machines.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        wav_ = tempPath("beep.wav");
        writeWav(wav_);
    }
    void TearDown() override {
        // One test deletes the file itself; the result is ignored, so a second removal does no
        // harm.
        std::remove(wav_.c_str());
        unsetenv("SDL_AUDIODRIVER");
    }

    static SdlMixerAudio& sdl(const std::unique_ptr<AudioEngine>& audio) {
        // The reference cast throws if the engine is of another type, so a wrong backend cannot go
        // unnoticed.
        return dynamic_cast<SdlMixerAudio&>(*audio);
    }

    std::string wav_;
};

TEST_F(SdlMixerAudioTest, StopsByIdAndIgnoresAnIdWhoseChannelWasReused) {
    std::unique_ptr<AudioEngine> audio = SdlMixerAudio::create();
    ASSERT_NE(audio, nullptr);
    TraceCapture trace;

    // Filling every channel makes the next effect reuse the one channel that is freed.
    std::vector<int> ids;
    // Loops do not end by themselves, so all 32 channels stay taken until a stop.
    for (int i = 0; i < 32; ++i) {
        ids.push_back(audio->playEffect(wav_, true));
        ASSERT_GT(ids.back(), 0);
    }
    {
        LogCapture log;
        // With no channel free, the effect must be refused with 0 and one log line, not take over
        // a channel in use.
        EXPECT_EQ(audio->playEffect(wav_, true), 0);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    const int old = ids[5];
    audio->stopEffect(old);
    EXPECT_FALSE(sdl(audio).isEffectPlaying(old));
    const int reused = audio->playEffect(wav_, true);
    ASSERT_GT(reused, 0);
    EXPECT_NE(reused, old);

    // The old id's channel now belongs to the new loop. A stop that looked at the channel alone
    // would silence it.
    audio->stopEffect(old);
    EXPECT_TRUE(sdl(audio).isEffectPlaying(reused));
    audio->stopEffect(reused);
    EXPECT_FALSE(sdl(audio).isEffectPlaying(reused));
    EXPECT_TRUE(sdl(audio).isEffectPlaying(ids[6]));

    audio->stopAllEffects();
    EXPECT_FALSE(sdl(audio).isEffectPlaying(ids[6]));
    EXPECT_GT(audio->playEffect(wav_), 0);

    const std::string loop = "loop[start](" + wav_ + ")";
    // The refused 33rd loop and the second stop of the old id add nothing, so 32 starts are
    // followed by exactly five more events.
    Events want(32, loop);
    want.push_back("loop[stop](" + wav_ + ")");
    want.push_back(loop);
    want.push_back("loop[stop](" + wav_ + ")");
    want.push_back("stop-effects");
    want.push_back("sound(" + wav_ + ")");
    EXPECT_EQ(trace.events(), want);
}

TEST_F(SdlMixerAudioTest, PreloadKeepsTheSampleUntilUnloaded) {
    std::unique_ptr<AudioEngine> audio = SdlMixerAudio::create();
    ASSERT_NE(audio, nullptr);
    audio->preloadEffect(wav_);
    // With the file gone, the play below can succeed only from the sample held in memory.
    std::remove(wav_.c_str());

    const int id = audio->playEffect(wav_, true);
    EXPECT_GT(id, 0);
    // Unloading also ends the loop still using the sample. The next play has to go back to the
    // file, which no longer exists, and so returns 0.
    audio->unloadEffect(wav_);
    EXPECT_FALSE(sdl(audio).isEffectPlaying(id));
    LogCapture log;
    EXPECT_EQ(audio->playEffect(wav_), 0);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(SdlMixerAudioTest, BadFilesDoNotStartAndLogOneLineNamingTheFile) {
    const std::string garbage = tempPath("garbage.wav");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // anything loads it.
    std::ofstream(garbage) << "not a sound at all";
    std::unique_ptr<AudioEngine> audio = SdlMixerAudio::create(
        [](const std::string& name) { return name == "unknown.wav" ? std::string() : name; });
    ASSERT_NE(audio, nullptr);
    TraceCapture trace;

    Events musicCalls;
    for (const std::string& file : {tempPath("absent.wav"), garbage, std::string("unknown.wav")}) {
        SCOPED_TRACE(file);
        for (const bool music : {false, true}) {
            // A new capture for each attempt, so the count of one applies to each call separately.
            LogCapture log;
            if (music) {
                audio->playMusic(file);
                EXPECT_FALSE(audio->isMusicPlaying());
            } else {
                EXPECT_EQ(audio->playEffect(file), 0);
            }
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_NE(log.lines[0].find(file), std::string::npos) << log.lines[0];
        }
        musicCalls.push_back("music[play](" + file + ")");
    }
    // Music calls are traced whether or not the file plays; effects only when they start.
    EXPECT_EQ(trace.events(), musicCalls);
    std::remove(garbage.c_str());
}

TEST_F(SdlMixerAudioTest, MusicPlaysPausesResumesAndStops) {
    std::unique_ptr<AudioEngine> audio = SdlMixerAudio::create();
    ASSERT_NE(audio, nullptr);
    EXPECT_FALSE(audio->isMusicPlaying());

    audio->playMusic(wav_);
    EXPECT_TRUE(audio->isMusicPlaying());
    audio->pauseMusic();
    EXPECT_FALSE(audio->isMusicPlaying());
    audio->resumeMusic();
    EXPECT_TRUE(audio->isMusicPlaying());
    {
        LogCapture log;
        // A track that cannot be loaded leaves the current one playing.
        audio->playMusic(tempPath("absent.ogg"));
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(audio->isMusicPlaying());
    }
    audio->stopMusic();
    EXPECT_FALSE(audio->isMusicPlaying());
    // Resume acts on paused music only; after a stop there is nothing to bring back.
    audio->resumeMusic();
    EXPECT_FALSE(audio->isMusicPlaying());
}

TEST_F(SdlMixerAudioTest, QuitsSdlAudioOnlyWhenItStartedIt) {
    // SDL counts subsystem starts, so a start left over from an earlier test would make the checks
    // below meaningless.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    {
        std::unique_ptr<AudioEngine> audio = SdlMixerAudio::create();
        ASSERT_NE(audio, nullptr);
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

    // Here the test holds its own start of the subsystem. Creating and at once destroying an
    // engine must leave that one in place.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    SdlMixerAudio::create().reset();
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    // Gives up the test's own start, so that later tests find the subsystem down again.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST_F(SdlMixerAudioTest, CreateFailsWithOneLogLineWhenNoDeviceCanOpen) {
    {
        std::unique_ptr<AudioEngine> first = SdlMixerAudio::create();
        ASSERT_NE(first, nullptr);
        LogCapture log;
        // A second engine is refused while the first is still alive.
        EXPECT_EQ(SdlMixerAudio::create(), nullptr);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    // SDL cannot start audio with an unknown driver name. TearDown unsets the variable again.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    LogCapture log;
    EXPECT_EQ(SdlMixerAudio::create(), nullptr);
    EXPECT_EQ(log.lines.size(), 1u);
    // A failed creation must also undo whatever part of the SDL start it had made.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// The same one-shot started again a moment later is the one already sounding; loops and later
// starts are effects of their own.
TEST_F(SdlMixerAudioTest, TheSameOneShotStartedAgainAtOncePlaysOnce) {
    std::unique_ptr<AudioEngine> audio = SdlMixerAudio::create();
    ASSERT_NE(audio, nullptr);
    TraceCapture trace;
    const int first = audio->playEffect(wav_);
    ASSERT_GT(first, 0);
    EXPECT_EQ(audio->playEffect(wav_), first);
    EXPECT_EQ(audio->playEffect(wav_), first);
    const int loop = audio->playEffect(wav_, true);
    EXPECT_NE(loop, first);
    EXPECT_NE(audio->playEffect(wav_, true), loop);  // two loops are two
    // Shorter than the 100 ms sound, so what makes the next start a new effect is the time since
    // the first start, not the first one having ended.
    SDL_Delay(60);
    const int later = audio->playEffect(wav_);
    EXPECT_GT(later, 0);
    EXPECT_NE(later, first);
    // The game's trace still shows every start it asked for.
    const std::string sound = "sound(" + wav_ + ")", looped = "loop[start](" + wav_ + ")";
    // Six calls give six events although only four effects were started: the first one-shot, two
    // loops and the later one-shot.
    EXPECT_EQ(trace.events(), (Events{sound, sound, sound, looped, looped, sound}));
}

TEST(LimiterTest, NothingLeavesAboveTheCeilingAndQuietSoundPassesUntouched) {
    struct Case {
        const char* what;
        float level;   // of a 441 Hz tone, stereo
        bool limited;  // whether the gain must fall
    };
    for (const Case c : {Case{"quiet", 0.5f, false}, Case{"just under", 0.89f, false},
                         Case{"loud", 1.6f, true}, Case{"very loud", 9.0f, true}}) {
        SCOPED_TRACE(c.what);
        // The limiter carries its gain from block to block, so each level needs a new one.
        Limiter limiter(0.891f, 44100);
        std::vector<float> buffer(2 * 1024);
        float loudest = 0;
        for (int block = 0; block < 8; ++block) {
            for (int f = 0; f < 1024; ++f) {
                // The sample number runs on across blocks, so the tone has no jump at a block
                // edge. At 441 Hz a cycle is 100 samples, and each block of 1024 frames holds
                // about ten.
                const float s =
                    c.level * std::sin(2 * float(M_PI) * 441 * (block * 1024 + f) / 44100);
                buffer[2 * f] = buffer[2 * f + 1] = s;
            }
            // process() works in place, so the input is copied for the comparison below.
            const std::vector<float> in = buffer;
            limiter.process(buffer.data(), 1024, 2);
            for (std::size_t i = 0; i < buffer.size(); ++i) {
                loudest = std::max(loudest, std::fabs(buffer[i]));
                if (!c.limited) {
                    // Exact equality: below the ceiling the gain must be exactly 1. An assertion
                    // stops at the first difference instead of reporting thousands.
                    ASSERT_EQ(buffer[i], in[i]);
                }
            }
        }
        EXPECT_LE(loudest, 0.891f);
        if (c.limited) {
            EXPECT_LT(limiter.gain(), 1.0f);
            // Without this bound, a limiter that output silence would pass the ceiling check.
            EXPECT_GT(loudest, 0.8f) << "limited, not silenced";
        }
    }

    // After a burst, the gain rises back to 1 within a second, without jumping.
    Limiter limiter(0.891f, 44100);
    // The burst of 4.0 needs a gain of about 0.22 to stay under the ceiling; the quiet blocks at
    // 0.1 need no reduction and let it recover.
    std::vector<float> burst(2 * 1024, 4.0f), quiet(2 * 1024, 0.1f);
    limiter.process(burst.data(), 1024, 2);
    float previous = limiter.gain();
    // 43 blocks of 1024 frames are 44032 frames, just under one second at 44100 Hz.
    for (int block = 0; block < 43; ++block) {
        limiter.process(quiet.data(), 1024, 2);
        // The gain may rise by at most a full 0 to 1 in 0.25 s, which is 1024 / 11025 or about
        // 0.093 per block, with 0.1 % left for rounding. From 0.22 that takes at least nine
        // blocks.
        EXPECT_LE(limiter.gain() - previous, 1.001f * 1024.0f / (0.25f * 44100));
        previous = limiter.gain();
    }
    // Must reach exactly 1, not merely come close, or quiet sound after a burst would no longer
    // pass unchanged.
    EXPECT_EQ(limiter.gain(), 1.0f);
}

}  // namespace
}  // namespace eng
