// A Java bridge for tests: knows the methods a test declares, answers String methods with the
// values it sets, and records every call attempt in order. Owned by the test (or by install).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/JavaBridge.h"

namespace eng {

class RecordingJavaBridge final : public JavaBridge {
public:
    /// One call attempt as the bridge saw it.
    struct Call {
        std::string method;
        std::string signature;
        bool found = false;

        bool operator==(const Call&) const = default;
    };

    // ---- setup -----------------------------------------------------------------------------
    // Not thread-safe, like the calls.

    /// Declares that the method `name` with JNI signature `signature` exists.
    void addMethod(const std::string& name, const std::string& signature = "()V");
    /// Sets what String calls of `name` return (with any declared signature); until set they
    /// return an empty string. Does not declare the method.
    void setStringResult(const std::string& name, std::string value);

    // ---- record ----------------------------------------------------------------------------
    /// Every call attempt so far, oldest first, found or not.
    const std::vector<Call>& getCalls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

protected:
    bool doCallStaticVoid(const std::string& method, const std::string& signature) override;
    std::optional<std::string> doCallStaticString(const std::string& method,
                                                  const std::string& signature) override;

private:
    bool record(const std::string& method, const std::string& signature);

    std::set<std::pair<std::string, std::string>> methods_;  // (name, signature)
    std::map<std::string, std::string> stringResults_;
    std::vector<Call> calls_;
};

}  // namespace eng
