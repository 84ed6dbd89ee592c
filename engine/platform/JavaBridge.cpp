#include "engine/platform/JavaBridge.h"

#include <nlohmann/json.hpp>

#include "engine/platform/Trace.h"

namespace eng {
namespace {

std::unique_ptr<JavaBridge>& installed() {
    static std::unique_ptr<JavaBridge> bridge;
    return bridge;
}

void traceCall(const std::string& method) {
    Trace::getInstance().emit("java", {{"method", method}});
}

}  // namespace

JavaBridge::~JavaBridge() = default;

JavaBridge& JavaBridge::getInstance() {
    auto& bridge = installed();
    if (!bridge) bridge = std::make_unique<NullJavaBridge>();
    return *bridge;
}

void JavaBridge::install(std::unique_ptr<JavaBridge> bridge) {
    installed() = std::move(bridge);
}

bool JavaBridge::callStaticVoid(const std::string& method, const std::string& signature) {
    if (!doCallStaticVoid(method, signature)) return false;
    traceCall(method);
    return true;
}

std::optional<std::string> JavaBridge::callStaticString(const std::string& method,
                                                        const std::string& signature) {
    std::optional<std::string> result = doCallStaticString(method, signature);
    if (result) traceCall(method);
    return result;
}

}  // namespace eng
