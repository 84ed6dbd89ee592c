// The lumo program: the game in a desktop window (mouse as the finger, Esc as the back key, F12
// saves a screenshot) or headless under a script, both in fixed 1/60 s frames of game time, with
// the Java side's stand-in, or headless under the monkey's random play. Exit codes of headless
// runs: 0 script ended (or the monkey found nothing), 1 failed check, 2 bad script or command line.
#include <SDL2/SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/WorkerPool.h"
#include "engine/io/FileUtils.h"
#include "engine/io/ZipSource.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/Trace.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/software/SoftwareRenderer.h"
#include "engine/scene/Director.h"
#include "host/GameEntry.h"
#include "host/WindowHost.h"
#include "host/runner/FrameStats.h"
#include "host/runner/JavaStandIn.h"
#include "host/runner/Monkey.h"
#include "host/runner/Runner.h"
#include "host/runner/Signals.h"

namespace {

using eng::host::FrameStats;
using eng::host::GameHooks;
using eng::host::JavaStandIn;
using eng::host::Runner;

struct Options {
    bool headless = false;
    bool draw = false;
    std::string script;
    std::string trace;
    std::string record;
    std::string frameStats;
    std::string data = "data";
    std::string assets;
    std::string renderer;      // "software", "sdl" (headless only) or "gl"; empty: the default
    bool redrawWhole = false;  // headless software drawing: every frame whole, not what changed
    int drawThreads = 0;       // headless software drawing: threads; 0: as the machine suggests
    eng::Size size{1024, 680};
    long seed = 0;
    long monkeyEvents = -1;  // -1: no monkey
    bool ads = true;
};

constexpr const char* kHelp = R"(usage: lumo [FLAG...]                    the game in a window
       lumo --script FILE [FLAG...]             a scripted session in the window, in real time
       lumo --headless --script FILE [FLAG...]  a scripted session without a display
       lumo --headless --monkey EVENTS [FLAG...]  random play checking the game's invariants

  --size WxH          the game's picture in pixels (default 1024x680); the window adds a 50 px
                      strip below it for the Java side's banner and notes
  --seed N            seeds the game's random draws, lrand48 (default 0)
  --data DIR          where settings, pictures and F12 screenshots go (default data, in the
                      working folder; screenshots in DIR/shots/shotN.png)
  --assets DIR|FILE   the resource root (default: the installed share/lumo/assets next to the
                      program, else the source tree's assets/ it was built from); a file is a
                      zip archive holding every asset, placeholders included, as an APK's
                      assets/ folder does (scripts/pack-assets.sh makes one), and nothing else
                      is read from disk
  --ads on|off        off: the Java side's stand-in shows no banner, interstitial or page; the
                      requests are still traced (default on)
  --record FILE       window: writes the session as a script that replays it headless (default
                      none)
  --trace FILE        writes the trace, JSON Lines (default none)
  --headless          no window: runs --script or --monkey in fixed 1/60 s frames
  --script FILE       the script to run (docs/runner.md): headless as fast as it goes, or in
                      the window in real time in place of the player's input (the window
                      closes when it ends; its exit code is the script's)
  --monkey EVENTS     headless: random play of EVENTS events
  --draw              headless: draws every frame, not only for screenshots (default off)
  --frame-stats FILE  headless: writes frame times per screen when the script ends (default none)
  --renderer NAME     headless drawing: software (ours, the default), sdl (SDL's own software
                      triangles) or gl (headless OpenGL, frames timed after glFinish); the
                      window: gl (OpenGL, whatever implements it) or software (ours, shown
                      through one texture; the default where the GL is itself software)
  --redraw WHAT       headless software drawing: changed (the parts that changed, the
                      default) or whole (every frame whole, to measure the drawing itself)
  --draw-threads N    headless software drawing: threads that draw the changed parts of a
                      frame, 1 to 64, at most the processors the run may use (default: as
                      many, at most 8; the pictures are the same whatever the count)
  --help              this text

Exit codes: 0 the session ended (or the monkey found nothing), 1 a failed check (or no display
for the window), 2 a bad script or command line.
)";

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "lumo: %s\nusage: lumo [[--headless] --script FILE [--trace FILE] [--draw] "
                 "[--frame-stats FILE] [--renderer software|sdl|gl] [--redraw changed|whole] "
                 "[--draw-threads N]] "
                 "[--headless --monkey EVENTS] "
                 "[--size WxH] [--seed N] [--data DIR] [--assets DIR|FILE] [--ads on|off] "
                 "[--record FILE]\n(lumo --help lists every flag with its default)\n",
                 why);
    std::exit(Runner::kBadScript);
}

