// The game on Android: SDL's Android port (its activity, which ours derives from) loads this
// library after libSDL2.so and calls SDL_main on a thread of its own once the surface exists.
// From there it is the desktop's window host: SDL drives the surface, frames, touches, the back
// key and pause and resume, and reads the APK's assets through the asset manager.
#include <SDL.h>

#include <memory>

#include "android/jni/JniBridge.h"
#include "engine/io/FileSource.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Platform.h"
#include "host/WindowHost.h"

namespace {

// The game's picture: the whole screen, which the manifest holds in landscape.
eng::Size screenSize() {
    eng::Size size{1024, 680};
    SDL_DisplayMode mode;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
            size = {float(mode.w), float(mode.h)};
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return size;
}

}  // namespace

extern "C" JNIEXPORT int SDL_main(int /*argc*/, char* /*argv*/[]) {
    // The back button reaches the game (SDL's AC Back key) instead of finishing the activity;
    // while the activity is paused SDL's event loop waits, so no frame runs.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_ANDROID_BLOCK_ON_PAUSE, "1");

    eng::Platform::install(std::make_unique<eng::AndroidPlatform>());
    eng::FileUtils& files = eng::FileUtils::getInstance();
    files.setWritablePath(eng::Platform::getInstance().dataFolder());
    files.setSource(std::make_shared<eng::RwFileSource>(""));  // the APK's assets/
    for (const char* path : {"common", "sound", "particle"})
        files.addSearchPath(path);

    eng::host::WindowHost host;
    // The app's own Java side shows the banner and pages: no stand-in strip below the picture.
    host.setJavaSide([](const eng::host::GameHooks&) -> std::unique_ptr<eng::JavaBridge> {
        return std::make_unique<eng::jni::JniJavaBridge>(eng::jni::javaVm(),
                                                         eng::jni::helperClass());
    });
    eng::host::WindowHost::Options options;
    options.size = screenSize();
    if (!host.open(options)) return 1;
    while (host.frame())
        SDL_Delay(1);
    host.close();
    return 0;
}
