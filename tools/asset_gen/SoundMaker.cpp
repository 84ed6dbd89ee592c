#include "tools/asset_gen/SoundMaker.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "engine/base/Log.h"

extern char** environ;

namespace assetgen {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPlaceholderComment = "plain placeholder";
// Mono: the game's sounds come from one point (a phone's speaker, the middle of the screen).
// Rates chosen by listening: the music keeps its rate (its loop length is exact in samples),
// effects are encoded at 32 kHz, which keeps a shutter's and a cymbal's air.
constexpr const char* kMusicBitRate = "64";   // kbit/s
constexpr const char* kEffectBitRate = "48";  // kbit/s

// Returns the first match in PATH order, or an empty string, which ready() reads as missing.
std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets a trailing empty folder count: "/usr/bin:" has size 9, the colon at 8 moves
    // start to 9, and one more pass tries the current directory.
    while (start <= folders.size()) {
        const std::size_t colon = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, colon - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        std::error_code ec;
        // Directories can carry the execute bit too, so access() alone would accept a folder named
        // like the program.
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = colon + 1;
    }
    return {};
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The first line of a program's output that says what went wrong, for the log line.
std::string firstComplaint(const std::string& output) {
    std::istringstream lines(output);
    std::string line, first;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        if (first.empty()) first = line;
        if (line.find("rror") != std::string::npos || line.find("FAIL") != std::string::npos) {
            return line;
        }
    }
    return first;
}

// Runs `program` with `args` (an argument vector: no shell reads it), its standard output and
// error into `log`. True when it exits with status 0; otherwise `why` says so.
bool run(const std::string& program, const std::vector<std::string>& args, const fs::path& log,
         std::string* why) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    const std::string name = fs::path(program).filename().string();
    if (started != 0) {
        *why = "cannot start " + name + ": " + std::strerror(started);
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            *why = "lost " + name + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = name + " failed: " + firstComplaint(readFile(log));
        return false;
    }
    return true;
}

bool readSamples(const fs::path& raw, std::vector<float>* out) {
    const std::string bytes = readFile(raw);
    out->resize(bytes.size() / sizeof(float));
    std::memcpy(out->data(), bytes.data(), out->size() * sizeof(float));
    return !out->empty();
}

bool writeSamples(const fs::path& raw, const std::vector<float>& samples) {
    std::ofstream file(raw, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return static_cast<bool>(file);
}

// sox's words for mono float samples at the working rate, in a raw file.
const std::vector<std::string> kRawFormat = {"-t", "raw", "-r", std::to_string(SoundMaker::kRate),
                                             "-c", "1",   "-e", "floating-point",
                                             "-b", "32"};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A repeatable stream of numbers in [0, 1) (splitmix64), seeded by the sound and its layer.
class Scatter {
public:
    explicit Scatter(std::uint64_t seed) : state_(seed) {}
    double next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return static_cast<double>((z ^ (z >> 31)) >> 11) / 9007199254740992.0;
    }

private:
    std::uint64_t state_;
};

// The General MIDI programs a tune asks for ("%%MIDI program N", chordprog, bassprog); the
// first that names no instrument, if any.
std::optional<std::string> badInstrument(const std::string& tune) {
    std::istringstream lines(tune);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string directive, what;
        words >> directive >> what;
        if (directive != "%%MIDI" ||
            (what != "program" && what != "chordprog" && what != "bassprog")) {
            continue;
        }
        std::string first, second;
        words >> first >> second;
        // "program N" or "program CHANNEL N".
        const std::string& number = second.empty() ? first : second;
        char* end = nullptr;
        const long program = std::strtol(number.c_str(), &end, 10);
        if (number.empty() || *end != '\0' || program < 0 || program > 127) {
            return "unknown instrument \"" + line + "\" (a General MIDI program from 0 to 127)";
        }
    }
    return std::nullopt;
}

double peakOf(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

}  // namespace

SoundMaker::SoundMaker(fs::path soundfont)
    : soundfont_(std::move(soundfont)),
      sox_(findOnPath("sox")),
      lame_(findOnPath("lame")),
      ffmpeg_(findOnPath("ffmpeg")),
      abc2midi_(findOnPath("abc2midi")),
      fluidsynth_(findOnPath("fluidsynth")),
      espeak_(findOnPath("espeak-ng")) {
    if (!ready()) {
        eng::logf("cannot make sounds: %s not found on PATH (scripts/install-deps.sh installs it)",
                  sox_.empty() && lame_.empty() ? "sox and lame"
                  : sox_.empty()                ? "sox"
                                                : "lame");
    }
}

