// The generated sounds themselves, decoded as the game decodes them (SDL_mixer): the music has
// a tune, loops join without a gap or a click, every file is inside its loudness and peak band,
// and no two effects sound alike.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/asset_gen/Manifest.h"
#include "tools/asset_gen/SoundMaker.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;

class SoundsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        openAudio("dummy");
        manifest_ = new assetgen::SoundManifest(
            assetgen::loadSoundManifest(fs::path(LUMO_ASSETS_MANIFEST_DIR) / "sounds.json"));
    }
    static void TearDownTestSuite() {
        delete manifest_;
        closeAudio();
    }

    // The mixer as the game opens it, on one of SDL's drivers without a device.
    static void openAudio(const char* driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(kRate, AUDIO_F32SYS, 2, 1024), 0) << Mix_GetError();
    }
    static void closeAudio() {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // The sound as SDL_mixer decodes it for the game, mixed to mono at the device's rate.
    static std::vector<float> decode(const std::string& path) {
        const fs::path file = fs::path(LUMO_ASSETS_GENERATED_DIR) / path;
        Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
        EXPECT_NE(chunk, nullptr) << file << ": " << Mix_GetError();
        std::vector<float> mono;
        if (!chunk) return mono;
        const auto* stereo = reinterpret_cast<const float*>(chunk->abuf);
        mono.resize(chunk->alen / sizeof(float) / 2);
        for (std::size_t i = 0; i < mono.size(); ++i) {
            mono[i] = (stereo[2 * i] + stereo[2 * i + 1]) / 2;
        }
        Mix_FreeChunk(chunk);
        return mono;
    }

    static assetgen::SoundManifest* manifest_;
};
assetgen::SoundManifest* SoundsTest::manifest_ = nullptr;

void writeWav(const fs::path& file, const std::vector<float>& samples) {
    std::ofstream out(file, std::ios::binary);
    auto put = [&out](std::uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b)
            out.put(static_cast<char>((v >> (8 * b)) & 0xff));
    };
    const auto size = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4), put(36 + size, 4), out.write("WAVEfmt ", 8), put(16, 4);
    put(1, 2), put(1, 2), put(kRate, 4), put(kRate * 2, 4), put(2, 2), put(16, 2);
    out.write("data", 4), put(size, 4);
    for (float s : samples) {
        put(static_cast<std::uint16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767)), 2);
    }
}

// aubio's note tracker over a signal: (MIDI note, onset in seconds) of each note it hears.
std::vector<std::pair<int, double>> notesOf(const std::vector<float>& samples) {
    const fs::path wav =
        fs::temp_directory_path() / ("lumo-notes-" + std::to_string(getpid()) + ".wav");
    writeWav(wav, samples);
    const std::string command = "aubionotes -i '" + wav.string() + "' 2>/dev/null";
    std::vector<std::pair<int, double>> notes;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) {
            double note = 0, onset = 0, offset = 0;
            if (std::sscanf(line, "%lf %lf %lf", &note, &onset, &offset) == 3) {
                notes.emplace_back(static_cast<int>(std::lround(note)), onset);
            }
        }
        pclose(pipe);
    }
    fs::remove(wav);
    return notes;
}

TEST_F(SoundsTest, TheMusicHasATune) {
    const std::vector<float> music = decode("sound/bg.mp3");
    ASSERT_GT(music.size(), std::size_t(30 * kRate));
    const auto notes = notesOf({music.begin(), music.begin() + 30 * kRate});
    std::set<int> pitches;
    for (const auto& note : notes)
        pitches.insert(note.first);
    EXPECT_GE(pitches.size(), 8u) << "different pitches in 30 s";
    EXPECT_GE(notes.size(), 20u) << "note onsets in 30 s";
}