Options parse(int argc, char** argv) {
    // The largest texture a phone takes; a larger window is no device we emulate.
    constexpr int kMaxWindowSide = 4096;
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(("missing value after " + a).c_str());
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--draw") {
            o.draw = true;
        } else if (a == "--script") {
            o.script = value();
        } else if (a == "--trace") {
            o.trace = value();
        } else if (a == "--frame-stats") {
            o.frameStats = value();
        } else if (a == "--record") {
            o.record = value();
        } else if (a == "--data") {
            o.data = value();
        } else if (a == "--assets") {
            o.assets = value();
        } else if (a == "--ads") {
            std::string v = value();
            if (v != "on" && v != "off") usage("bad --ads (on or off)");
            o.ads = v == "on";
        } else if (a == "--redraw") {
            const std::string what = value();
            if (what != "changed" && what != "whole") usage("bad --redraw (changed or whole)");
            o.redrawWhole = what == "whole";
        } else if (a == "--renderer") {
            o.renderer = value();
            if (o.renderer != "software" && o.renderer != "sdl" && o.renderer != "gl")
                usage("bad --renderer (software, sdl or gl)");
        } else if (a == "--draw-threads") {
            std::string v = value();
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 1 || n > 64) usage("bad --draw-threads (1 to 64)");
            o.drawThreads = static_cast<int>(n);
        } else if (a == "--seed") {
            std::string v = value();
            char* end = nullptr;
            o.seed = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end) usage("bad --seed");
        } else if (a == "--monkey") {
            std::string v = value();
            char* end = nullptr;
            o.monkeyEvents = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || o.monkeyEvents < 0) usage("bad --monkey (events)");
        } else if (a == "--size") {
            std::string v = value();
            int w = 0, h = 0;
            char x = 0, extra = 0;
            if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w <= 0 ||
                h <= 0)
                usage("bad --size (WxH)");
            if (w > kMaxWindowSide || h > kMaxWindowSide)
                usage(("--size " + v + ": at most " + std::to_string(kMaxWindowSide) + " on a side")
                          .c_str());
            o.size = {float(w), float(h)};
        } else {
            usage(("unknown argument " + a).c_str());
        }
    }
    if (o.headless && o.script.empty() == (o.monkeyEvents < 0))
        usage("--headless needs one of --script and --monkey");
    if (!o.headless && o.monkeyEvents >= 0) usage("--monkey needs --headless");
    if (!o.headless && !o.script.empty() && !o.record.empty())
        usage("--record needs the player, not --script");
    if (!o.frameStats.empty() && !o.headless) usage("--frame-stats needs --headless");
    if (o.renderer == "sdl" && !o.headless) usage("--renderer sdl needs --headless");
    if (o.redrawWhole && !o.headless) usage("--redraw needs --headless");
    if (o.drawThreads && !o.headless) usage("--draw-threads needs --headless");
    return o;
}

// What an archive that cannot be opened holds: nothing, so every asset shows its placeholder
// rather than being taken from some folder on disk the player did not choose.
struct NoFiles final : eng::FileSource {
    std::string describe() const override { return "no archive"; }
    std::optional<eng::FileStamp> stamp(const std::string&) override { return std::nullopt; }
    SDL_RWops* open(const std::string&, std::string* why) override {
        if (why) *why = "no archive";
        return nullptr;
    }
};

// The game's files from a zip archive: every name is looked up inside it, none on disk.
void useArchive(const std::string& path) {
    std::string why;
    std::shared_ptr<eng::FileSource> archive = eng::ZipSource::openArchive(path, &why);
    if (!archive) {
        eng::logf("lumo: assets archive %s cannot be read (%s); every asset shows its placeholder",
                  path.c_str(), why.c_str());
        archive = std::make_shared<NoFiles>();
    }
    eng::FileUtils::getInstance().setSource(std::move(archive));
}

