/*
 * Both call hooks go through one step that looks the method up and logs the attempt; a String call
 * that was found then fetches its answer.
 */
#include "engine/platform/RecordingJavaBridge.h"

namespace eng {

void RecordingJavaBridge::addMethod(const std::string& name, const std::string& signature) {
    methods_.emplace(name, signature);
}

void RecordingJavaBridge::setStringResult(const std::string& name, std::string value) {
    stringResults_[name] = std::move(value);
}

bool RecordingJavaBridge::doCallStaticVoid(const std::string& method,
                                           const std::string& signature) {
    return record(method, signature);
}

std::optional<std::string> RecordingJavaBridge::doCallStaticString(const std::string& method,
                                                                   const std::string& signature) {
    if (!record(method, signature)) return std::nullopt;
    const auto result = stringResults_.find(method);
    // A declared method without a set result still counts as found.
    return result == stringResults_.end() ? std::string() : result->second;
}

bool RecordingJavaBridge::record(const std::string& method, const std::string& signature) {
    // Name and signature must both match, so a method declared with "()V" is missed by a String
    // call using the default signature.
    const bool found = methods_.count({method, signature}) != 0;
    calls_.push_back({method, signature, found});
    return found;
}

}  // namespace eng