// A loop decodes to exactly its period (an encoder's padding would be a gap) and its end runs
// into its start as smoothly as any two samples within it.
TEST_F(SoundsTest, LoopsJoinWithoutAGapOrAClick) {
    int loops = 0;
    for (const assetgen::SoundSpec& sound : manifest_->sounds) {
        if (sound.loopSeconds <= 0) continue;
        SCOPED_TRACE(sound.path);
        ++loops;
        const std::vector<float> x = decode(sound.path);
        ASSERT_FALSE(x.empty());
        const double period = sound.loopSeconds * kRate;
        EXPECT_NEAR(double(x.size()), period, 2.0) << "samples";
        float largestStep = 0;
        for (std::size_t i = 1; i < x.size(); ++i) {
            largestStep = std::max(largestStep, std::fabs(x[i] - x[i - 1]));
        }
        EXPECT_LE(std::fabs(x.front() - x.back()), largestStep / 2) << "the join";
        // Sound on both sides of the join: neither end is a stretch of silence.
        auto rms = [&x](std::size_t from, std::size_t count) {
            double sum = 0;
            for (std::size_t i = from; i < from + count; ++i)
                sum += double(x[i]) * x[i];
            return std::sqrt(sum / double(count));
        };
        const std::size_t edge = kRate / 50;
        const double whole = rms(0, x.size());
        EXPECT_GT(rms(0, edge), whole / 200) << "the start";
        EXPECT_GT(rms(x.size() - edge, edge), whole / 200) << "the end";
    }
    EXPECT_GE(loops, 1) << "the manifest has loops";
}

// The music as the game plays it (SDL_mixer's music stream, looping): every pass is the same
// samples, one period apart, so the join is the tune going on.
TEST_F(SoundsTest, TheMusicLoopsSeamlesslyAsTheGamePlaysIt) {
    const assetgen::SoundSpec* bg = nullptr;
    for (const assetgen::SoundSpec& sound : manifest_->sounds) {
        if (sound.level == assetgen::Level::Music) bg = &sound;
    }
    ASSERT_NE(bg, nullptr);
    const auto period = static_cast<std::size_t>(std::lround(bg->loopSeconds * kRate));
    struct Capture {
        std::vector<float> mono;
        std::size_t wanted = 0;
    } capture;
    capture.wanted = period + kRate;
    // The disk driver, writing nowhere as fast as it can: the music plays through in moments.
    closeAudio();
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    openAudio("disk");
    Mix_Music* music = Mix_LoadMUS((fs::path(LUMO_ASSETS_GENERATED_DIR) / bg->path).c_str());
    ASSERT_NE(music, nullptr) << Mix_GetError();
    Mix_SetPostMix(
        [](void* self, Uint8* stream, int bytes) {
            auto* c = static_cast<Capture*>(self);
            const auto* s = reinterpret_cast<const float*>(stream);
            for (int i = 0; i + 1 < bytes / int(sizeof(float)) && c->mono.size() < c->wanted;
                 i += 2) {
                c->mono.push_back((s[i] + s[i + 1]) / 2);
            }
        },
        &capture);
    ASSERT_EQ(Mix_PlayMusic(music, -1), 0) << Mix_GetError();
    for (int wait = 0; wait < 600; ++wait) {
        SDL_LockAudio();
        const bool done = capture.mono.size() >= capture.wanted;
        SDL_UnlockAudio();
        if (done) break;
        SDL_Delay(50);
    }
    Mix_HaltMusic();
    Mix_SetPostMix(nullptr, nullptr);
    Mix_FreeMusic(music);
    closeAudio();
    openAudio("dummy");
    ASSERT_GE(capture.mono.size(), capture.wanted);
    // Where the music begins in the capture, and the second pass against the first.
    std::size_t start = 0;
    while (start < capture.mono.size() && capture.mono[start] == 0.0f)
        ++start;
    ASSERT_LT(start + period + kRate / 2, capture.mono.size());
    float apart = 0, largest = 0;
    for (std::size_t i = start; i < start + kRate / 2; ++i) {
        apart = std::max(apart, std::fabs(capture.mono[i + period] - capture.mono[i]));
        largest = std::max(largest, std::fabs(capture.mono[i]));
    }
    EXPECT_GT(largest, 0.05f) << "the music sounds at its start";
    EXPECT_LT(apart, 1e-3f) << "the second pass is the first, one period later";
}