// The resource root and the generated placeholders: a program run from its build folder uses the
// source tree's assets/ and the build's placeholders; anywhere else (installed, or copied with
// its share/ folder) it uses share/lumo/ beside its own bin/ folder. `--assets FILE` replaces
// both with the archive.
void setUpFiles(const Options& o) {
    std::string base;
    if (char* path = SDL_GetBasePath()) {
        base = path;
        SDL_free(path);
    }
    std::error_code ec;
    eng::FileUtils& files = eng::FileUtils::getInstance();
    // Absolute, as the resource root is made: a saved picture read back by name is then found
    // where it was written, whatever the roots.
    files.setWritablePath(std::filesystem::absolute(o.data, ec).lexically_normal().string());
    for (const char* path : {"common", "sound", "particle"})
        files.addSearchPath(path);
    if (!o.assets.empty() && std::filesystem::is_regular_file(o.assets, ec)) {
        useArchive(o.assets);
        return;
    }
    bool inBuild = base.empty() || std::filesystem::equivalent(base, LUMO_BUILD_HOST_DIR, ec);
    std::string shared = base + "../share/lumo/";
    std::string root = !o.assets.empty() ? o.assets
                       : inBuild         ? std::string(LUMO_ASSETS_DIR)
                                         : shared + "assets";
    std::string generated =
        inBuild ? std::string(LUMO_GENERATED_ASSETS_DIR) : shared + "assets-generated";
    if (!std::filesystem::is_directory(root, ec))
        eng::logf("lumo: no assets in %s; pass --assets DIR", root.c_str());
    files.setResourceRoot(root);
    files.addFallbackRoot(generated);
}

// True when a line of the script is a screenshot command.
bool scriptTakesPictures(const std::string& path) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, 10, "screenshot") == 0) return true;
    }
    return false;
}

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The run's figures, then the per-screen table: one "name value" line each, so a shell reads
// them with awk. The first frame counts from main(), so it holds the start-up too.
bool writeFrameStats(const std::string& path, const FrameStats& stats,
                     Clock::time_point mainStarted, double startupMs, double wallMs) {
    std::ostringstream out;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double game = eng::Director::getInstance()->getTotalTime();
    const double firstMs = startupMs + (stats.frameCount() ? stats.firstUs() / 1000 : 0);
    // The first frame's end on the wall clock, so that a caller that noted when it started the
    // process can count the loading of the program and its libraries before main() too.
    const double sinceEpochS =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
        (millisSince(mainStarted) - firstMs) / 1000;
    out << "game_s " << game << "\nwall_s " << wallMs / 1000 << "\nspeed "
        << (wallMs > 0 ? game * 1000 / wallMs : 0) << "\nfirst_frame_ms " << firstMs
        << "\nfirst_frame_unix_s " << std::fixed << std::setprecision(6) << sinceEpochS
        << std::defaultfloat << "\npeak_rss_kb " << usage.ru_maxrss << "\n";
    stats.write(out);
    return eng::FileUtils::getInstance().writeFile(path, out.str());
}

