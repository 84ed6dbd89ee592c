/*
 * Carries the game's Java calls out to the page and the page's reward events back in. A void call
 * is passed to the page's script, while the one supported string call is answered here without it.
 * Events enter at the exported C functions, find the live object through g_instance and queue the
 * matching hook for the main thread.
 */
#include "host/web/WebJavaSide.h"

#include <emscripten.h>

#include <utility>

#include "engine/scene/Director.h"
#include "host/runner/JavaStandIn.h"

namespace eng::host {
namespace {

WebJavaSide* g_instance = nullptr;

// The page answers whether it knows the method (see lumoJava.call in lumo.js).
EM_JS(int, lumo_java_call, (const char* method),
      { return Module.lumoJava && Module.lumoJava.call(UTF8ToString(method)) ? 1 : 0; });

}  // namespace

WebJavaSide::WebJavaSide(GameHooks hooks) : hooks_(std::move(hooks)) {
    g_instance = this;
}

WebJavaSide::~WebJavaSide() {
    // A newer instance may have registered since, and destroying the older one must not unhook it.
    if (g_instance == this) g_instance = nullptr;
}

WebJavaSide* WebJavaSide::getInstance() {
    return g_instance;
}

void WebJavaSide::rewardReady() {
    if (auto ready = hooks_.javaRewardReady) Director::getInstance()->runOnMainThread(ready);
}

void WebJavaSide::rewardClosed() {
    if (auto closed = hooks_.javaRewardClosed) Director::getInstance()->runOnMainThread(closed);
}

bool WebJavaSide::doCallStaticVoid(const std::string& method, const std::string& signature) {
    // The page gets only the method name, so a method with arguments is turned down before the
    // page is asked.
    return signature == "()V" && lumo_java_call(method.c_str()) != 0;
}

std::optional<std::string> WebJavaSide::doCallStaticString(const std::string& method,
                                                           const std::string& signature) {
    if (method != "getSDPictures" || signature != "()Ljava/lang/String;") return std::nullopt;
    return nextPicturePath(pictures_);
}

}  // namespace eng::host

// The page's rewarded-video callbacks (lumo.js calls them as Module._lumo_reward_*).
extern "C" EMSCRIPTEN_KEEPALIVE void lumo_reward_ready() {
    if (auto* java = eng::host::WebJavaSide::getInstance()) java->rewardReady();
}

extern "C" EMSCRIPTEN_KEEPALIVE void lumo_reward_closed() {
    if (auto* java = eng::host::WebJavaSide::getInstance()) java->rewardClosed();
}
