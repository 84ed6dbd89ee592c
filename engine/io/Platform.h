// What differs between the platforms the game runs on, behind one small interface: where the
// app keeps its data, where it writes the pictures it saves, and how native code reaches the
// Java VM. The host installs the one of its platform; the default is the desktop's.
#pragma once

#include <memory>
#include <string>

namespace eng {

class Platform {
public:
    virtual ~Platform() = default;

    // ---- the installed platform ---------------------------------------------------------------
    /// The installed platform; the desktop's until a host installs another. Any thread, once
    /// installed at start-up.
    static Platform& getInstance();
    /// Replaces (and destroys) the installed platform; null restores the desktop's. Start-up,
    /// main thread.
    static void install(std::unique_ptr<Platform> platform);

    // ---- what it tells --------------------------------------------------------------------
    /// The folder for the settings store and other data, with a trailing '/': the app's
    /// internal storage on Android, the folder the host was given (`--data`) elsewhere.
    virtual std::string dataFolder() = 0;
    /// The folder saved pictures are written to before the Java side keeps, shares or mails
    /// them, with a trailing '/'. Not created here.
    virtual std::string picturesFolder() = 0;
    /// The calling thread's JNI environment (a JNIEnv*), attached to the VM if it was not yet;
    /// null where the game runs without a Java VM or attaching fails.
    virtual void* jniEnv() = 0;
};

/// The desktop and the browser: data in the data folder of FileUtils (set from `--data`),
/// pictures in its "pictures/", no Java VM.
class DesktopPlatform final : public Platform {
public:
    std::string dataFolder() override;
    std::string picturesFolder() override;
    void* jniEnv() override { return nullptr; }
};

#ifdef __ANDROID__
/// Android, through SDL's Android port: data in the app's internal storage, pictures in the
/// app's own "Pictures/" of its external storage (no permission needed; the Java side copies
/// a kept picture into the gallery), and SDL's JNI environment, which SDL attaches for threads
/// it did not start and detaches when they end.
class AndroidPlatform final : public Platform {
public:
    std::string dataFolder() override;
    std::string picturesFolder() override;
    void* jniEnv() override;
};
#endif

}  // namespace eng