// Music by its integrated loudness, effects by their loudest 400 ms (EBU R128, ffmpeg's
// meter); effects as peaky as a wood block may stay under their target to keep their peak
// down. No file's true peak is above -1 dBTP, nor any decoded sample.
TEST_F(SoundsTest, EveryFileIsInsideItsLoudnessAndPeakBands) {
    const assetgen::SoundMaker meter;
    for (const assetgen::SoundSpec& sound : manifest_->sounds) {
        SCOPED_TRACE(sound.path);
        const auto level = meter.measure(fs::path(LUMO_ASSETS_GENERATED_DIR) / sound.path);
        ASSERT_TRUE(level.has_value());
        EXPECT_LE(level->truePeak, -1.0);
        if (sound.level == assetgen::Level::Music) {
            EXPECT_NEAR(level->integrated, assetgen::SoundMaker::kMusicLufs, 1.0);
        } else {
            const bool peakBound = level->truePeak > assetgen::SoundMaker::kPeakCeiling - 1;
            EXPECT_LE(level->maxMomentary, assetgen::SoundMaker::kEffectLufs + 1.0);
            EXPECT_GE(level->maxMomentary,
                      assetgen::SoundMaker::kEffectLufs - (peakBound ? 8.0 : 1.0));
        }
        const std::vector<float> x = decode(sound.path);
        float peak = 0;
        for (float s : x)
            peak = std::max(peak, std::fabs(s));
        EXPECT_LT(peak, 0.891f);
    }
}

// A sound's fingerprint: its mean spectrum in third-octave bands (dB, relative to its own
// mean) and its length.
struct Fingerprint {
    std::vector<double> bands;
    double seconds = 0;
};

Fingerprint fingerprint(const std::vector<float>& x) {
    constexpr std::size_t kFrame = 2048;
    constexpr int kBands = 24;  // third octaves from 60 Hz
    std::vector<double> energy(kBands, 1e-12);
    std::vector<std::complex<double>> buffer(kFrame);
    for (std::size_t start = 0; start + kFrame <= std::max(x.size(), kFrame); start += kFrame / 2) {
        for (std::size_t i = 0; i < kFrame; ++i) {
            const double window = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / kFrame);
            buffer[i] = start + i < x.size() ? window * x[start + i] : 0.0;
        }
        // Radix-2 FFT, in place.
        for (std::size_t i = 1, j = 0; i < kFrame; ++i) {
            std::size_t bit = kFrame >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j) std::swap(buffer[i], buffer[j]);
        }
        for (std::size_t len = 2; len <= kFrame; len <<= 1) {
            const std::complex<double> step = std::polar(1.0, -2 * M_PI / double(len));
            for (std::size_t i = 0; i < kFrame; i += len) {
                std::complex<double> w = 1;
                for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
                    const auto a = buffer[i + k], b = buffer[i + k + len / 2] * w;
                    buffer[i + k] = a + b;
                    buffer[i + k + len / 2] = a - b;
                }
            }
        }
        for (std::size_t bin = 1; bin < kFrame / 2; ++bin) {
            const double hertz = double(bin) * kRate / kFrame;
            const int band = int(std::floor(3 * std::log2(hertz / 60)));
            if (band >= 0 && band < kBands) energy[band] += std::norm(buffer[bin]);
        }
    }
    Fingerprint print;
    print.seconds = double(x.size()) / kRate;
    double mean = 0;
    for (double e : energy) {
        print.bands.push_back(10 * std::log10(e));
        mean += print.bands.back() / kBands;
    }
    for (double& b : print.bands)
        b -= mean;
    return print;
}

TEST_F(SoundsTest, NoTwoEffectsSoundAlike) {
    std::vector<std::pair<std::string, Fingerprint>> prints;
    for (const assetgen::SoundSpec& sound : manifest_->sounds) {
        if (sound.level == assetgen::Level::Music) continue;
        prints.emplace_back(sound.path, fingerprint(decode(sound.path)));
    }
    for (std::size_t i = 0; i < prints.size(); ++i) {
        for (std::size_t k = 0; k < i; ++k) {
            const Fingerprint &a = prints[i].second, &b = prints[k].second;
            double spectral = 0;
            for (std::size_t band = 0; band < a.bands.size(); ++band) {
                spectral += std::pow(a.bands[band] - b.bands[band], 2);
            }
            // dB of spectrum apart, and lengths apart counted as 10 dB a doubling.
            const double distance = std::sqrt(spectral / double(a.bands.size())) +
                                    10 * std::fabs(std::log2(a.seconds / b.seconds));
            EXPECT_GT(distance, 4.0) << prints[i].first << " sounds like " << prints[k].first;
        }
    }
}

}  // namespace