int runHeadless(const Options& o, Clock::time_point started) {
    // SDL would catch SIGTERM and SIGINT for a quit event this loop never reads; the run
    // catches them itself and ends after the frame they came in (exit 128 + the signal).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    eng::host::catchStopSignals();
    eng::Director* director = eng::Director::getInstance();
    director->setWinSize(o.size);
    // A GL context costs tens of megabytes and milliseconds: make one only when the run draws.
    std::unique_ptr<eng::SdlRenderer> renderer;
    // Headless runs draw with the software renderer unless `--renderer gl` asks for the GL path
    // (SDL_RENDER_DRIVER=software, which older scripts set, asks for the default); `--renderer
    // sdl` hands every quad of the software renderer to SDL's own triangles, to compare.
    if (o.draw || (!o.script.empty() && scriptTakesPictures(o.script))) {
        if (o.renderer == "gl")
            renderer = eng::SdlRenderer::createHeadless(o.size);  // software where GL fails
        else
            renderer = eng::SoftwareRenderer::createHeadless(o.size);
    }
    if (auto* software = dynamic_cast<eng::SoftwareRenderer*>(renderer.get())) {
        if (o.renderer == "sdl") software->setQuadShortcuts(false);
        if (o.redrawWhole) software->setDirtyRects(false);
        if (o.drawThreads) {
            // More threads than processors only take turns on them: draw on what is there.
            const int processors = eng::WorkerPool::processorsAvailable();
            int threads = o.drawThreads;
            if (threads > processors) {
                eng::logf("lumo: --draw-threads %d: this run may use %d processor%s; drawing on %d",
                          threads, processors, processors == 1 ? "" : "s", processors);
                threads = processors;
            }
            software->setDrawThreads(threads);
        }
    }
    // Again after SDL has started, in case a library put its own handlers in.
    eng::host::catchStopSignals();
    director->setRenderer(renderer.get());
    director->setDrawEveryFrame(o.draw);

    auto game = std::make_shared<GameHooks>();
    auto standIn = std::make_unique<JavaStandIn>(GameHooks::forwardingJava(game));
    JavaStandIn* java = standIn.get();
    eng::JavaBridge::install(std::move(standIn));
    *game = eng::host::startGame();

    if (o.monkeyEvents >= 0) {
        eng::host::Monkey monkey(*game, uint64_t(o.seed));
        monkey.setJavaStandIn(java);
        int rc = monkey.run(o.monkeyEvents);
        std::fputs(monkey.report().c_str(), stdout);
        eng::host::stopGame();
        eng::JavaBridge::install(nullptr);
        director->setRenderer(nullptr);
        eng::Director::destroyInstance();
        return rc;
    }

    Runner runner(*game, "");
    runner.setJavaStandIn(java);
    FrameStats stats;
    if (!o.frameStats.empty()) runner.setFrameStats(&stats);
    // GL queues its work and returns: a frame is timed once the GL side has finished it, so
    // the figures of both renderers measure the same thing.
    if (renderer && renderer->getBackendName().rfind("opengl", 0) == 0) {
        using Finish = void (*)();
        if (auto finish = reinterpret_cast<Finish>(SDL_GL_GetProcAddress("glFinish")))
            runner.setFrameSync(finish);
    }
    double startupMs = millisSince(started);
    Clock::time_point scriptStart = Clock::now();
    int rc = runner.runFile(o.script);
    if (!o.frameStats.empty() &&
        !writeFrameStats(o.frameStats, stats, started, startupMs, millisSince(scriptStart)) &&
        rc == Runner::kOk)
        rc = Runner::kFailed;

    eng::host::stopGame();
    eng::JavaBridge::install(nullptr);
    director->setRenderer(nullptr);
    eng::Director::destroyInstance();
    return rc;
}

int runWindow(const Options& o) {
    eng::host::WindowHost host;
    eng::host::WindowHost::Options options{o.size, o.record, o.ads};
    using Drawing = eng::SdlRenderer::WindowDrawing;
    options.drawing = o.renderer == "gl"         ? Drawing::Gl
                      : o.renderer == "software" ? Drawing::Software
                                                 : Drawing::Auto;
    if (!host.open(options)) return 1;
    // A script plays in place of the player, in real time; the window closes when it ends.
    int rc = o.script.empty() ? Runner::kOk : host.playScript(o.script);
    while (o.script.empty() && host.frame())
        host.waitForNextStep();
    return host.close() ? rc : Runner::kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    Clock::time_point started = Clock::now();
    Options o = parse(argc, argv);
    srand48(o.seed);
    setUpFiles(o);
    if (!o.trace.empty() && !eng::Trace::getInstance().open(o.trace)) return Runner::kBadScript;
    // Files written only when the run ends: a path that cannot take a file is a bad command line
    // now, not a lost run later.
    for (const std::string* path : {&o.record, &o.frameStats}) {
        std::string why;
        if (!path->empty() && !eng::FileUtils::canCreateFile(*path, &why)) {
            eng::logLine("lumo: " + why);
            return Runner::kBadScript;
        }
    }
    int rc = o.headless ? runHeadless(o, started) : runWindow(o);
    if (!eng::Trace::getInstance().close() && rc == Runner::kOk) rc = Runner::kFailed;
    return rc;
}
