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
#include <memory>
#include <string>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SdlMixerAudio.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/Trace.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "host/GameEntry.h"
#include "host/StandInOverlay.h"
#include "host/runner/FrameStats.h"
#include "host/runner/JavaStandIn.h"
#include "host/runner/Monkey.h"
#include "host/runner/Recorder.h"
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
    eng::Size size{1024, 680};
    long seed = 0;
    long monkeyEvents = -1;  // -1: no monkey
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "lumo: %s\nusage: lumo [--headless --script FILE [--trace FILE] [--draw] "
                 "[--frame-stats FILE]] [--headless --monkey EVENTS] "
                 "[--size WxH] [--seed N] [--data DIR] [--assets DIR] [--record FILE]\n",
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
        if (a == "--headless") {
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
    if (!o.frameStats.empty() && !o.headless) usage("--frame-stats needs --headless");
    return o;
}

void setUpFiles(const Options& o) {
    eng::FileUtils& files = eng::FileUtils::getInstance();
    files.setResourceRoot(o.assets.empty() ? std::string(LUMO_ASSETS_DIR) : o.assets);
    files.addFallbackRoot(LUMO_GENERATED_ASSETS_DIR);
    for (const char* path : {"common", "sound", "particle"})
        files.addSearchPath(path);
    files.setWritablePath(o.data);
}

