// The game's way to the app's Java utility class: calls its static methods that take no
// argument. The host installs one bridge process-wide; the default finds no method at all.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace eng {

class JavaBridge {
public:
    virtual ~JavaBridge();

    JavaBridge(const JavaBridge&) = delete;
    JavaBridge& operator=(const JavaBridge&) = delete;

    // ---- process-wide bridge ---------------------------------------------------------------
    /// The installed bridge; a NullJavaBridge until the host installs another. Main thread only.
    static JavaBridge& getInstance();
    /// Replaces (and destroys) the installed bridge; null restores the NullJavaBridge. Main
    /// thread only.
    static void install(std::unique_ptr<JavaBridge> bridge);

    // ---- calls -----------------------------------------------------------------------------
    // `signature` is the method's JNI type signature. A method that does not exist is skipped
    // without a log line: the game calls optional features the app may lack. Every request
    // traces `java` {method, found}. Main thread only.

    /// Calls the static void method `method`. Returns whether it was found and called.
    bool callStaticVoid(const std::string& method, const std::string& signature = "()V");
    /// Calls the static String method `method`. Returns its result (a Java null becomes an
    /// empty string), or nothing when the method was not found.
    std::optional<std::string> callStaticString(
        const std::string& method, const std::string& signature = "()Ljava/lang/String;");

protected:
    JavaBridge() = default;

    // ---- implementation hooks --------------------------------------------------------------
    // Tracing is done by the public functions.

    /// Returns whether the method was found (and then called).
    virtual bool doCallStaticVoid(const std::string& method, const std::string& signature) = 0;
    /// Returns the result, or nothing when the method was not found.
    virtual std::optional<std::string> doCallStaticString(const std::string& method,
                                                          const std::string& signature) = 0;
};

/// The bridge of platforms without Java: every method is missing.
class NullJavaBridge final : public JavaBridge {
protected:
    bool doCallStaticVoid(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> doCallStaticString(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

}  // namespace eng