std::optional<std::string> SoundMaker::notationText(const SoundLayer& layer,
                                                    const std::string& title) {
    if (!layer.notationFile.empty()) {
        std::ifstream in(layer.notationFile, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The manifest's lines after a header of defaults that they may override.
    std::string tune = "X:1\nT:" + title + "\nM:4/4\nL:1/8\nQ:1/4=120\n";
    if (layer.instrument >= 0) tune += "%%MIDI program " + std::to_string(layer.instrument) + "\n";
    for (const std::string& line : layer.notation)
        tune += line + "\n";
    return tune;
}

bool SoundMaker::renderLayer(const SoundLayer& layer, const std::string& title, std::size_t index,
                             const fs::path& work, std::vector<float>* out,
                             std::string* why) const {
    const std::string stem = (work / ("layer" + std::to_string(index))).string();
    const fs::path log = stem + ".log";
    const std::string raw = stem + ".f32";
    const auto need = [why](const std::string& tool, const char* name, const char* package) {
        if (tool.empty()) {
            *why = std::string(name) + " is missing (package " + package +
                   ", scripts/install-deps.sh installs it)";
        }
        return !tool.empty();
    };
    std::string source;  // the rendered file sox shapes; "" for sox's own synthesiser
    switch (layer.source) {
        case SoundLayer::Source::Notation: {
            if (!need(abc2midi_, "abc2midi", "abcmidi") ||
                !need(fluidsynth_, "fluidsynth", "fluidsynth")) {
                return false;
            }
            std::error_code ec;
            if (!fs::is_regular_file(soundfont_, ec)) {
                *why = "no soundfont " + soundfont_.string() + " (package timgm6mb-soundfont)";
                return false;
            }
            const std::optional<std::string> tune = notationText(layer, title);
            if (!tune) {
                *why = "cannot read " + layer.notationFile.string();
                return false;
            }
            if (auto bad = badInstrument(*tune)) {
                *why = *bad;
                return false;
            }
            const std::string abc = stem + ".abc", midi = stem + ".mid";
            std::ofstream(abc, std::ios::binary) << *tune;
            if (!run(abc2midi_, {abc, "-o", midi, "-quiet"}, log, why)) return false;
            // abc2midi says what it could not read but exits 0: any error is the entry's fault.
            const std::string said = readFile(log);
            if (said.find("Error") != std::string::npos || !fs::is_regular_file(midi, ec)) {
                *why = "abc2midi: " + firstComplaint(said);
                return false;
            }
            source = stem + ".wav";
            if (!run(fluidsynth_,
                     {"-ni", "-q", "-g", "0.5", "-r", std::to_string(kRate), "-F", source,
                      soundfont_.string(), midi},
                     log, why)) {
                return false;
            }
            break;
        }
        case SoundLayer::Source::Speech:
            if (!need(espeak_, "espeak-ng", "espeak-ng")) return false;
            source = stem + ".wav";
            if (!run(espeak_,
                     {"-w", source, "-v", layer.voice, "-p", std::to_string(layer.pitch), "-s",
                      std::to_string(layer.speed), "--", layer.text},
                     log, why)) {
                return false;
            }
            break;
        case SoundLayer::Source::Synth:
            break;
    }
    // sox converts (or synthesises) to the working format and applies the layer's effects.
    // -R: repeatable noise and dither, so a rebuild gives the same bytes.
    const std::vector<std::string> input =
        source.empty() ? std::vector<std::string>{"-n"} : std::vector<std::string>{source};
    const std::vector<std::string> synth =
        source.empty() ? join({{"synth"}, layer.synth}) : std::vector<std::string>{};
    if (!run(sox_, join({{"-R", "-q"}, input, kRawFormat, {raw}, synth, layer.effects}), log,
             why)) {
        return false;
    }
    if (!readSamples(raw, out) || peakOf(*out) < 1e-4) {
        *why = "renders silence";
        return false;
    }
    return true;
}

bool SoundMaker::makeSamples(const SoundSpec& entry, const fs::path& work, std::vector<float>* mix,
                             std::string* why) const {
    const std::string title = fs::path(entry.path).stem().string();
    for (std::size_t i = 0; i < entry.layers.size(); ++i) {
        const SoundLayer& layer = entry.layers[i];
        std::vector<float> samples;
        if (!renderLayer(layer, title, i, work, &samples, why)) return false;
        Scatter scatter(stableHash(entry.path) + i);
        for (int copy = 0; copy < layer.repeat; ++copy) {
            // The first copy is where the layer says; the others are scattered within `over`,
            // each a little louder or softer, as hands clap.
            const double at = layer.at + (copy == 0 ? 0 : layer.over * scatter.next());
            const double db = layer.gainDb + (copy == 0 ? 0 : 8 * scatter.next() - 5);
            const float gain = static_cast<float>(std::pow(10.0, db / 20));
            const auto start = static_cast<std::size_t>(std::lround(at * kRate));
            if (mix->size() < start + samples.size()) mix->resize(start + samples.size(), 0.0f);
            for (std::size_t k = 0; k < samples.size(); ++k) {
                (*mix)[start + k] += gain * samples[k];
            }
        }
    }
    if (!entry.effects.empty()) {
        const fs::path in = work / "mix.f32", out = work / "shaped.f32";
        if (!writeSamples(in, *mix) ||
            !run(sox_,
                 join({{"-R", "-q"},
                       kRawFormat,
                       {in.string()},
                       kRawFormat,
                       {out.string()},
                       entry.effects}),
                 work / "mix.log", why) ||
            !readSamples(out, mix)) {
            if (why->empty()) *why = "cannot shape the mix";
            return false;
        }
    }
    if (peakOf(*mix) < 1e-4) {
        *why = "renders silence";
        return false;
    }
    if (entry.loopSeconds <= 0) {
        // Synthesisers ring on (fluidsynth renders its reverb's tail for seconds) long after
        // anyone hears it: the sound ends where it falls 60 dB under its peak, fading out over
        // its last 20 ms.
        const float floor = static_cast<float>(peakOf(*mix) * 1e-3);
        std::size_t end = mix->size();
        while (end > 0 && std::fabs((*mix)[end - 1]) < floor)
            --end;
        mix->resize(end);
        const std::size_t fade = std::min<std::size_t>(end, kRate / 50);
        for (std::size_t k = 0; k < fade; ++k) {
            (*mix)[end - 1 - k] *= static_cast<float>(k) / static_cast<float>(fade);
        }
    } else {
        // What rings on past the loop's end is heard at its start on every later pass.
        const auto period = static_cast<std::size_t>(std::lround(entry.loopSeconds * kRate));
        mix->resize(std::max(mix->size(), period), 0.0f);
        for (std::size_t k = period; k < mix->size(); ++k) {
            (*mix)[k % period] += (*mix)[k];
        }
        mix->resize(period);
    }
    return true;
}

std::optional<Loudness> SoundMaker::measure(const fs::path& file) const {
    if (ffmpeg_.empty()) return std::nullopt;
    const bool raw = file.extension() == ".f32";
    std::vector<std::string> args = {"-hide_banner", "-nostats"};
    if (raw) args = join({args, {"-f", "f32le", "-ar", std::to_string(kRate), "-ac", "1"}});
    // Silence after the end lets the meter's 400 ms window pass over the whole of a short
    // sound.
    args = join({args,
                 {"-i", file.string(), "-af", "apad=pad_dur=0.5,ebur128=peak=true:framelog=info",
                  "-f", "null", "-"}});
    const fs::path log = file.string() + ".meter";
    std::string why;
    const bool ok = run(ffmpeg_, args, log, &why);
    const std::string said = readFile(log);
    std::error_code ec;
    fs::remove(log, ec);
    if (!ok) return std::nullopt;
    Loudness loudness;
    bool summary = false, integrated = false, peak = false;
    std::istringstream lines(said);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("Summary:") != std::string::npos) summary = true;
        double value = 0;
        if (!summary) {
            const std::size_t m = line.find(" M:");
            if (m != std::string::npos && std::sscanf(line.c_str() + m, " M: %lf", &value) == 1) {
                loudness.maxMomentary = std::max(loudness.maxMomentary, value);
            }
        } else if (std::sscanf(line.c_str(), " I: %lf", &value) == 1) {
            loudness.integrated = value;
            integrated = true;
        } else if (std::sscanf(line.c_str(), " Peak: %lf", &value) == 1) {
            loudness.truePeak = value;
            peak = true;
        }
    }
    if (!integrated || !peak) return std::nullopt;
    return loudness;
}

