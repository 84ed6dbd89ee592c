#include "android/jni/JniBridge.h"

#include <memory>

#include "app/LumoApplication.h"
#include "app/LumoSDKManager.h"
#include "engine/base/Log.h"
#include "engine/io/Platform.h"
#include "engine/scene/Director.h"

namespace eng::jni {
namespace {

struct Cached {
    JavaVM* vm = nullptr;
    jclass helper = nullptr;
    jclass rewardVideo = nullptr;
};

Cached& cached() {
    static Cached state;
    return state;
}

// A thread that we attached must detach before it ends, or the VM waits for it at shutdown
// and keeps its Java objects alive; the thread-local's destructor runs at exactly that point.
struct AttachGuard {
    JavaVM* vm = nullptr;
    ~AttachGuard() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local AttachGuard attachGuard;

JNIEnv* envOf(JavaVM* vm) {
    if (!vm) return nullptr;
#ifdef __ANDROID__
    // SDL's: it attaches a thread it did not start on its first call and detaches it when the
    // thread ends, as below does elsewhere.
    return static_cast<JNIEnv*>(Platform::getInstance().jniEnv());
#endif
    JNIEnv* env = nullptr;
    jint status = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (status == JNI_OK) return env;
    if (status != JNI_EDETACHED) {
        logf("jni: GetEnv failed with %d", static_cast<int>(status));
        return nullptr;
    }
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
        logf("jni: AttachCurrentThread failed");
        return nullptr;
    }
    attachGuard.vm = vm;
    return env;
}

// Classes are looked up only here: FindClass on a thread attached later sees the system class
// loader, not the app's, and would not find them.
jclass globalClass(JNIEnv* env, const char* name) {
    jclass local = env->FindClass(name);
    if (!local) {
        env->ExceptionClear();
        logf("jni: class %s not found; its methods are skipped", name);
        return nullptr;
    }
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

JavaVM* javaVm() {
    return cached().vm;
}
jclass helperClass() {
    return cached().helper;
}
jclass rewardVideoClass() {
    return cached().rewardVideo;
}
JNIEnv* currentEnv() {
    return envOf(cached().vm);
}

bool clearException(JNIEnv* env, const std::string& method) {
    jthrowable thrown = env->ExceptionOccurred();
    if (!thrown) return false;
    env->ExceptionClear();
    std::string what = "an exception";
    jclass throwableClass = env->GetObjectClass(thrown);
    jmethodID toString = env->GetMethodID(throwableClass, "toString", "()Ljava/lang/String;");
    if (toString) {
        auto text = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
        } else if (text) {
            what = toUtf8(env, text);
        }
        if (text) env->DeleteLocalRef(text);
    } else {
        env->ExceptionClear();
    }
    env->DeleteLocalRef(throwableClass);
    env->DeleteLocalRef(thrown);
    logf("jni: Java method %s threw %s", method.c_str(), what.c_str());
    return true;
}

std::string toUtf8(JNIEnv* env, jstring text) {
    std::string out;
    if (!text) return out;
    jsize length = env->GetStringLength(text);
    const jchar* units = env->GetStringChars(text, nullptr);
    if (!units) {
        env->ExceptionClear();  // out of memory: an empty string is the safe answer
        return out;
    }
    out.reserve(static_cast<size_t>(length));
    for (jsize i = 0; i < length; ++i) {
        char32_t c = units[i];
        bool high = c >= 0xD800 && c <= 0xDBFF;
        bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (high || low) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    env->ReleaseStringChars(text, units);
    return out;
}

jmethodID JniJavaBridge::findStatic(JNIEnv* env, const std::string& method,
                                    const std::string& signature) {
    if (!class_) return nullptr;
    jmethodID id = env->GetStaticMethodID(class_, method.c_str(), signature.c_str());
    // A missing method is an optional feature the app lacks: the NoSuchMethodError it raised
    // must not reach Java, and it is not worth a log line.
    if (!id) env->ExceptionClear();
    return id;
}

bool JniJavaBridge::doCallStaticVoid(const std::string& method, const std::string& signature) {
    JNIEnv* env = envOf(vm_);
    if (!env) return false;
    jmethodID id = findStatic(env, method, signature);
    if (!id) return false;
    env->CallStaticVoidMethod(class_, id);
    clearException(env, method);
    return true;
}

std::optional<std::string> JniJavaBridge::doCallStaticString(const std::string& method,
                                                             const std::string& signature) {
    JNIEnv* env = envOf(vm_);
    if (!env) return std::nullopt;
    jmethodID id = findStatic(env, method, signature);
    if (!id) return std::nullopt;
    auto result = static_cast<jstring>(env->CallStaticObjectMethod(class_, id));
    if (clearException(env, method)) return std::string();
    std::string text = toUtf8(env, result);
    if (result) env->DeleteLocalRef(result);
    return text;
}

}  // namespace eng::jni

// ---- entries from Java --------------------------------------------------------------------

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
        eng::logf("jni: JNI_OnLoad got no JNI 1.6 environment");
        return JNI_ERR;
    }
    auto& state = eng::jni::cached();
    state.vm = vm;
    state.helper = eng::jni::globalClass(env, eng::jni::kHelperClass);
    state.rewardVideo = eng::jni::globalClass(env, eng::jni::kRewardVideoClass);
    eng::JavaBridge::install(std::make_unique<eng::jni::JniJavaBridge>(vm, state.helper));
    return JNI_VERSION_1_6;
}

extern "C" JNIEXPORT void JNICALL Java_org_lumo_engine_NativeHelper_nativeInit(JNIEnv*, jclass) {
    lumoStartUp();
}

// The ad SDKs report on their own threads; game state and nodes belong to the main thread, so
// the callbacks wait there for the start of the next frame.
extern "C" JNIEXPORT void JNICALL
Java_org_lumo_engine_ADRewardVideoManager_onRewardVideoSuccess(JNIEnv*, jclass) {
    eng::Director::getInstance()->runOnMainThread([] { LumoSDKManager::onRewardVideoSuccess(); });
}

extern "C" JNIEXPORT void JNICALL
Java_org_lumo_engine_ADRewardVideoManager_onRewardVideoClose(JNIEnv*, jclass) {
    eng::Director::getInstance()->runOnMainThread([] { LumoSDKManager::onRewardVideoClose(); });
}