// The hooks the game returns arrive after the stand-in exists (the game may call Java while it
// starts), so the stand-in reaches them through this shared slot.
GameHooks forwardingJavaHooks(const std::shared_ptr<GameHooks>& game) {
    GameHooks h;
    h.javaRewardReady = [game] {
        if (game->javaRewardReady) game->javaRewardReady();
    };
    h.javaRewardClosed = [game] {
        if (game->javaRewardClosed) game->javaRewardClosed();
    };
    return h;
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
bool writeFrameStats(const std::string& path, const FrameStats& stats, double startupMs,
                     double wallMs) {
    std::ofstream out(path);
    if (!out) {
        eng::logf("lumo: cannot write frame stats to %s", path.c_str());
        return false;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double game = eng::Director::getInstance()->getTotalTime();
    out << "game_s " << game << "\nwall_s " << wallMs / 1000 << "\nspeed "
        << (wallMs > 0 ? game * 1000 / wallMs : 0) << "\nfirst_frame_ms "
        << startupMs + (stats.frameCount() ? stats.firstUs() / 1000 : 0) << "\npeak_rss_kb "
        << usage.ru_maxrss << "\n";
    stats.write(out);
    return bool(out);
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
    // SDL_RENDER_DRIVER=software asks for SDL's software renderer: then no GL context is made.
    const char* driver = std::getenv("SDL_RENDER_DRIVER");
    bool preferGl = !driver || std::string(driver) != "software";
    if (o.draw || (!o.script.empty() && scriptTakesPictures(o.script)))
        renderer = eng::SdlRenderer::createHeadless(o.size, preferGl);
    // Again after SDL has started, in case a library put its own handlers in.
    eng::host::catchStopSignals();
    director->setRenderer(renderer.get());
    director->setDrawEveryFrame(o.draw);

    auto game = std::make_shared<GameHooks>();
    auto standIn = std::make_unique<JavaStandIn>(forwardingJavaHooks(game));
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
    double startupMs = millisSince(started);
    Clock::time_point scriptStart = Clock::now();
    int rc = runner.runFile(o.script);
    if (!o.frameStats.empty() &&
        !writeFrameStats(o.frameStats, stats, startupMs, millisSince(scriptStart)) &&
        rc == Runner::kOk)
        rc = Runner::kBadScript;

    eng::host::stopGame();
    eng::JavaBridge::install(nullptr);
    director->setRenderer(nullptr);
    eng::Director::destroyInstance();
    return rc;
}

int runWindow(const Options& o) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        eng::logf("lumo: no display (%s)", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("lumo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(o.size.width),
                         int(o.size.height), SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    auto renderer = window ? eng::SdlRenderer::createForWindow(window) : nullptr;
    if (!renderer) {
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    if (auto audio = eng::SdlMixerAudio::create()) {
        eng::AudioEngine::install(std::move(audio));
    } else {
        eng::logLine("lumo: no audio device; playing silent");
    }

    eng::Director* director = eng::Director::getInstance();
    director->setWinSize(o.size);
    director->setRenderer(renderer.get());
    auto game = std::make_shared<GameHooks>();
    auto standIn = std::make_unique<JavaStandIn>(forwardingJavaHooks(game));
    JavaStandIn* java = standIn.get();
    eng::JavaBridge::install(std::move(standIn));
    *game = eng::host::startGame();
    // The Java side's banner and pages, drawn over the game; window only, so dumps of headless
    // runs never see them.
    eng::RefPtr<eng::host::StandInOverlay> overlay(eng::host::StandInOverlay::create(java));
    director->getRunningScene()->addChild(overlay.get(), 1 << 30);

    eng::EventDispatcher* input = director->getEventDispatcher();
    std::unique_ptr<eng::host::Recorder> recorder;
    if (!o.record.empty())
        recorder = std::make_unique<eng::host::Recorder>(director->getFrameCount());
    auto world = [&](int x, int y) { return eng::Vec2{float(x), o.size.height - float(y)}; };

    constexpr float kStep = Runner::kFrame;
    Uint64 last = SDL_GetPerformanceCounter();
    double pending = 0;
    bool running = true, down = false;
    int shots = 0;
    while (running) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            uint64_t frame = director->getFrameCount();
            if (e.type == SDL_QUIT) running = false;
            if (e.type == SDL_KEYUP && e.key.keysym.sym == SDLK_F12) {
                std::string dir = eng::FileUtils::getInstance().getWritablePath() + "shots/";
                std::filesystem::create_directories(dir);
                renderer->requestScreenshot(dir + "shot" + std::to_string(++shots) + ".png");
            } else if (e.type == SDL_KEYUP && e.key.keysym.sym == SDLK_ESCAPE) {
                if (java->dismissOverlay()) continue;
                input->dispatchKey(eng::kKeyBack, true);
                bool handled = input->dispatchKey(eng::kKeyBack, false);
                if (recorder) recorder->back(frame);
                if (!handled) running = false;
            } else if (e.type == SDL_MOUSEBUTTONDOWN) {
                if (java->getOverlay() == JavaStandIn::Overlay::Exit) {
                    running = false;  // the exit page's confirm
                    continue;
                }
                if (java->dismissOverlay()) continue;
                down = true;
                eng::Vec2 p = world(e.button.x, e.button.y);
                input->dispatchTouch(eng::TouchPhase::Began, Runner::kFinger, p);
                if (recorder) recorder->down(frame, p);
            } else if (e.type == SDL_MOUSEMOTION && down) {
                eng::Vec2 p = world(e.motion.x, e.motion.y);
                input->dispatchTouch(eng::TouchPhase::Moved, Runner::kFinger, p);
                if (recorder) recorder->move(frame, p);
            } else if (e.type == SDL_MOUSEBUTTONUP && down) {
                down = false;
                eng::Vec2 p = world(e.button.x, e.button.y);
                input->dispatchTouch(eng::TouchPhase::Ended, Runner::kFinger, p);
                if (recorder) recorder->up(frame, p);
            }
        }
        // Fixed steps against real time, so a recorded session replays frame for frame.
        Uint64 now = SDL_GetPerformanceCounter();
        pending += double(now - last) / double(SDL_GetPerformanceFrequency());
        last = now;
        for (int guard = 0; pending >= kStep && guard < 5; ++guard) {
            pending -= kStep;
            director->step(kStep);
        }
        if (pending > kStep) pending = 0;  // after a stall, do not race to catch up
        overlay->refresh();
        SDL_Delay(1);
    }
    overlay->removeFromParent();
    if (recorder) {
        recorder->finish(director->getFrameCount());
        recorder->writeFile(o.record);
    }
    eng::host::stopGame();
    eng::JavaBridge::install(nullptr);
    director->setRenderer(nullptr);
    eng::Director::destroyInstance();
    eng::AudioEngine::install(nullptr);
    renderer.reset();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Clock::time_point started = Clock::now();
    Options o = parse(argc, argv);
    srand48(o.seed);
    setUpFiles(o);
    if (!o.trace.empty() && !eng::Trace::getInstance().open(o.trace)) return Runner::kBadScript;
    int rc = o.headless ? runHeadless(o, started) : runWindow(o);
    eng::Trace::getInstance().close();
    return rc;
}