bool SoundMaker::encode(const std::vector<float>& samples, const std::string& comment,
                        bool keepRate, const fs::path& file, const fs::path& work,
                        std::string* why) const {
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        pcm[i] =
            static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    }
    const fs::path raw = work / "final.s16";
    {
        std::ofstream out(raw, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(pcm.data()),
                  static_cast<std::streamsize>(pcm.size() * sizeof(std::int16_t)));
        if (!out) {
            *why = "cannot write " + raw.string();
            return false;
        }
    }
    const std::string mp3 = file.string() + ".part";
    return run(lame_,
               {"--quiet",
                "-r",
                "-s",
                "44.1",
                "--bitwidth",
                "16",
                "--signed",
                "--little-endian",
                "--noreplaygain",
                "--id3v2-latin1",
                "-m",
                "m",
                "-b",
                keepRate ? kMusicBitRate : kEffectBitRate,
                "--resample",
                keepRate ? "44.1" : "32",
                "--tt",
                file.stem().string(),
                "--tc",
                comment,
                raw.string(),
                mp3},
               work / "lame.log", why);
}

SoundMaker::Result SoundMaker::write(const SoundSpec& entry, const fs::path& file) const {
    const std::string name = entry.origin.empty() ? file.string() : entry.origin;
    if (!ready()) {
        eng::logf("cannot make sound %s: sox or lame is missing", name.c_str());
        return Result::Failed;
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const fs::path work = file.string() + ".parts";
    fs::create_directories(work, ec);
    if (ec) {
        eng::logf("cannot make sound %s: cannot make its folder: %s", name.c_str(),
                  ec.message().c_str());
        return Result::Failed;
    }

    std::string why = entry.problem;
    std::vector<float> samples;
    const std::string mp3 = file.string() + ".part";
    const bool music = entry.level == Level::Music;
    // Music and loops keep their rate: a loop's length must stay exact in samples.
    const bool keepRate = music || entry.loopSeconds > 0;
    const char* sources[] = {"notation", "synth", "speech"};
    const std::string comment =
        std::string(music ? "music" : "effect") + (entry.loopSeconds > 0 ? " loop" : "") + ": " +
        (entry.layers.size() > 1    ? "layers"
         : entry.layers.size() == 1 ? sources[static_cast<int>(entry.layers[0].source)]
                                    : "");
    // The gain that brings a measured signal to its level, never past the peak ceiling.
    const auto correction = [&](const Loudness& level) {
        const double measured = music ? level.integrated : level.maxMomentary;
        return std::min((music ? kMusicLufs : kEffectLufs) - measured,
                        kPeakCeiling - level.truePeak);
    };
    const auto amplify = [&samples](double db) {
        const float gain = static_cast<float>(std::pow(10.0, db / 20));
        for (float& s : samples)
            s *= gain;
    };
    bool made = why.empty() && makeSamples(entry, work, &samples, &why);
    std::optional<Loudness> level;
    if (made) {
        const fs::path mix = work / "level.f32";
        level = writeSamples(mix, samples) ? measure(mix) : std::nullopt;
        made = level.has_value();
        if (!made) {
            why = ffmpeg_.empty() ? "ffmpeg is missing (scripts/install-deps.sh installs it)"
                                  : "ffmpeg cannot measure it";
        }
    }
    std::string encodeWhy;
    bool ok = false;
    if (made) {
        amplify(correction(*level));
        ok = encode(samples, comment, keepRate, file, work, &encodeWhy);
        // The encoder's low-pass takes some of a bright sound's loudness away: measured again
        // as the game will play it, and encoded once more when that is more than a little off.
        const std::optional<Loudness> encoded = ok ? measure(mp3) : std::nullopt;
        if (encoded && std::fabs(correction(*encoded)) > 0.4) {
            // Encoded peaks do not scale quite with the gain: half a decibel more room.
            amplify(std::min(correction(*encoded), kPeakCeiling - 0.5 - encoded->truePeak));
            ok = encode(samples, comment, keepRate, file, work, &encodeWhy);
        }
    } else {
        // One line naming the entry (a fault of the manifest was logged as it was read), and a
        // short, quiet tone so the game still finds the file.
        if (entry.problem.empty()) {
            eng::logf("cannot make sound %s: %s (quiet placeholder)", name.c_str(), why.c_str());
        }
        samples.assign(kRate / 5, 0.0f);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double fade = std::min(1.0, double(samples.size() - i) / (kRate / 20.0));
            samples[i] = static_cast<float>(0.03 * fade * std::sin(2 * M_PI * 440 * i / kRate));
        }
        ok = encode(samples, kPlaceholderComment, false, file, work, &encodeWhy);
    }
    if (ok) {
        fs::rename(mp3, file, ec);
        if (ec) encodeWhy = ec.message();
        ok = !ec;
    }
    if (!ok) {
        eng::logf("cannot make sound %s: %s", name.c_str(), encodeWhy.c_str());
        fs::remove(mp3, ec);
    }
    fs::remove_all(work, ec);
    if (!ok) return Result::Failed;
    return made ? Result::Made : Result::Placeholder;
}

}  // namespace assetgen
