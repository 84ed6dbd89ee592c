/*
 * Keeps one replaceable platform object and hands out a built-in desktop one while none is
 * installed, so callers get a reference without testing for null; the Android variant takes its
 * folders and JNI environment from SDL.
 */
#include "engine/io/Platform.h"

#include <SDL.h>
#include <SDL_system.h>

#include "engine/io/FileUtils.h"

namespace eng {
namespace {

std::unique_ptr<Platform>& installed() {
    static std::unique_ptr<Platform> platform;
    return platform;
}

}  // namespace

Platform& Platform::getInstance() {
    static DesktopPlatform desktop;
    Platform* platform = installed().get();
    return platform ? *platform : desktop;
}

// The previous object is destroyed by this assignment, so a reference to it obtained earlier from
// getInstance must no longer be used.
void Platform::install(std::unique_ptr<Platform> platform) {
    installed() = std::move(platform);
}

std::string DesktopPlatform::dataFolder() {
    return FileUtils::getInstance().getWritablePath();
}

std::string DesktopPlatform::picturesFolder() {
    return dataFolder() + "pictures/";
}

#ifdef __ANDROID__
std::string AndroidPlatform::dataFolder() {
    const char* path = SDL_AndroidGetInternalStoragePath();
    return path ? std::string(path) + "/" : std::string("./");
}

std::string AndroidPlatform::picturesFolder() {
    const char* path = SDL_AndroidGetExternalStoragePath();
    return path ? std::string(path) + "/Pictures/" : dataFolder() + "pictures/";
}

void* AndroidPlatform::jniEnv() {
    return SDL_AndroidGetJNIEnv();
}
#endif

}  // namespace eng
