// Test-only entry of the JVM test: lets the Java driver make native code do what the game does
// (requests, frames) and read back native state. Linked only into the test's copy of lumo_jni.
#include <jni.h>

#include <string>
#include <thread>
#include <vector>

#include "android/jni/JniBridge.h"
#include "app/LumoData.h"
#include "app/LumoSDKManager.h"
#include "engine/base/Log.h"
#include "engine/platform/JavaBridge.h"
#include "engine/scene/Director.h"

namespace {

// Each returns "ok" or what went wrong, for the driver to print.
std::string runRequests(JNIEnv* env) {
    LumoSDKManager::showBanner();
    LumoSDKManager::hideBanner();
    LumoSDKManager::showCBInterstial();
    LumoSDKManager::showAmobInterstial();
    LumoSDKManager::showRewardVideo();
    LumoSDKManager::showExit();
    LumoSDKManager::showCommon();
    LumoSDKManager::onCommon();
    LumoSDKManager::onMore();
    return env->ExceptionCheck() ? "an exception is pending after the requests" : "ok";
}

std::string runMissing(JNIEnv* env) {
    eng::JavaBridge& bridge = eng::JavaBridge::getInstance();
    if (bridge.callStaticVoid("noSuchMethod")) return "noSuchMethod was reported as called";
    if (env->ExceptionCheck()) return "a missing void method left an exception pending";
    if (bridge.callStaticVoid("onMore", "(I)V")) return "onMore(I)V was reported as called";
    if (bridge.callStaticString("noSuchString")) return "noSuchString returned a value";
    if (env->ExceptionCheck()) return "a missing String method left an exception pending";
    return "ok";
}

std::string runStrings() {
    std::optional<std::string> path =
        eng::JavaBridge::getInstance().callStaticString("getSDPictures");
    if (!path) return "getSDPictures was not found";
    // The driver's path: "/sdcard/Pictures/lumo-" U+00E9 "-" U+1F600 ".png".
    if (*path != "/sdcard/Pictures/lumo-\xC3\xA9-\xF0\x9F\x98\x80.png") return "path was " + *path;
    std::optional<std::string> none = eng::JavaBridge::getInstance().callStaticString("nullPath");
    if (!none || !none->empty()) return "a null String did not become an empty one";
    return "ok";
}

std::string runThrowing(JNIEnv* env) {
    std::vector<std::string> lines;
    eng::LogSink previous =
        eng::setLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
    bool called = eng::JavaBridge::getInstance().callStaticVoid("throwing");
    bool pending = env->ExceptionCheck();
    eng::setLogSink(std::move(previous));
    if (!called) return "a method that threw was reported as missing";
    if (pending) return "the thrown exception is still pending";
    if (lines.size() != 1) return "expected one log line, got " + std::to_string(lines.size());
    if (lines[0].find("throwing") == std::string::npos ||
        lines[0].find("IllegalStateException") == std::string::npos) {
        return "log line names neither method nor exception: " + lines[0];
    }
    return "ok";
}

// A thread the VM has never seen must be attached for the call and detached when it ends; the
// driver checks the latter through the Java thread object it recorded.
std::string runForeignThread() {
    std::string result = "ok";
    std::thread worker([&result] {
        if (!eng::JavaBridge::getInstance().callStaticVoid("fromNativeThread")) {
            result = "fromNativeThread was not called from a native thread";
        }
    });
    worker.join();  // the bridge is not thread-safe: main waits, so only one thread uses it
    return result;
}

}  // namespace

extern "C" JNIEXPORT jstring JNICALL Java_org_lumo_engine_JniTest_nativeTestRun(JNIEnv* env, jclass,
                                                                                jstring command) {
    std::string name = eng::jni::toUtf8(env, command);
    std::string result;
    if (name == "requests") {
        result = runRequests(env);
    } else if (name == "missing") {
        result = runMissing(env);
    } else if (name == "strings") {
        result = runStrings();
    } else if (name == "throwing") {
        result = runThrowing(env);
    } else if (name == "foreignThread") {
        result = runForeignThread();
    } else if (name == "step") {
        eng::Director::getInstance()->step(1.0f / 60);
        result = "ok";
    } else if (name == "ready?") {
        result = LumoData::getInstance()->getRewardVideoSuccess() ? "true" : "false";
    } else if (name == "bannerVisible?") {
        result = LumoData::getInstance()->getBannerVisible() ? "true" : "false";
    } else {
        result = "unknown command " + name;
    }
    // NewStringUTF wants modified UTF-8: escape every byte outside ASCII.
    std::string ascii;
    for (unsigned char c : result) {
        if (c < 0x80) {
            ascii += static_cast<char>(c);
        } else {
            static const char* hex = "0123456789ABCDEF";
            ascii += "\\x";
            ascii += hex[c >> 4];
            ascii += hex[c & 0xF];
        }
    }
    return env->NewStringUTF(ascii.c_str());
}
