#include "engine/platform/JavaBridge.h"

#include <nlohmann/json.hpp>

#include "engine/platform/Trace.h"

namespace eng {
namespace {

std::unique_ptr<JavaBridge>& installed() {
    static std::unique_ptr<JavaBridge> bridge;
    return bridge;
}

// Every request is traced, found or not: a missing method is skipped silently, and the trace is
// where a tester sees that it was asked for.
void traceCall(const std::string& method, bool found) {
    Trace::getInstance().emit("java", {{"method", method}, {"found", found}});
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
    bool found = doCallStaticVoid(method, signature);
    traceCall(method, found);
    return found;
}

std::optional<std::string> JavaBridge::callStaticString(const std::string& method,
                                                        const std::string& signature) {
    std::optional<std::string> result = doCallStaticString(method, signature);
    traceCall(method, result.has_value());
    return result;
}

}  // namespace eng
