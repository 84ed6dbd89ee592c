// The native end of the app's Java side: what JNI_OnLoad caches (the VM and the two Java classes)
// and the eng::JavaBridge that calls the utility class through it. One per process, never freed.
#pragma once

#include <jni.h>

#include <optional>
#include <string>

#include "engine/platform/JavaBridge.h"

namespace eng::jni {

// Package path of the app's Java classes; the exported function names below spell it too.
inline constexpr const char* kHelperClass = "org/lumo/engine/NativeHelper";
inline constexpr const char* kRewardVideoClass = "org/lumo/engine/ADRewardVideoManager";

// ---- what JNI_OnLoad cached -----------------------------------------------------------------
// Set once at load, before any other native entry can run; read from any thread after that.

/// The VM that loaded the library, or null before JNI_OnLoad.
JavaVM* javaVm();
/// Global reference to the utility class, or null when it was not found at load. Owned here.
jclass helperClass();
/// Global reference to ADRewardVideoManager, or null when it was not found. Owned here.
jclass rewardVideoClass();

// ---- threads --------------------------------------------------------------------------------
/// The JNI environment of the calling thread. A thread the VM does not know yet is attached
/// here and detached again when it ends (on Android SDL does both, through the platform's
/// jniEnv()). Null when no VM is cached or attaching fails (then one log line). Any thread.
JNIEnv* currentEnv();

// ---- the bridge -----------------------------------------------------------------------------
/// Calls static methods of a Java class looked up by name and JNI signature. A missing method
/// is skipped silently; an exception thrown by the Java method gives one log line and is
/// cleared, so the caller never returns to Java with one pending. Installed by JNI_OnLoad.
class JniJavaBridge final : public JavaBridge {
public:
    /// `vm` and `cls` (a global reference) are not owned and must outlive the bridge; a null
    /// `cls` makes every method missing.
    JniJavaBridge(JavaVM* vm, jclass cls) : vm_(vm), class_(cls) {}

protected:
    bool doCallStaticVoid(const std::string& method, const std::string& signature) override;
    std::optional<std::string> doCallStaticString(const std::string& method,
                                                  const std::string& signature) override;

private:
    /// The method id, or null (nothing left pending) when the class lacks it.
    jmethodID findStatic(JNIEnv* env, const std::string& method, const std::string& signature);

    JavaVM* vm_;    // not owned
    jclass class_;  // global reference, not owned
};

/// Clears a pending exception, logging one line that names `method` and the exception. Returns
/// whether there was one.
bool clearException(JNIEnv* env, const std::string& method);
/// The Java string as UTF-8 (not JNI's modified form: characters outside the basic plane
/// become four bytes, an unpaired surrogate becomes U+FFFD). Null gives an empty string.
std::string toUtf8(JNIEnv* env, jstring text);

}  // namespace eng::jni
