// The window's processor use while the game shows a screen and nobody touches it: the real
// window host (SDL's offscreen video driver unless SDL_VIDEODRIVER says otherwise) stepping in
// real time, as the lumo program runs it, on Home and on the stage show. Prints one line a
// screen: "window_idle SCREEN BACKEND PERCENT" (SDL's name of the drawing backend; percent of one
// processor, user and system time of all threads, over the measured seconds).
//
//   window_idle [--renderer auto|gl|software] [--seconds N]
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "engine/io/FileUtils.h"
#include "engine/render/SdlRenderer.h"
#include "host/WindowHost.h"

namespace {

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs the host's loop for `seconds` of real time.
void runFor(eng::host::WindowHost& host, double seconds) {
    const Uint64 end =
        SDL_GetPerformanceCounter() + Uint64(seconds * SDL_GetPerformanceFrequency());
    while (SDL_GetPerformanceCounter() < end && host.frame())
        host.waitForNextStep();
}

}  // namespace

int main(int argc, char** argv) {
    std::string renderer = "auto";
    double seconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--renderer")
            renderer = argv[i + 1];
        else if (a == "--seconds")
            seconds = std::atof(argv[i + 1]);
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    eng::FileUtils& files = eng::FileUtils::getInstance();
    files.setResourceRoot(LUMO_ASSETS_DIR);
    files.addFallbackRoot(LUMO_GENERATED_ASSETS_DIR);
    for (const char* path : {"common", "sound", "particle"})
        files.addSearchPath(path);
    files.setWritablePath("/tmp/lumo-window-idle/");

    eng::host::WindowHost host;
    eng::host::WindowHost::Options options;
    using Drawing = eng::SdlRenderer::WindowDrawing;
    options.drawing = renderer == "gl"         ? Drawing::Gl
                      : renderer == "software" ? Drawing::Software
                                               : Drawing::Auto;
    if (!host.open(options)) return 1;
    struct Screen {
        const char* name;
        int scene;
    };
    for (Screen s : {Screen{"home", 2}, Screen{"stage-show", 11}}) {
        if (host.getGameHooks().currentScene() != s.scene) host.getGameHooks().changeScene(s.scene);
        runFor(host, 3);  // the screen comes in and settles
        const double start = processSeconds();
        runFor(host, seconds);
        std::printf("window_idle %s %s %.1f\n", s.name,
                    host.getRenderer()->getBackendName().c_str(),
                    (processSeconds() - start) * 100 / seconds);
    }
    host.close();
    return 0;
}
