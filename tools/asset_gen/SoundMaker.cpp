/*
 * Makes one MP3 per call by running two child processes in turn: the first renders a sound
 * description to a temporary WAV, the second encodes that to a temporary MP3, which is then
 * renamed onto the target. The program paths are looked up once, at construction, and only read
 * afterwards. Temporary names derive from the target, so concurrent calls need different targets.
 */
#include "tools/asset_gen/SoundMaker.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "engine/base/Log.h"

extern char** environ;

namespace assetgen {
namespace {

namespace fs = std::filesystem;

// Low rate and mono: placeholders should be small, and effects on a phone speaker are mono.
constexpr const char* kSampleRate = "22050";
constexpr const char* kBitRate = "48";  // kbit/s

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

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Runs `program` with `args` (an argument vector: no shell reads it), its standard output
// discarded. True when it exits with status 0; otherwise one line naming `file`.
bool run(const std::string& program, const std::vector<std::string>& args, const fs::path& file) {
    // These pointers borrow from program and args, which must outlive the spawn call.
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected; the child's error messages still reach ours.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, hence strerror(started)
    // below.
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        eng::logf("cannot make sound \"%s\": cannot start %s: %s", file.string().c_str(),
                  program.c_str(), std::strerror(started));
        return false;
    }
    int status = 0;
    // Waits for this pid alone, so parallel calls do not reap each other's children; a signal
    // merely restarts the wait.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            eng::logf("cannot make sound \"%s\": lost %s: %s", file.string().c_str(),
                      program.c_str(), std::strerror(errno));
            return false;
        }
    }
    // A child killed by a signal has no exit status and is logged as -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        eng::logf("cannot make sound \"%s\": %s failed (status %d)", file.string().c_str(),
                  program.c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return false;
    }
    return true;
}

// The sox arguments that synthesise `entry` into `wav`.
std::vector<std::string> soxArguments(const SoundSpec& entry, const std::string& wav) {
    const std::string seconds = number(entry.seconds);
    const double f = entry.hertz;
    // -R: repeatable noise, so a rebuild gives the same bytes.
    std::vector<std::string> args = {"-q", "-R", "-n", "-r", kSampleRate, "-c",
                                     "1",  "-b", "16", "-t", "wav",       wav};
    // sox reads effects after the output name and applies them in order, so each call extends the
    // chain.
    auto add = [&args](std::initializer_list<std::string> more) {
        args.insert(args.end(), more.begin(), more.end());
    };
    // A third of the sound, at most 0.3 s: 0.6 s gives 0.2, 1.5 s gives 0.3.
    const double release = std::min(0.3, entry.seconds / 3);
    switch (entry.tone) {
        case Tone::Beep:
            add({"synth", seconds, "sine", number(f)});
            add({"fade", "q", "0.005", seconds, number(std::min(0.04, entry.seconds / 4))});
            break;
        case Tone::ChirpUp:
            // The colon asks for a linear sweep: 440 Hz becomes "440.000:880.000".
            add({"synth", seconds, "sine", number(f) + ":" + number(2 * f)});
            add({"fade", "q", "0.01", seconds, number(release)});
            break;
        case Tone::ChirpDown:
            add({"synth", seconds, "sine", number(2 * f) + ":" + number(f)});
            add({"fade", "q", "0.01", seconds, number(release)});
            break;
        case Tone::NoiseBurst:
            // Noise has no pitch, so the band filter centres it on f with width f/2.
            add({"synth", seconds, "pinknoise", "band", number(f), number(f / 2)});
            add({"fade", "q", "0.003", seconds, number(entry.seconds * 0.7)});
            break;
        case Tone::Chord:  // a major triad
            add({"synth", seconds, "sine", number(f)});
            // "mix" adds to the signal so far; without it this tone would replace the root. 440 Hz
            // gives 440, 550 and 660.
            add({"synth", seconds, "sine", "mix", number(f * 1.25)});
            add({"synth", seconds, "sine", "mix", number(f * 1.5)});
            add({"fade", "q", "0.01", seconds, number(release)});
            break;
    }
    // Must come last: it scales the peak to -3 dB after mixing and fading.
    add({"gain", "-n", "-3"});  // every placeholder equally loud
    return args;
}

}  // namespace

SoundMaker::SoundMaker() : sox_(findOnPath("sox")), lame_(findOnPath("lame")) {
    if (!ready()) {
        eng::logf("cannot make sounds: %s not found on PATH (scripts/install-deps.sh installs it)",
                  sox_.empty() && lame_.empty() ? "sox and lame"
                  : sox_.empty()                ? "sox"
                                                : "lame");
    }
}

bool SoundMaker::write(const SoundSpec& entry, const fs::path& file) const {
    if (!ready()) {
        eng::logf("cannot make sound \"%s\": sox or lame is missing", file.string().c_str());
        return false;
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) {
        eng::logf("cannot make sound \"%s\": cannot make its folder: %s", file.string().c_str(),
                  ec.message().c_str());
        return false;
    }
    // Both temporaries sit beside the target, so the rename stays within one file system.
    const std::string wav = file.string() + ".wav.part";
    const std::string mp3 = file.string() + ".part";
    const std::string title = file.stem().string();
    // A failed first step skips the encoder, and run() has already logged the reason.
    bool ok = run(sox_, soxArguments(entry, wav), file) &&
              run(lame_,
                  {"--quiet", "--noreplaygain", "-m", "m", "-b", kBitRate, "--tt", title, "--tc",
                   "placeholder", wav, mp3},
                  file);
    // The WAV goes whatever the outcome; rename overwrites ec, so a failed removal is ignored.
    fs::remove(wav, ec);
    if (ok) {
        fs::rename(mp3, file, ec);
        if (ec) {
            eng::logf("cannot make sound \"%s\": %s", file.string().c_str(), ec.message().c_str());
            ok = false;
        }
    }
    if (!ok) fs::remove(mp3, ec);
    return ok;
}

}  // namespace assetgen
